/*
 * Carries a windowless MIDI document through its life: construction, a new or loaded song,
 * emptying and destruction, with the names and channel lookups the score link needs. The song and
 * the engine host reach the document through the global current document, so the steps that fill
 * or empty the song make this one current first. After a song is set up, its measure map is built,
 * then the views, and last the channel states are sent. usedEnd doubles as a status, where 0 means
 * that the measure map could not be made.
 */
#include "midi/model/midi_device_tables.h"
#include "playback/midi_doc_base.h"

#include <QFileInfo>
#include <algorithm>

#include "settings/settings_profile.h"
#include "midi/engine/engine_host.h"
#include "midi/engine/midi_player.h"
#include "midi/engine/midi_recorder.h"
#include "midi/engine/virtual_drum_kit.h"
#include "midi/model/midi_track.h"
#include "platform/timer_library.h"
#include "playback/score_transport.h"
#include "score/model/block_cursor.h"
#include "score/model/score_store.h"
#include "score/model/staff_definitions.h"

namespace {
constexpr uint32_t kEngineReset = 0x86000000u;
constexpr SettingId kMidiFolderSetting = 108;  // where the next MIDI file dialog starts

// "Name.enf" -> "Name.mid": cut after the first dot; a text without one stays.
QString WithMidiExtension(const QString& text) {
  // The first dot counts, so "My.Song.enf" becomes "My.mid".
  const qsizetype dot = text.indexOf('.');
  return dot < 0 ? text : text.left(dot + 1) + QStringLiteral("mid");
}

// Only the file name's final extension is replaced: a dot in a folder name stays.
QString PathWithMidiExtension(const QString& path) {
  // In "/a.b/song" the last dot lies before the last slash, so the path stays as it is;
  // "/a.b/song.enf" becomes "/a.b/song.mid".
  const qsizetype slash = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  const qsizetype dot = path.lastIndexOf('.');
  return dot < 0 || dot < slash ? path : path.left(dot + 1) + QStringLiteral("mid");
}

bool SongHasItsTracks(const CMidiSequence& song) {
  for (int n : {0, 1}) {
    const CMidiTrack* t = song.GetTrack(n);
    if (!t || t->events().IsEmpty()) return false;
  }
  return true;
}
}  // namespace

int& NoteLinkingDefault() {
  static int value = 0;
  return value;
}

// Null when there is no current document or it is of another class, so callers test the result.
MidiDocBase* CurrentMidiDocBase() { return dynamic_cast<MidiDocBase*>(CurrentMidDoc()); }

// The recorder keeps to this player and the drum kit to this recorder, so the three are built in
// that order, which is the order of their declaration; members are destroyed in reverse.
MidiDocBase::MidiDocBase(QObject* mainWindow)
    : player_(std::make_unique<CMidiPlayer>(mainWindow ? mainWindow : PlaybackReportWindow())),
      recorder_(std::make_unique<CMidiRecorder>(mainWindow ? mainWindow : PlaybackReportWindow(), player_.get())),
      drumKit_(std::make_unique<CVirtualDrumKit>(recorder_.get())) {
  SetCurrentMidDoc(this);
  sequence.RemoveAll();
  usedStart = 0;
  usedEnd = 10000;
  channels.fill(ChannelState{});
  noteLinking = NoteLinkingDefault();
  FillMidiDeviceTables();
}

MidiDocBase::~MidiDocBase() {
  drumKit_->Disable();
  if (player_->buffer()) player_->Stop(false);
  recorder_->StopRecordingOnly();
  MidiDocumentCore* const current = CurrentMidDoc();
  SetCurrentMidDoc(this);  // the song empties itself through the current document
  sequence.RemoveAll();
  SetCurrentMidDoc(current);
}

void MidiDocBase::SetPathName(const QString& path, bool) {
  if (path.isEmpty()) return;
  path_ = path;
  title_ = QFileInfo(path).fileName();
}

int MidiDocBase::SetupDocumentViews(const QString&, bool, bool, bool) { return 1; }

void MidiDocBase::ResetChannelStates(bool keepTranspositions) {
  // Without a linked score the request to keep transpositions is ignored.
  if (!IsLinked()) keepTranspositions = false;
  MidiMessage(kEngineReset, 0);
  TheMidiEngineHost().SendChannelStatesAt(0);
  MidiMessage(kEngineReset, 0);
  // Each channel is rebuilt from defaults, and just the program, and the transposition if asked
  // for, is carried over.
  for (ChannelState& c : channels) {
    ChannelState fresh;
    fresh.program = c.program;
    if (keepTranspositions) fresh.transposition = c.transposition;
    c = fresh;
  }
  soloChannel = kNoChannel;
  RefreshConsoleRows(kNoChannel, 2, 14);
}

void MidiDocBase::DeleteMidiContents(bool lastDocument) {
  SetCurrentMidDoc(this);
  consoleShown = 0;
  if (lastDocument) {
    if (player_->buffer()) player_->Stop(true);
    // The host picks the view to update by soloView, so the position is hidden before that pointer
    // is cleared.
    TheMidiEngineHost().ShowPosition(INT_MAX);
    player_->soloView = nullptr;
    miniConsoleShown = 0;
  }
  ResetChannelStates(false);
  sequence.RemoveAll();
  measureMap.TruncateFrom(0);
}

void MidiDocBase::UpdateUsedAreaEnd() {
  usedEnd = usedStart + songLength;
  // songLength is read again after the map is built, so the end follows any change the build makes
  // to it.
  usedEnd = sequence.BuildMeasureMap(measureMap) ? usedStart + songLength : 0;
}

void MidiDocBase::ExtendUsedAreaEnd() {
  usedEnd = usedStart + songLength;
  usedEnd = measureMap.ExtendToTick(usedEnd) >= 0 ? usedStart + songLength : 0;
}

int MidiDocBase::SetupNewDocument(bool overview, bool perTrack, bool consoles) {
  SetCurrentMidDoc(this);
  // Undo recording is off while the initial song is made and comes back on in both outcomes.
  undoRecording = 0;
  if (!sequence.InitNewSong() || !SongHasItsTracks(sequence)) {
    // Out of memory: the new song's tracks lack their events.
    undoRecording = 1;
    sequence.RemoveAll();
    return 0;
  }
  undoRecording = 1;
  UpdateUsedAreaEnd();
  if (!SetupDocumentViews(QString(), overview, perTrack, consoles)) return 0;
  TheMidiEngineHost().SendChannelStatesAt(0);
  return 1;
}

int MidiDocBase::OpenMidiFile(const QString& path, bool overview, bool perTrack, bool consoles, std::string* message) {
  SetCurrentMidDoc(this);
  const bool loaded = sequence.LoadFile(path.toStdString(), message) != 0;
  if (loaded) UpdateUsedAreaEnd();
  // The tests run in this order: a failed load skips the usedEnd check, and the views are set up
  // only for a song with a measure map. Any failure empties song and map together.
  if (!loaded || usedEnd == 0 || !SetupDocumentViews(path, overview, perTrack, consoles)) {
    sequence.RemoveAll();
    measureMap.TruncateFrom(0);
    return 0;
  }
  WriteSettingString(kMidiFolderSetting, QFileInfo(path).absolutePath() + '/');
  TheMidiEngineHost().SendChannelStatesAt(0);
  return 1;
}

void MidiDocBase::TakeNameFromScore(const QString& scorePath, const QString& scoreTitle) {
  if (!scoreTitle.isEmpty()) SetTitle(WithMidiExtension(scoreTitle));
  if (!scorePath.isEmpty()) {
    // SetPathName replaces the title with the file name, so a title taken from the score is saved
    // and put back. Path "/s/Song.enf" with title "Waltz.enf" gives "/s/Song.mid" and "Waltz.mid";
    // with no score title, the title becomes "Song.mid".
    const QString title = Title();
    SetPathName(PathWithMidiExtension(scorePath), false);
    if (!scoreTitle.isEmpty()) SetTitle(title);
  }
}

int MidiDocBase::GetPartTransposition(int part) const {
  ScoreHeader* header = scoreLink.header;
  if (!header || part < 0 || part >= ScoreGetPartCount(header)) return 0;
  uint8_t* table = ScoreGetInstrumentTable(header);
  if (!table || part >= instrument_table::Count(table)) return 0;
  // The table byte is signed: 0xFE means -2.
  return static_cast<int8_t>(instrument_table::Entry(table, part)[instrument_table::kTranspose]);
}

uint32_t MidiDocBase::GetChannelNameSet(int channel) const {
  // Nine bits remain, port in the upper five and channel in the lower four: 25 is port 1, channel
  // 9, tested against bit 9 of the drum mask.
  channel &= 0x1FF;
  const int port = channel >> 4, set = channels[channel].instrumentSet;
  const MidiDeviceTables& t = TheMidiDeviceTables();
  // An unknown port or set falls back to the first one for the drum test alone; the name lookup
  // below gets the original numbers. With no sets at all, the channel counts as melodic.
  const auto& sets = t.outputs[port < t.outputCount ? port : 0].instrumentSets;
  const MidiInstrumentSet* s = sets.empty() ? nullptr : &sets[set < static_cast<int>(sets.size()) ? set : 0];
  const bool drums = s && (s->drumChannelMask >> (channel & 15) & 1);
  return drums ? GetDrumNameSet(port, set) : GetMelodicNameSet(port, set);
}
