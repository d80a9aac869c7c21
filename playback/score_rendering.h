// The rendering drivers: the whole score, a part, a page, a system, a staff, a chain of joined
// staves or a range of records rendered into the score's MIDI partner, measure by measure, with
// the partner's batch, undo and notify flags kept right on every way out.
#pragma once

#include <cstdint>
#include <string>

class PlaybackSession;
class QString;

struct CursorPosition;
struct ShortPoint;
struct ScoreHeader;
struct ScoreStore;

// What the rendering needs of the program around it: the shared progress dialog, the score
// document's automatic drum track and output set-up, and the score engine's staff joins and stem
// directions. The null service shows nothing, adds no drum track, sets nothing up, finds no joins
// and leaves the stems; the link library's LinkedRenderingShell reaches the documents and engines.
class RenderingShellService {
 public:
  virtual ~RenderingShellService() = default;
  virtual void OpenProgress(unsigned textId, int count) { (void)textId, (void)count; }
  virtual void StepProgress() {}
  virtual void CloseProgress() {}
  virtual void AddAutomaticDrumTrack(ScoreStore* store, ScoreHeader* header) { (void)store, (void)header; }
  // The partner's output ports set up after a whole render.
  virtual void PrepareOutput(ScoreStore* store) { (void)store; }
  // The neighbours of a packed staff address in its join chain (-1 at the ends); 0 when the staff
  // is not joined. The row keeps its place.
  virtual int GetStaffJoinLinks(ScoreHeader* header, int row, uint32_t address, int32_t* previous, int32_t* next) {
    (void)header, (void)row, (void)address, (void)previous, (void)next;
    return 0;
  }
  // The stems of the chord column at an offset of row 0's staff turned down (-1), up (1) or to
  // automatic (other values).
  virtual void SetChordStemDirection(ScoreHeader* header, int columnOffset, int direction) {
    (void)header, (void)columnOffset, (void)direction;
  }
};
RenderingShellService& RenderingShell();
RenderingShellService* SetRenderingShellService(RenderingShellService* service);

// The string shown while a score of this many staves or more renders.
constexpr unsigned kMidiCreationText = 256;
constexpr int kProgressStaffCount = 20;

// Rendering on (1) or off (0) for every score; the bridge follows. 1 when it was on before.
int EnablePlaybackRendering(int on);
bool PlaybackRenderingEnabled();
// The same for one store's score (its session keeps it); the others render on.
int EnableStorePlayback(ScoreStore* store, int on);

// Each driver renders in the session given; the forms without one render in the program's session
// (ProgramPlaybackSession: the one rendering on this thread, else the current store's).
int RenderScorePlayback(PlaybackSession& session, ScoreHeader* header, int row, unsigned textId);
int RenderScorePlayback(ScoreHeader* header, int row, unsigned textId);
// The Refresh MIDI variant: the row's staff slots are kept, the initial tempo only when the score
// has one.
int RenderScoreKeepingSlots(PlaybackSession& session, ScoreHeader* header, int row);
int RenderScoreKeepingSlots(ScoreHeader* header, int row);
int RenderPartPlayback(PlaybackSession& session, ScoreHeader* header, int row, int part);
int RenderPartPlayback(ScoreHeader* header, int row, int part);
int RenderPagePlayback(PlaybackSession& session, ScoreHeader* header, int row, int page, int part);
int RenderPagePlayback(ScoreHeader* header, int row, int page, int part);
int RenderSystemPlayback(PlaybackSession& session, ScoreHeader* header, int row, int system, int page, int part);
int RenderSystemPlayback(ScoreHeader* header, int row, int system, int page, int part);
// With `playbackIndex` the staff is a playback staff index: the first staff playing through it
// renders.
int RenderStaffPlayback(PlaybackSession& session, ScoreHeader* header, int row, int staff, int system, int page,
                        int part, bool playbackIndex);
int RenderStaffPlayback(ScoreHeader* header, int row, int staff, int system, int page, int part, bool playbackIndex);
// Mode 0 from the chain's start to the staff, 1 the whole chain, 2 from the staff to the end.
int RenderLinkedStaves(PlaybackSession& session, ScoreHeader* header, int row, uint32_t address, int mode);
int RenderLinkedStaves(ScoreHeader* header, int row, uint32_t address, int mode);
// From a record offset (negative: its absolute value) of the staff at (system, page, part) to an
// offset (negative: the staff's end) of the staff at (toSystem, toPage, toPart); both in one part.
int RenderRecordRangePlayback(PlaybackSession& session, ScoreHeader* header, int row, int staff, int from, int system,
                              int page, int part, int to, int toSystem, int toPage, int toPart, bool playbackIndex);
int RenderRecordRangePlayback(ScoreHeader* header, int row, int staff, int from, int system, int page, int part,
                              int to, int toSystem, int toPage, int toPart, bool playbackIndex);
// Track names and voice channels of every staff; `send` passes the settings to the player.
int PrepareScoreTracks(ScoreStore* store, ScoreHeader* header, int row, bool send);
int SetupStaffVoiceTracks(ScoreStore* store, ScoreHeader* header, int row, bool send);
// The first staff of the row's active staff table playing through the playback staff, or -1.
int FindStaffPlayingThrough(ScoreHeader* header, int row, int playbackStaff);
// Writes a track's new name into the staff's name (at most 128 bytes); the row keeps its place.
int SetStaffNameFromTrack(ScoreHeader* header, int row, int part, int staff, const std::string& text);
// Moves the stem at an offset of row 0's staff with its notes to a voice (1-4), marked as forced;
// a stem of the column already in that voice takes the moved stem's old one. Renders the measure;
// the column's offset, or -1.
int ReassignVoiceAndRender(PlaybackSession& session, ScoreHeader* header, int stemOffset, int voice);
int ReassignVoiceAndRender(ScoreHeader* header, int stemOffset, int voice);
// The same for the stem under a page point of row 0's staff.
int ReassignVoiceAndRender(PlaybackSession& session, ScoreHeader* header, ShortPoint point, int voice);
int ReassignVoiceAndRender(ScoreHeader* header, ShortPoint point, int voice);

// The Refresh MIDI command without asking: renders the whole score keeping the slots, in the
// store's session.
int RefreshScorePlayback(ScoreStore* store, ScoreHeader* header);

// Every track of the partner onto the lowest enabled output port; 1 with a partner.
int PrepareScoreMidiOutput(ScoreStore* store, ScoreHeader* header);
// Writes the partner's song as a Standard MIDI File (1 format 0, 2 format 1) through the MIDI
// model's writer; 0 with the reason in `message` when nothing was written.
int ExportScoreMidiFile(ScoreStore* store, ScoreHeader* header, const QString& path, int type, std::string* message);
// Puts a row back where CursorSavePosition found it, above staff depth too.
void RestoreCursorRow(ScoreHeader* header, int row, const CursorPosition& position);
