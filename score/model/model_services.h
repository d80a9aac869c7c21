// Services the score model asks of higher libraries. Each is an abstract class with a null service
// installed by default; the owning library (or a test) installs its own with the setter, in the
// form of platform/service_slot.h: it returns the service installed before (nullptr for the null
// one), and nullptr puts the null service back.
#pragma once

#include <cstdint>

#include <QString>

#include "platform/win_types.h"
#include "score/model/score_store.h"

// The program's message box.
class ScoreMessageService {
 public:
  // The type word: a button layout and an icon.
  enum Button : unsigned { kOk = 0 };
  enum Icon : unsigned { kIconStop = 0x10, kIconExclamation = 0x30, kIconInformation = 0x40 };
  virtual ~ScoreMessageService() = default;
  // Shows a message box with the given text, caption and type; returns the button pressed.
  virtual int ShowMessage(const QString& text, const QString& caption, unsigned buttons) = 0;
  // The same with a check box; `checked` holds its state before and after. Without a check box of
  // its own a service shows the plain message and leaves the state alone.
  virtual int ShowMessageWithCheck(const QString& text, const QString& caption, unsigned buttons,
                                   const QString& /*checkText*/, bool* /*checked*/) {
    return ShowMessage(text, caption, buttons);
  }
};

// The null service writes the message to the log and answers OK.
ScoreMessageService& ScoreMessages();
ScoreMessageService* SetScoreMessageService(ScoreMessageService* service);
// A message box captioned with the program's title; the button pressed.
int ShowProgramMessage(const QString& text, unsigned type);

class CScore;

// The store of a score object: its header's, else the one it was made with.
ScoreStore* ScoreStoreOf(const CScore* score);

// The paired playback document and the MIDI outputs. A store's partner (SetStorePartner) hears the
// store's change notices and answers the questions the model asks about its playback.
class ScorePlaybackBridge {
 public:
  virtual ~ScorePlaybackBridge() = default;
  // A change notice of the store: the partner renders what changed again (the default hands the
  // notice to the Render calls below).
  virtual void OnScoreChange(const ScoreChangeNotice& notice);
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
  // Repeat and ending values of a barline's playback event; 1 when the event was found.
  virtual int SetScoreNoteEventFlags(ScoreStore* store, ScoreHeader* header, int opensRepeat, int closesRepeat,
                                     int endingCount, int endingStart, int endingEnd, int part, int playbackStaff,
                                     uint16_t link, int staff) = 0;
  virtual int RemoveScoreMarkEvent(ScoreStore* store, ScoreHeader* header, int part, int playbackStaff,
                                   uint16_t link, int index) = 0;
  // Re-renders the playback of the record at an offset of the row's staff, or of the whole staff.
  virtual void RenderRecordPlayback(ScoreHeader* header, int row, int offset) = 0;
  virtual void RenderStaffPlayback(ScoreHeader* header, int row) = 0;
  // Switches the re-rendering of edits on (1) or off (0); the previous state. The null bridge
  // only keeps the state.
  virtual int EnablePlaybackRendering(int on);
  // The same for one store's score, the others rendering on; the previous state. A bridge without
  // partners switches every score.
  virtual int EnableStorePlayback(ScoreStore* store, int on) {
    (void)store;
    return EnablePlaybackRendering(on);
  }
  // Re-renders the playback of the row's staff line from an offset of its current staff to an
  // offset of the staff at (endSystem, endPage, endPart); an end offset -1 runs to the end.
  virtual void RenderRecordRangePlayback(ScoreHeader* /*header*/, int /*row*/, int /*offset*/, int /*endOffset*/,
                                         int /*endSystem*/, int /*endPage*/, int /*endPart*/) {}
  // Number of enabled MIDI outputs (the built-in synthesizer alone without a playback engine) and
  // the ordinal of a device port among them.
  virtual int GetEnabledOutputCount() { return 1; }
  virtual int GetEnabledOutputOrdinal(int port) { return port; }
  // The store is about to be freed: its partner goes with it, so that no pair outlives its store
  // (a later store may take the same address).
  virtual void StoreDestroyed(ScoreStore* /*store*/) {}

 private:
  int renderingOn_ = 1;
};

// The default bridge has no partner document: no tracks, links 0, times -1; output ordinals stand
// for their own port numbers. Also a base for bridges that answer only some calls.
class NullPlaybackBridge : public ScorePlaybackBridge {
 public:
  int EnsureStaffTrack(ScoreStore*, ScoreHeader*, int, int) override { return 0; }
  uint16_t InsertScoreNoteEvent(ScoreStore*, ScoreHeader*, int, int, int, int, int, int, int, int, int, int, int32_t,
                                uint16_t, int) override {
    return 0;
  }
  int MarkScoreMidiRepeats(ScoreStore*, ScoreHeader*) override { return 0; }
  int32_t GetScoreEventTime(ScoreStore*, ScoreHeader*, int, int, uint16_t) override { return -1; }
  int GetEnabledOutputPort(int ordinal) override { return ordinal; }
  int SetScoreNoteEventFlags(ScoreStore*, ScoreHeader*, int, int, int, int, int, int, int, uint16_t, int) override {
    return 0;
  }
  int RemoveScoreMarkEvent(ScoreStore*, ScoreHeader*, int, int, uint16_t, int) override { return 0; }
  void RenderRecordPlayback(ScoreHeader*, int, int) override {}
  void RenderStaffPlayback(ScoreHeader*, int) override {}
};

// The process-wide bridge, for the callers above the model that do not yet ask their store's
// partner. The model itself asks only StorePartner.
ScorePlaybackBridge& PlaybackBridge();
ScorePlaybackBridge* SetScorePlaybackBridge(ScorePlaybackBridge* bridge);

// The partner installed on the store (on the header's store), or one without a partner document.
ScorePlaybackBridge& StorePartner(const ScoreStore* store);
ScorePlaybackBridge& StorePartner(const ScoreHeader* header);
// Installs a store's partner (nullptr for none) when its score and MIDI pair is made; returns the
// one installed before.
ScorePlaybackBridge* SetStorePartner(ScoreStore* store, ScorePlaybackBridge* partner);

// Change notices: appended to the header's store, and handed to its partner unless the store is
// quiet. A record of the row's staff (a negative offset: the record alone, not what follows), the
// row's whole staff, or a range of its staff line (RenderRecordRangePlayback).
void NoticeRecordChanged(ScoreHeader* header, int row, int offset);
void NoticeStaffChanged(ScoreHeader* header, int row);
void NoticeRangeChanged(ScoreHeader* header, int row, int offset, int endOffset, int endSystem, int endPage,
                        int endPart);

// Keeps a store's notices from its partner for the scope (scopes nest), its partner's rendering
// switched off meanwhile; with `quiet` false the store is loud for the scope instead, its partner's
// rendering switched on. Without a store nothing changes.
class QuietScore {
 public:
  explicit QuietScore(ScoreStore* store, bool quiet = true);
  ~QuietScore();
  QuietScore(const QuietScore&) = delete;
  QuietScore& operator=(const QuietScore&) = delete;

 private:
  ScoreStore* store_;
  int32_t depth_;
  bool quiet_;
  int rendering_ = 1;
};
bool ScoreStoreQuiet(const ScoreStore* store);

// Row 0's staff removed from its system while the store's journal can keep it: its stream block is
// freed once no version of the score lists it. 0 without a store, or while a redo is pending.
int ScoreDeleteStaff(ScoreStore* store, ScoreHeader* header);
// The plain removal the null journal does: unlinks row 0's staff and frees its stream.
int RemoveStaffBlock(ScoreHeader* header);
// The same without freeing: the stream's handle (an HMEM), 0 below staff depth.
uint32_t UnlinkStaffBlock(ScoreHeader* header);

class CScore;

// Layout the editing engine does for the model's record cursors.
class ScoreLayoutService {
 public:
  virtual ~ScoreLayoutService() = default;
  // Measures the extent of the mark with the tag at a record offset of row 0's staff again.
  virtual void RemeasureMark(CScore* score, const char* tag, int offset) = 0;
  // Lays out the clef, key or time signature at a record offset of the row's staff with its left
  // edge at x.
  virtual void PlaceClef(ScoreHeader* header, int row, int offset, int x) = 0;
  virtual void PlaceKeySignature(ScoreHeader* header, int row, int offset, int x) = 0;
  virtual void PlaceTimeSignature(ScoreHeader* header, int row, int offset, int x) = 0;
  // The document's current slur extension value, written into new slurs and hairpins.
  virtual int CurrentSlurExtension() = 0;
  // The tempo mark or guitar chord at a record offset of the row's staff placed again at x (a tempo
  // mark keeps x as given when `keepX` is set). Without an engine they only move to x.
  virtual void PlaceTempoMark(CScore* score, int row, int offset, int x, bool keepX);
  virtual void PlaceGuitarChord(CScore* score, int row, int offset, int x);
  // Measures a text record again; false when it could not be measured (the default).
  virtual bool RemeasureText(CScore* /*score*/, int /*row*/, int /*offset*/) { return false; }
  // Lays out the chord column at a record offset of the row's staff again.
  virtual void RelayoutChord(ScoreHeader* /*header*/, int /*row*/, int /*offset*/) {}
  // The same for a recognised chord: its stems keep the sides recognition gave them.
  virtual void RelayoutRecognisedChord(ScoreHeader* /*header*/, int /*row*/, int /*offset*/) {}
  // Lines up the key and time signatures of the row's system across its staves.
  virtual void AlignKeyTimeSignatures(ScoreHeader* /*header*/, int /*row*/) {}
  // Shapes the tie between the "tieb" at `start` and the "tie-" at `end` of row 0's staff from the
  // page point `from` to `to`, above or below the notes. Without an engine the tie stays as it is.
  virtual void ShapeTie(ScoreHeader* /*header*/, int /*start*/, int /*end*/, POINT /*from*/, POINT /*to*/,
                        bool /*below*/) {}
};

// Without an engine nothing is measured, and a placed sign only moves its extent to x.
// The layout of the engine that works on the header's store (installed on the store by its
// owner); without one nothing is measured, and a placed sign only moves its extent to x.
ScoreLayoutService& StoreLayout(const ScoreHeader* header);
ScoreLayoutService& StoreLayout(const ScoreStore* store);
ScoreLayoutService& StoreLayout(const CScore* score);
// Installs a store's layout (nullptr for none); returns the one installed before.
ScoreLayoutService* SetStoreLayout(ScoreStore* store, ScoreLayoutService* layout);
