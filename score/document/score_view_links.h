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
  // The score's partner plays from its position, rendering the score again first when `refresh`
  // is set and it changed since the last render; or it pauses. 0 without a partner. Null: 0.
  virtual int PlayPauseScoreMidi(ScoreStore* store, bool refresh) { (void)store, (void)refresh; return 0; }
  // The partner's Stop command. Null: nothing.
  virtual void StopScorePlayback(ScoreStore* store) { (void)store; }
  // Whether the partner plays or records (paused or not). Null: no.
  virtual bool IsScoreMidiBusy(ScoreStore* store) { (void)store; return false; }
  // When Play-Pause and Stop are enabled. Null: never.
  virtual bool CanPlayPauseScoreMidi(ScoreStore* store) { (void)store; return false; }
  virtual bool CanStopScoreMidi(ScoreStore* store) { (void)store; return false; }
  // Whether the score has a MIDI partner. Null: no.
  virtual bool HasScoreMidDoc(ScoreStore* store) { (void)store; return false; }
  virtual void RewindScoreMidi(ScoreStore* store) { (void)store; }
  // The partner's playback console (alternate: the mini console). Null: nothing, unchecked.
  virtual void ShowScorePlaybackConsole(ScoreStore* store, int alternate) { (void)store, (void)alternate; }
  virtual bool CanShowScorePlaybackConsole(ScoreStore* store, int alternate) { (void)store, (void)alternate; return false; }
  // The play range in measures (0 and 0: the whole score) and the loop. Null: nothing, no loop.
  virtual void SetScorePlayRange(ScoreStore* store, int first, int last) { (void)store, (void)first, (void)last; }
  virtual int GetScoreMidiLoop(ScoreStore* store) { (void)store; return 0; }
  virtual void SetScoreMidiLoop(ScoreStore* store, int loop) { (void)store, (void)loop; }
  virtual void ShowScoreMidiDevices(ScoreStore* store) { (void)store; }
  virtual bool CanShowScoreMidiDevices(ScoreStore* store) { (void)store; return false; }
  // Step-time recording of the current MIDI document on or off. Null: nothing.
  virtual void ToggleStepTimeRecord() {}
  // The "Set MIDI Play Range" dialog: measures as displayed; false on Cancel. Null: Cancel.
  struct PlayRangeRequest {
    int lowest = 1, highest = 0;
    int first = 0, last = 0;
    bool playAll = false;
    int loop = 0;
  };
  virtual bool RunPlayRangeDialog(PlayRangeRequest& request) { (void)request; return false; }
  // One score-following message handled: the partner's count of messages in flight goes down.
  // Null: nothing.
  virtual void CountDownScoreFollow(ScoreStore* store) { (void)store; }
};

ScoreViewLinks& ViewLinks();
ScoreViewLinks* SetScoreViewLinks(ScoreViewLinks* service);
