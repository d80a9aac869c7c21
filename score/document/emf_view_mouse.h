// What the score view's mouse asks of parts of the engine, the document and playback that are
// reached through a seam: the engine's selection drag and shape editing, the two-point pick of the
// span tools, paste at a point, the in-place text editor's mouse, playback's pause and its forced
// MIDI channel. The null service declines everything.
#pragma once

#include <string>
#include <vector>

#include "platform/win_types.h"

class CEMFDoc;
class CEMFScore;

// Tools the mouse treats apart.
namespace mouse_tool {
constexpr int kTrill = 16440, kText = 16529, kLyric = 16530;
}  // namespace mouse_tool

class ScoreMouseService {
 public:
  virtual ~ScoreMouseService() = default;
  // The engine's drag of the selection: begin at an unscaled page point (true when the press hit
  // the selection), move and end, each with the area to repaint. Null: never hit.
  virtual bool BeginSelectionDrag(CEMFScore& score, POINT page, RECT* repaint);
  virtual bool IsSelectionDragActive(CEMFScore& score);
  virtual bool MoveSelectionDrag(CEMFScore& score, POINT page, RECT* repaint);
  virtual bool EndSelectionDrag(CEMFScore& score, POINT page, RECT* repaint);
  // Shape editing at an unscaled page point: begin (true when a shape was hit) and move (true when
  // it changed). Null: no shape.
  virtual bool BeginShapeEdit(CEMFScore& score, POINT page, RECT* repaint);
  virtual bool MoveShapeEdit(CEMFScore& score, POINT page, RECT* repaint);
  // The two-point pick of a span tool: -1 nothing, 1 first point taken, 2 second point taken (the
  // span in rect). Null: -1.
  virtual int PickSpanPoint(CEMFScore& score, POINT page, POINT staff, RECT* rect);
  // Pastes the clipboard's score selection at a page point: 0 nothing, 1 repaint, 3 or 5 re-layout.
  // Null: 0.
  virtual int PasteAtPoint(CEMFDoc& doc, POINT page, bool replace);
  // The in-place text editor: a press at an unscaled point with the offsets of its page, and a
  // move (true when its selection changed, with its rectangle). Null: nothing.
  virtual void TextButtonDown(CEMFScore& score, POINT page, POINT offsets);
  virtual bool TextMouseMove(CEMFScore& score, POINT page, RECT* repaint);
  // The right button with the text or lyric tool: starts an edit of what stands at the pointer's
  // page point (false when declined). Null: declined.
  virtual bool StartTextEditAtCursor(CEMFScore& score, int tool, POINT page);
  // The score's MIDI document plays or records: pause it (true when it was playing). Null: idle.
  virtual bool PauseScorePlayback(CEMFDoc& doc);
  // The active staff's output port and channel go to the current MIDI document. Null: nothing.
  virtual void SetForcedMidiChannel(int port, int channel);

  // The names of the null methods called so far, so that a check can tell a service that leaves
  // one at its null answer; and their clearing.
  static const std::vector<std::string>& NullCalls();
  static void ClearNullCalls();
};

ScoreMouseService& ScoreMouse();
ScoreMouseService* SetScoreMouseService(ScoreMouseService* service);
