// Services the score model asks of higher libraries. Each is an abstract class with a null service
// installed by default; the owning library (or a test) installs its own with the setter.
#pragma once

#include <cstdint>

#include <QString>

struct ScoreStore;
struct ScoreHeader;

// The program's message box.
class ScoreMessageService {
 public:
  enum Button : unsigned { kOk = 0 };
  virtual ~ScoreMessageService() = default;
  // Shows a message box with the given text, caption and button set; returns the button pressed.
  virtual int ShowMessage(const QString& text, const QString& caption, unsigned buttons) = 0;
};

// The null service writes the message to the log and answers OK.
ScoreMessageService& ScoreMessages();
// Installs a service (nullptr restores the null one); returns the previous one.
ScoreMessageService* SetScoreMessageService(ScoreMessageService* service);

// The paired playback document and the MIDI outputs.
class ScorePlaybackBridge {
 public:
  virtual ~ScorePlaybackBridge() = default;
  // 1 when the partner document has (or now has) a track for the part and playback staff.
  virtual int EnsureStaffTrack(ScoreStore* store, ScoreHeader* header, int part, int playbackStaff) = 0;
  // The playback event of a barline or a stream's first or last record; its link, 0 without a partner.
  virtual uint16_t InsertScoreNoteEvent(ScoreStore* store, ScoreHeader* header, int startsRepeat, int endsRepeat,
                                        int endingCount, int endingStart, int endingEnd, int part, int page,
                                        int system, int recordOffset, int playbackStaff, int32_t time,
                                        uint16_t oldLink, int staff) = 0;
  virtual int MarkScoreMidiRepeats(ScoreStore* store, ScoreHeader* header) = 0;
  // Time of the playback event with the link, -1 when none.
  virtual int32_t GetScoreEventTime(ScoreStore* store, ScoreHeader* header, int part, int playbackStaff,
                                    uint16_t link) = 0;
  // Device port of the n-th enabled MIDI output.
  virtual int GetEnabledOutputPort(int ordinal) = 0;
};

// The null bridge has no partner document: no tracks, links 0, times -1; output ordinals stand for
// their own port numbers.
ScorePlaybackBridge& PlaybackBridge();
ScorePlaybackBridge* SetScorePlaybackBridge(ScorePlaybackBridge* bridge);

// Structural deletions kept by the undo journal.
class ScoreJournalService {
 public:
  virtual ~ScoreJournalService() = default;
  // Removes row 0's current staff from its system; 1 on success.
  virtual int DeleteStaff(ScoreStore* store, ScoreHeader* header) = 0;
};

// Without a journal a deleted staff is removed from its system and its stream freed at once.
ScoreJournalService& ScoreJournal();
ScoreJournalService* SetScoreJournalService(ScoreJournalService* service);

// Row 0's staff removed from its system through the journal service.
int ScoreDeleteStaff(ScoreStore* store, ScoreHeader* header);
// The plain removal the null journal does: unlinks row 0's staff and frees its stream.
int RemoveStaffBlock(ScoreHeader* header);
