// What a score window asks of the page image associations and of playback. A seam: the page
// images come from the document itself, playback's answers from the service the program installs
// (app/services.cpp).
#pragma once

class CEMFDoc;
class QWidget;
struct ScoreStore;

class ScoreViewLinks {
 public:
  virtual ~ScoreViewLinks() = default;
  // Whether the current page of the cursor row has a page image. Default: the document's lookup.
  virtual bool HasImageForPage(CEMFDoc& doc, int row);
  // Finds (and may repair) the image file of the row's current page; true when it exists.
  // Default: the document's lookup.
  virtual bool ResolveRowPageImage(CEMFDoc& doc, int row);
  // False while the score's MIDI partner plays or records. Null: always idle.
  virtual bool IsScoreMidiIdle(ScoreStore* store) { (void)store; return true; }
  // The window that receives the score-following messages of the score's playback. Null: nothing.
  virtual void SetScoreFollowWindow(ScoreStore* store, QWidget* window) { (void)store, (void)window; }
  // Whether the current MIDI document is the score's partner. Null: yes, so activation stops nothing.
  virtual bool IsCurrentMidiOfScore(ScoreStore* store) { (void)store; return true; }
  // Whether the current MIDI document plays or records. Null: no.
  virtual bool IsCurrentMidiBusy() { return false; }
  // Stops the score's partner, which becomes the current MIDI document. Null: nothing.
  virtual void StopScoreMidi(ScoreStore* store) { (void)store; }
  // Shows the playback console of the current MIDI document. Null: nothing.
  virtual void ShowPlaybackConsole() {}
  // The score's partner plays from its position, or pauses; 0 without a partner. Null: 0.
  virtual int PlayPauseScoreMidi(ScoreStore* store) { (void)store; return 0; }
  // The partner's Stop command. Null: nothing.
  virtual void StopScorePlayback(ScoreStore* store) { (void)store; }
  // Whether the partner plays or records (paused or not). Null: no.
  virtual bool IsScoreMidiBusy(ScoreStore* store) { (void)store; return false; }
  // When Play-Pause and Stop are enabled. Null: never.
  virtual bool CanPlayPauseScoreMidi(ScoreStore* store) { (void)store; return false; }
  virtual bool CanStopScoreMidi(ScoreStore* store) { (void)store; return false; }
};

ScoreViewLinks& ViewLinks();
ScoreViewLinks* SetScoreViewLinks(ScoreViewLinks* service);
