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
class CGuitarChordCursor;
class CTempoMarkCursor;

// A chord symbol's geometry and drawing, in page units. The symbol's rectangle scaled by the
// cursor's diagram scale, keeping its left and bottom.
void GetChordScaledRect(const CGuitarChordCursor& chord, RECT* rect);
// The fingering grid inside a rectangle and its string and fret spacing; 0 without a diagram.
int GetChordDiagramGeometry(const CGuitarChordCursor& chord, RECT* rect, int spacing[2]);
// The name and the diagram as the cursor's display flags ask (1 name, 2 diagram); 0 when nothing
// was drawn.
int DrawChordSymbol(const CGuitarChordCursor& chord, DrawContext* dc, const RECT& rect, COLORREF color);
// The diagram (an empty one of 6 strings and 5 frets for a record without a grid, then 0).
int DrawChordDiagram(const CGuitarChordCursor& chord, DrawContext* dc, const RECT& rect, COLORREF lineColor,
                     COLORREF markColor);
// The chord's name in the chord symbol style; false without a name or font.
bool DrawChordName(const CGuitarChordCursor& chord, DrawContext* dc, const RECT& rect, int fontSize, COLORREF color);

// The guitar chord at a record offset of the row's staff, drawn into a view rectangle.
void DrawGuitarChordRecord(CScoreEngine& engine, int row, DrawContext* dc, int offset, const RECT& r,
                           COLORREF color);
// A metronome mark of `tempo` beats of a beat word (duration code, dots in bits 8-11) at the
// rectangle's bottom left; 0 when nothing could be drawn.
int DrawMetronomeMark(DrawContext* dc, const RECT& box, int beatWord, int tempo, COLORREF color, int bkMode);
// The metronome mark of the cursor's record at the rectangle's bottom left; 0 when the beat or the
// beats per minute are 0.
int FormatTempoMarkText(const CTempoMarkCursor& mark, DrawContext* dc, const RECT& rect, COLORREF color, int bkMode);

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
