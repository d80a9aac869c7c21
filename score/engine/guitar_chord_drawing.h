// Drawing of guitar chord symbols and metronome marks: the chord name font of the view settings,
// and the two drawers the program installs as drawing services.
#pragma once

#include <string>

#include "platform/ui/draw_context.h"
#include "score/engine/score_engine.h"

// The chord name's font and colour, which the score view settings give.
struct ChordSymbolStyle {
  std::string face = "Arial";
  bool italic = false;
  bool bold = false;          // weight 700
  int sizeFactor = 10;        // the name's size in eighths of the symbol's height
  COLORREF color = 0x000000;  // unless selected or greyed
  bool black = false;         // the display option that draws every symbol black
  uint16_t displayFlags = 3;  // name and diagram
  int scale = 90;             // percent
};
ChordSymbolStyle& TheChordSymbolStyle();

class CScoreEngine;

// The guitar chord at a record offset of the row's staff, drawn into a view rectangle.
void DrawGuitarChordRecord(CScoreEngine& engine, int row, DrawContext* dc, int offset, const RECT& r,
                           COLORREF color);
// A metronome mark of `tempo` beats of a beat word (duration code, dots in bits 8-11) at the
// rectangle's bottom left; 0 when nothing could be drawn.
int DrawMetronomeMark(DrawContext* dc, const RECT& box, int beatWord, int tempo, COLORREF color, int bkMode);

// The drawing services of guitar chords, texts and metronome marks (the chord style as set in
// TheChordSymbolStyle); the other drawers stay plain.
class SymbolDrawServices : public ScoreDrawServices {
 public:
  void DrawGuitarChord(CScoreEngine& engine, int row, DrawContext* dc, int offset, const RECT& r,
                       COLORREF color) override;
  // The first line of the text (without its line header).
  std::string RecordText(CScoreEngine& engine, int row, int offset) override;
  void DrawTempoMark(DrawContext* dc, const RECT& box, int beat, int tempo, COLORREF color,
                     COLORREF background) override;
};

// Font, transparent background, colour and alignment selected for a text; all restored at the end.
class CTextDrawState {
 public:
  CTextDrawState(DrawContext* dc, int tenthsOfPoint, const std::string& styleName, uint32_t align, COLORREF color);
  ~CTextDrawState();
  CTextDrawState(const CTextDrawState&) = delete;
  CTextDrawState& operator=(const CTextDrawState&) = delete;
  bool IsSelected() const { return previousFont_ != nullptr; }

 private:
  DrawContext* dc_;
  DcFont font_;
  const DcFont* previousFont_ = nullptr;
  int previousMode_ = 0;
  COLORREF previousColor_ = 0;
  uint32_t previousAlign_ = 0;
};
