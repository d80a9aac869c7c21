/*
 * Tests the playback console, its track rows and the transport bar by calling their handlers
 * directly and comparing the engine messages they produce. The first fixture replaces the engine's
 * command sink with one that only logs; the second also passes each message on to a real engine
 * running on a manual clock with capture ports. Messages are pairs of 32-bit words, and Taken
 * empties the log, so a check sees what was sent since the last one. Device tables, masks, the
 * sink and the convert command are shared by the whole process: they are saved before each test
 * and put back once the console, the bar and the documents have gone.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>
#include <utility>
#include <memory>

#include "midi/engine/instrument_names.h"
#include "midi/engine/midi_player.h"
#include "midi/model/device_masks.h"
#include "midi/model/midi_device_tables.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "midi_views/console_track_rows.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_doc_commands.h"
#include "midi_views/midi_frames.h"
#include "midi_views/midi_view_services.h"
#include "midi_views/playback_console.h"
#include "midi_views/transport_bar.h"
#include "midi_views/widgets/console_controls.h"
#include "midi_views/widgets/midi_pickers.h"
#include "platform/docview/doc_template.h"
#include "platform/midi_devices.h"
#include "platform/resources.h"
#include "platform/testing/scoped_service.h"
#include "platform/timer_library.h"
#include "platform/ui/key_state.h"
#include "platform/ui/modal.h"
#include "score/document/document_services.h"

namespace {

using Sent = std::pair<uint32_t, uint32_t>;

// Supplies a current song, an open console and the message log. The console works on the current
// document, so NewSong comes before OpenConsole.
class PlaybackConsoleTest : public ::testing::Test {
 protected:
  PlaybackConsoleTest() {
    overview_ = std::make_unique<DocTemplate>(20753, [] { return new CMidDoc; }, [] { return new CMidiChildWnd; },
                                              [] { return NewMidiView(MidiDocView::kOverview); });
    CMidDoc::TemplateOf() = [this](unsigned bit) -> DocTemplate* { return bit == 2 ? overview_.get() : nullptr; };
    savedSink_ = MidiEngineCommandSink();
    // Commands end here and don't reach an engine, so tests can run without devices. The lambda
    // holds this fixture, so the old sink has to return before the fixture is gone.
    MidiEngineCommandSink() = [this](uint32_t m, uint32_t v) { sent_.emplace_back(m, v); };
    savedTables_ = TheMidiDeviceTables();
    savedMasks_ = CurrentDeviceMasks();
    savedConvert_ = ConvertMidiToEnfCommand();
  }
  ~PlaybackConsoleTest() override {
    // The console goes first, while its document exists. Closing posts deferred deletes, which are
    // delivered before the documents close, and a second round handles what that closing posted in
    // turn.
    ShowPlaybackConsole(false, false, false, false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bar_.reset();
    overview_->CloseAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CMidDoc::TemplateOf() = nullptr;
    SetCurrentMidDoc(nullptr);
    MidiEngineCommandSink() = savedSink_;
    TheMidiDeviceTables() = savedTables_;
    CurrentDeviceMasks() = savedMasks_;
    ConvertMidiToEnfCommand() = savedConvert_;
  }
  CMidDoc* NewSong() {
    auto* doc = dynamic_cast<CMidDoc*>(overview_->OpenDocumentFile(QString(), false));
    if (doc) SetCurrentMidDoc(doc);
    return doc;
  }
  // Tracks with the voices (channel map slots) they use; slot s of track t plays key `keys[t][s]`.
  void AddVoices(CMidDoc& doc, int track, const std::vector<std::pair<int, int>>& slotKeys) {
    // The track is created if it isn't there yet; a new song already has track 1.
    doc.sequence.EnsureTrack(true, track, false, false);
    CMidiTrack* t = doc.sequence.GetTrack(track);
    for (const auto& [slot, key] : slotKeys) {
      // The value is the port above the low four bits and the channel below: 2 is channel index 2
      // on port 0. Marking the slot as used afterwards is what gives it a row in the console.
      t->set_channel_map(slot, static_cast<uint16_t>(key));
      t->AddChannelUse(slot, false);
    }
  }
  CPlaybackConsoleDlg* OpenConsole() {
    ShowPlaybackConsole(false, true, false, false);
    // The console is a single shared window; the pointer is good only until it closes, and tests
    // check it for null.
    return ThePlaybackConsole();
  }
  // Hands over the log and leaves an empty one in a single step. Calling it and dropping the
  // result clears away the messages of the setup.
  std::vector<Sent> Taken() { return std::exchange(sent_, {}); }
  // Looks at the first word only; tests that care about the second word or the order compare whole
  // lists instead.
  static bool Has(const std::vector<Sent>& sent, uint32_t message) {
    for (const auto& s : sent)
      if (s.first == message) return true;
    return false;
  }

  std::unique_ptr<DocTemplate> overview_;
  std::unique_ptr<CTransportBar> bar_;
  std::vector<Sent> sent_;
  std::function<void(uint32_t, uint32_t)> savedSink_;
  MidiDeviceTables savedTables_;
  MidiDeviceMasks savedMasks_;
  std::function<void()> savedConvert_;
};

// The unit is the denominator of the time signature, given as a power of two, and the shown value
// is quarters times 2 to the power minus 2.
TEST(PlaybackConsoleTempo, ShiftsFollowTheDenominatorAndLargePowersReadAsSeven) {
  const struct {
    int32_t quarters;
    int power;
    double shown;
  } cases[] = {{120, 2, 120}, {120, 3, 240}, {120, 1, 60}, {120, 0, 30}, {120, 7, 3840}, {120, 9, 3840}, {120, 255, 3840}};
  for (const auto& c : cases) {
    EXPECT_EQ(QuartersToShownTempo(c.quarters, c.power), c.shown) << c.power;
    EXPECT_EQ(ShownTempoToQuarters(c.shown, c.power), c.quarters) << c.power;
  }
  // 20 divided by 32 is 0.625, which comes out as 0 and not as 1; callers take 0 as a refusal.
  EXPECT_EQ(ShownTempoToQuarters(20, 7), 0);  // too slow to be any quarter tempo
  // 60,000,000 / 90 is 666,666.67 and is rounded up. Zero gives zero in both directions, which
  // avoids a division by zero.
  EXPECT_EQ(QuartersToMicros(90), 666667u);
  EXPECT_EQ(QuartersToMicros(0), 0u);
  EXPECT_EQ(MicrosToQuarters(500000), 120);
  EXPECT_EQ(MicrosToQuarters(0), 0);
}

TEST_F(PlaybackConsoleTest, TempoInTheUnitOfTheSignatureGoesToSequenceAndEngine) {
  CMidDoc* doc = NewSong();
  ASSERT_NE(doc, nullptr);
  // The second argument is the power of the denominator: 6 over 2 to the 3rd, 6/8. At 500000
  // microseconds a quarter, 120 quarters show as 240 eighths.
  doc->sequence.SetTimeSignature(6, 3, 24, 8, 0);
  doc->sequence.SetTempo(500000, 0);
  // These two fields describe the same tempo as the sequence: 384 * 250000 / 192 is 500000
  // microseconds, so computing it from them has to give 240 again.
  doc->wholeNoteTicksCurrent = 384;
  doc->tickRateCurrent = 192;
  CPlaybackConsoleDlg* console = OpenConsole();
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(console->shownTempo(), 240);
  EXPECT_EQ(console->tempoText()->text(), "240");
  ASSERT_TRUE(console->ComputeTempo());
  EXPECT_EQ(console->shownTempo(), 240);
  // The player's new time base reaches the console through the document's report.
  doc->tickRateCurrent = 96;
  doc->NotifyConsoles(kConsoleRefreshTempo, 0);
  EXPECT_EQ(console->shownTempo(), 120);
  doc->tickRateCurrent = 192;
  console->Update(kConsoleRefreshTempo, 0);
  EXPECT_EQ(console->shownTempo(), 240);
  Taken();
  // 180 eighths a minute: 90 quarters to the song and to the engine at the position, nothing playing.
  console->OnTempoScroll(kSbThumbPosition, 180);
  uint32_t tempo = 0;
  doc->sequence.GetTempoAt(&tempo, 0);
  EXPECT_EQ(tempo, 666667u);
  const std::vector<Sent> sent = Taken();
  ASSERT_FALSE(sent.empty());
  // The tempo sits in the low bits under the 0x89 code. Only the first message is compared, so
  // others may follow it.
  EXPECT_EQ(sent.front(), Sent(0x89000000u | 666667u, 0x80000000u));
  // The half divisor rounds to the nearest: (96,000,000 + 333,333) / 666,667 gives a tick rate of
  // 144.
  EXPECT_EQ(doc->tickRateCurrent, (384 * 250000 + 666667 / 2) / 666667);
  // With the time-code flag the whole-note ticks change instead of the tick rate.
  doc->timeCode = 1;
  const uint16_t rate = doc->tickRateCurrent;
  console->ApplyTempo(240);
  EXPECT_EQ(doc->tickRateCurrent, rate);
  // The same relation solved for the other field: with a rate of 144 and 500000 microseconds,
  // 72,125,000 / 250,000 gives 288.
  EXPECT_EQ(doc->wholeNoteTicksCurrent, (500000ull * rate + 125000) / 250000);
  doc->timeCode = 0;
  // A zero tick rate, or a shown tempo that is no quarter tempo, changes nothing.
  Taken();
  // A zero rate would be the divisor in the tempo formula; the call has to report false and keep
  // the last value.
  const double before = console->tempoValue();
  doc->tickRateCurrent = 0;
  EXPECT_FALSE(console->ComputeTempo());
  EXPECT_EQ(console->tempoValue(), before);
  doc->tickRateCurrent = 192;
  // With 128ths as the unit a shown 20 is less than one quarter a minute. Code 17 makes the
  // console read the new signature before the scroll is tried.
  doc->sequence.SetTimeSignature(6, 7, 24, 8, 0);
  console->Update(17, 0);
  doc->sequence.GetTempoAt(&tempo, 0);
  console->OnTempoScroll(kSbThumbPosition, 20);
  uint32_t after = 0;
  doc->sequence.GetTempoAt(&after, 0);
  EXPECT_EQ(after, tempo);
  EXPECT_TRUE(Taken().empty());
}

// In 2/2 the unit is a half note, so 120 quarters normally show as 60. A link to a score brings in
// a factor of 2 for the display, while the value underneath stays at 60.
TEST_F(PlaybackConsoleTest, AScoreLinkedSongInTwoTwoShowsTwiceTheStoredTempo) {
  CMidDoc* doc = NewSong();
  ASSERT_NE(doc, nullptr);
  doc->sequence.SetTimeSignature(2, 1, 24, 8, 0);
  doc->sequence.SetTempo(500000, 0);
  doc->timeSigNumerator = 2, doc->timeSigPower = 1;
  CPlaybackConsoleDlg* console = OpenConsole();
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(console->shownTempo(), 60);
  doc->linkedToScore = true;
  // Setting the flag doesn't refresh the console by itself; code 17 does.
  console->Update(17, 0);
  EXPECT_EQ(console->TempoFactor(), 2);
  EXPECT_EQ(console->shownTempo(), 120);
  EXPECT_DOUBLE_EQ(console->tempoValue(), 60);
}

TEST_F(PlaybackConsoleTest, VolumeOfAllPortsOrOneSide) {
  ASSERT_NE(NewSong(), nullptr);  // a new document fills the device tables
  MidiDeviceTables& tables = TheMidiDeviceTables();
  tables.outputCount = 2;
  // Port 0 reports no volume support and port 1 does. That difference decides below which ports
  // get the 0x83 and 0x84 messages.
  tables.outputs[0].caps.technology = kModMidiPort, tables.outputs[0].caps.support = 0;
  tables.outputs[1].caps.technology = kModSoftwareSynth, tables.outputs[1].caps.support = 3;
  // Setting 0 is the left side and 1 the right, in per cent.
  tables.outputs[0].settings[0] = tables.outputs[0].settings[1] = 80;
  tables.outputs[1].settings[0] = tables.outputs[1].settings[1] = 60;
  // One bit for each output: 3 selects ports 0 and 1. The combo is filled again below, after
  // tables and mask are set.
  CurrentDeviceMasks().output = 3;
  CPlaybackConsoleDlg* console = OpenConsole();
  ASSERT_NE(console, nullptr);
  console->portCombo()->Fill();
  ASSERT_TRUE(console->portCombo()->SelectDevice(CPlaybackConsoleDlg::kAllPorts));
  console->OnPortChosen();
  EXPECT_EQ(console->generalVolume(), 80);
  EXPECT_EQ(console->volumeText()->text(), "80%");
  // With all ports chosen the sides can't be picked separately: both boxes are checked and
  // disabled.
  EXPECT_FALSE(console->leftBox()->isEnabled());
  EXPECT_FALSE(console->rightBox()->isEnabled());
  EXPECT_TRUE(console->leftBox()->isChecked() && console->rightBox()->isChecked());
  // All ports: both sides of each, 0x83 and 0x84 only where the device has a volume.
  Taken();
  console->OnVolumeScroll(kSbThumbPosition, 70);
  std::vector<Sent> sent = Taken();
  // Port in bits 12 and up, volume below. Port 0 gets 0x85 but no 0x83, and its stored setting
  // still becomes 70.
  EXPECT_FALSE(Has(sent, 0x83000000u | 0u << 12 | 70));
  EXPECT_TRUE(Has(sent, 0x85000000u | 0u << 12 | 70));
  EXPECT_TRUE(Has(sent, 0x83000000u | 1u << 12 | 70) && Has(sent, 0x84000000u | 1u << 12 | 70));
  EXPECT_EQ(tables.outputs[0].settings[1], 70);
  // Port 1 has its own sides: L alone sends 0x83, R alone 0x84, 0x85 always.
  ASSERT_TRUE(console->portCombo()->SelectDevice(1));
  console->OnPortChosen();
  EXPECT_TRUE(console->leftBox()->isEnabled());
  // The first argument is true for the right side, the second for a double click. Both boxes were
  // checked, so this click clears the right one and leaves the left.
  console->OnSideClicked(true, false);
  EXPECT_TRUE(console->leftBox()->isChecked());
  EXPECT_FALSE(console->rightBox()->isChecked());
  console->OnVolumeScroll(kSbLineDown, 0);
  sent = Taken();
  // One line down raises the left side from 70 to 71. The list is compared whole, so a 0x84 for
  // the unchecked right side would fail here.
  EXPECT_EQ(sent, (std::vector<Sent>{{0x83000000u | 1u << 12 | 71, 0}, {0x85000000u | 1u << 12 | 71, 0}}));
  EXPECT_EQ(tables.outputs[1].settings[0], 71);
  EXPECT_EQ(tables.outputs[1].settings[1], 70);
  // Clearing the last checked side checks the other; a double click checks only its side.
  console->OnSideClicked(false, false);
  EXPECT_FALSE(console->leftBox()->isChecked());
  EXPECT_TRUE(console->rightBox()->isChecked());
  console->OnSideClicked(false, true);
  EXPECT_TRUE(console->leftBox()->isChecked());
  EXPECT_FALSE(console->rightBox()->isChecked());
  console->OnSideClicked(true, true);
  console->OnVolumeScroll(kSbPageUp, 0);
  sent = Taken();
  // The right side still held 70, because the last change went to the left only. On this slider a
  // page up lowers the value by ten, so 60 is sent.
  EXPECT_EQ(sent, (std::vector<Sent>{{0x84000000u | 1u << 12 | 60, 0}, {0x85000000u | 1u << 12 | 60, 0}}));
}

TEST_F(PlaybackConsoleTest, TranspositionDefaultAndCloseReachTheEngineAndTheConvertCommand) {
  CMidDoc* doc = NewSong();
  ASSERT_NE(doc, nullptr);
  CPlaybackConsoleDlg* console = OpenConsole();
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(doc->consoleShown, 1);
  Taken();
  // The index counts down from 24, so -3 is item 27.
  console->OnTransposeChosen(24 - (-3));  // items run from 24 down to -24
  EXPECT_EQ(doc->transposition, -3);
  // The value travels as a signed byte, so -3 becomes 0xFD, with 0xFFF in the field above it.
  EXPECT_EQ(Taken(), (std::vector<Sent>{{0x82000000u | 0xFFFu << 12 | 0xFD, 0}}));
  console->OnDefault();
  EXPECT_TRUE(Has(Taken(), 0x98000000u));
  // Esc on an unlinked song closes the console and runs Convert MIDI to ENF.
  int converted = 0;
  ConvertMidiToEnfCommand() = [&converted] { ++converted; };
  // Moved away from its opening place so that the remembered position can be told apart from a
  // default.
  console->move(40, 50);
  int filtered = 0;
  // Returning false lets the key pass on to the console. The lambda refers to a local counter, so
  // a plain one replaces it right after the click.
  ConsoleKeyFilter() = [&filtered](QEvent*) { return ++filtered, false; };
  QTest::keyClick(console, Qt::Key_Escape);
  ConsoleKeyFilter() = [](QEvent*) { return false; };
  EXPECT_EQ(filtered, 1);
  EXPECT_EQ(ThePlaybackConsole(), nullptr);
  EXPECT_EQ(converted, 1);
  EXPECT_EQ(doc->consoleShown, 0);
  // The window is deleted later than it closes; the remembered position is read once that has
  // happened.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(CPlaybackConsoleDlg::RememberedPosition(), QPoint(40, 50));
}

TEST_F(PlaybackConsoleTest, AFreshProgramShowsItsPortsAtEightyPerCent) {
  // Blank tables stand for a first start, with no volume set by an earlier test; opening the song
  // fills them again, and the console has to show 80.
  TheMidiDeviceTables() = MidiDeviceTables{};
  ASSERT_NE(NewSong(), nullptr);  // fills the tables from the devices
  CurrentDeviceMasks().output = 1;
  CPlaybackConsoleDlg* console = OpenConsole();
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(console->generalVolume(), 80);
  EXPECT_EQ(console->volumeText()->text(), "80%");
}

TEST_F(PlaybackConsoleTest, ClosingIntoTheConversionSetsTheConsoleModeBitFirst) {
  ASSERT_NE(NewSong(), nullptr);
  // A reference to the live word and not a copy, so the callback below reads the value at the
  // moment it runs.
  uint32_t& mode = DocumentHost().AppModeBits();
  const uint32_t saved = mode;
  mode = 0;
  uint32_t seen = 0;
  // The conversion has to find the bit already set, so it is recorded inside the callback; a look
  // afterwards couldn't tell the order.
  ConvertMidiToEnfCommand() = [&seen, &mode] { seen = mode; };
  // Closing without the conversion leaves the word alone.
  ASSERT_NE(OpenConsole(), nullptr);
  ShowPlaybackConsole(false, false, false, false);
  EXPECT_EQ(mode, 0u);
  ASSERT_NE(OpenConsole(), nullptr);
  // This way of closing starts the conversion, unlike the plain hide before it, and sets 0x80
  // first. The fixture doesn't save this word, so the test puts it back itself.
  ThePlaybackConsole()->OnClose();
  EXPECT_EQ(seen, 0x80u);
  EXPECT_EQ(mode, 0x80u);
  mode = saved;
}

TEST_F(PlaybackConsoleTest, ShiftAndCtrlAtOpeningBeepAndResetTheRememberedPlace) {
  ASSERT_NE(NewSong(), nullptr);
  int beeps = 0;
  const MidiBeepHook savedBeep = SetMidiBeepHook([&beeps] { ++beeps; });
  // The remembered place belongs to the class and outlives each window, which is how it reaches
  // the next opening.
  CPlaybackConsoleDlg::RememberedPosition() = QPoint(40, 50);
  const struct {
    bool held;
    QPoint opensAt;
    int beeps;
  } cases[] = {{false, QPoint(40, 50), 0}, {true, QPoint(0, 0), 1}};
  for (const auto& c : cases) {
    const ModifierSource saved =
        SetModifierSource(c.held ? +[] { return Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier); }
                                 : +[] { return Qt::KeyboardModifiers(Qt::ShiftModifier); });
    CPlaybackConsoleDlg* console = OpenConsole();
    // Put back before the assertion, which may leave the function, and because only the opening
    // looks at the keys.
    SetModifierSource(saved);
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->pos(), c.opensAt) << c.held;
    EXPECT_EQ(CPlaybackConsoleDlg::RememberedPosition(), c.opensAt) << c.held;
    EXPECT_EQ(beeps, c.beeps) << c.held;
    ShowPlaybackConsole(false, false, false, false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  SetMidiBeepHook(savedBeep);
}

TEST_F(PlaybackConsoleTest, TheWindowKeepsItsWidthAndStaysInsideTheWorkArea) {
  ASSERT_NE(NewSong(), nullptr);
  CPlaybackConsoleDlg* console = OpenConsole();
  ASSERT_NE(console, nullptr);
  // Equal minimum and maximum widths fix the width; only the height can change.
  EXPECT_EQ(console->minimumWidth(), CPlaybackConsoleDlg::kLayoutWidth);
  EXPECT_EQ(console->maximumWidth(), CPlaybackConsoleDlg::kLayoutWidth);
  const int layout = console->minimumHeight();
  EXPECT_GT(layout, console->PanelHeight());
  // A request of 900 by 5 comes back with the fixed width and the smallest height that holds the
  // layout.
  const QRect low = console->ConstrainGeometry(QRect(10, 100, 900, 5));
  EXPECT_EQ(low.width(), CPlaybackConsoleDlg::kLayoutWidth);
  EXPECT_EQ(low.height(), layout);
  const QRect tall = console->ConstrainGeometry(QRect(10, 100, 300, 5000));
  // A height of 5000 is cut so the lower edge stays at or above kMaxBottom, yet not below the
  // layout's own height.
  EXPECT_LE(tall.top() + tall.height(), CPlaybackConsoleDlg::kMaxBottom);
  EXPECT_GE(tall.height(), layout);
}

TEST_F(PlaybackConsoleTest, PositionStepsByMeasuresAndFollowsPlaybackUnlessDragged) {
  CMidDoc* doc = NewSong();
  ASSERT_NE(doc, nullptr);
  SetCurrentMidDoc(doc);
  CNoteEvent n(true, 255);
  n.SetPitch(60);
  // A note at tick 7680 stretches the song past 20 measures, so the steps below don't run into its
  // end.
  n.set_delta(20 * 384);
  MidiMergeRecord m;
  m.track = doc->sequence.GetTrack(1);
  m.duration = 48;
  n.MergeIntoTrack(m);
  doc->sequence.BuildMeasureMap(doc->measureMap);
  doc->position = 0;
  CPlaybackConsoleDlg* console = OpenConsole();
  ASSERT_NE(console, nullptr);
  const struct {
    int code, position;
    int32_t expected;
  } steps[] = {{kSbLineDown, 0, 384}, {kSbPageDown, 0, 9 * 384}, {kSbLineUp, 0, 8 * 384}, {kSbTop, 0, 0},
               {kSbThumbPosition, 5 * 384, 5 * 384}};
  for (const auto& s : steps) {
    console->OnPositionScroll(s.code, s.position);
    EXPECT_EQ(console->positionValue(), s.expected) << s.code;
  }
  // Dragging shows the time only; after the release two periods leave the display alone.
  const QString shown = console->positionText()->text();
  // While the thumb is held only the text changes; the value stays at five measures, and reports
  // from playback must not pull the thumb away.
  console->OnPositionScroll(kSbThumbTrack, 7 * 384);
  EXPECT_EQ(console->positionValue(), 5 * 384);
  EXPECT_NE(console->positionText()->text(), shown);
  doc->position = 3 * 384;
  console->ShowPosition();
  EXPECT_EQ(console->positionValue(), 5 * 384);
  console->OnPositionScroll(kSbThumbPosition, 7 * 384);
  doc->position = 3 * 384;
  // After the release the display skips two periods and keeps seven measures, which gives the
  // player time to arrive; the third period shows the document's position again.
  for (int period = 0; period < 2; ++period) {
    console->ShowPosition();
    EXPECT_EQ(console->positionValue(), 7 * 384) << period;
  }
  console->ShowPosition();
  EXPECT_EQ(console->positionValue(), 3 * 384);
}

TEST_F(PlaybackConsoleTest, RowsAreSortedAndTakeIdsFifteenApart) {
  CMidDoc* doc = NewSong();
  ASSERT_NE(doc, nullptr);
  // Added in reverse on purpose: the rows have to come out ordered by track and then by voice.
  AddVoices(*doc, 3, {{0, 2}});
  AddVoices(*doc, 2, {{1, 1}});
  AddVoices(*doc, 1, {{0, 0}});
  CPlaybackConsoleDlg* console = OpenConsole();
  ASSERT_NE(console, nullptr);
  CConsoleTrackPane* pane = console->pane();
  std::vector<std::pair<int, int>> rows;
  for (int i = 0; i < pane->RowCount(); ++i) rows.emplace_back(pane->RowAt(i)->track(), pane->RowAt(i)->voice());
  // Track 1 of a new song already plays its first slot.
  EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 0}}));
  // Each row takes a block of 15 control ids: 21200, 21215, 21230. The label with a row's first id
  // carries the track number, which lets it be found by name.
  for (int i = 0; i < pane->RowCount(); ++i) EXPECT_EQ(pane->RowAt(i)->firstId(), 21200 + 15 * i);
  EXPECT_EQ(pane->findChild<QLabel*>("21230")->text(), "3");
  // Track 2 voice 3 goes between (2, 1) and (3, 0): the later row's ids move up by 15.
  AddVoices(*doc, 2, {{3, 4}});
  // The track is in the upper 16 bits and the voice in the lower. Code 15 adds the row and code 16
  // removes it, and the rows behind it shift their ids each time.
  console->Update(15, 2u << 16 | 3);
  ASSERT_EQ(pane->RowCount(), 4);
  EXPECT_EQ(pane->RowAt(2)->track(), 2);
  EXPECT_EQ(pane->RowAt(2)->voice(), 3);
  EXPECT_EQ(pane->RowAt(3)->firstId(), 21245);
  EXPECT_EQ(pane->findChild<QLabel*>("21245")->text(), "3");
  console->Update(16, 2u << 16 | 3);
  EXPECT_EQ(pane->RowCount(), 3);
  EXPECT_EQ(pane->RowAt(2)->firstId(), 21230);
  // A deleted track's rows go through the document's console report (code 24).
  SetCurrentMidDoc(doc);
  // No console call follows: the deletion reports itself through the current document. Track 3
  // keeps its number while its row takes the second block of ids.
  doc->sequence.DeleteTrack(2, true, false);
  ASSERT_EQ(pane->RowCount(), 2);
  EXPECT_EQ(pane->RowAt(1)->track(), 3);
  EXPECT_EQ(pane->RowAt(1)->firstId(), 21215);
}

TEST_F(PlaybackConsoleTest, MovingARowCarriesItsSoundOnlyToAnUnusedChannel) {
  CMidDoc* doc = NewSong();
  ASSERT_NE(doc, nullptr);
  AddVoices(*doc, 1, {{0, 0}});
  AddVoices(*doc, 2, {{0, 2}});
  // Set before the console opens, so the row starts out with this sound.
  ChannelState& source = doc->channels[0];
  source.program = 5, source.volume = 90, source.pan = 30, source.flags = 0x07;
  CPlaybackConsoleDlg* console = OpenConsole();
  ASSERT_NE(console, nullptr);
  CConsoleTrackRow* row = console->pane()->FindRow(1, 0);
  ASSERT_NE(row, nullptr);
  Taken();
  // Moves the row from channel index 0 to 5 on port 0. Nothing else uses that channel, so it takes
  // over program, volume, pan and flags.
  console->pane()->OnChannelOrPort(*row, 5, 0, false);
  EXPECT_EQ(doc->sequence.GetTrack(1)->channel_map(0) & 0x1FF, 5);
  EXPECT_EQ(doc->channels[5].program, 5);
  EXPECT_EQ(doc->channels[5].volume, 90);
  EXPECT_EQ(doc->channels[5].pan, 30);
  // MIDI messages have the status in the lowest byte: 0xC5 with program 5, then 0xB5 with
  // controller 7 at 90 (0x5A) and controller 10 at 30 (0x1E). The flags follow, and the move
  // itself comes last, old key above new.
  EXPECT_EQ(Taken(), (std::vector<Sent>{{0x0005C5u, 0},
                                        {0x5A07B5u, 0},
                                        {0x1E0AB5u, 0},
                                        {0x81000000u | 5u << 12 | 0x07, 0},
                                        {0x9C000000u | 0u << 12 | 5, 0}}));
  // Channel 3 (key 2) is track 2's: only the move.
  console->pane()->OnChannelOrPort(*row, 2, 0, false);
  EXPECT_EQ(Taken(), (std::vector<Sent>{{0x9C000000u | 5u << 12 | 2, 0}}));
  EXPECT_EQ(row->key(), 2);
}

TEST_F(PlaybackConsoleTest, MuteSoloVolumeAndColourOfARow) {
  CMidDoc* doc = NewSong();
  ASSERT_NE(doc, nullptr);
  AddVoices(*doc, 1, {{0, 0}});
  AddVoices(*doc, 2, {{0, 1}});
  CurrentDeviceMasks().output = 1;
  CPlaybackConsoleDlg* console = OpenConsole();
  ASSERT_NE(console, nullptr);
  CConsoleTrackPane* pane = console->pane();
  CConsoleTrackRow* a = pane->FindRow(1, 0);
  CConsoleTrackRow* b = pane->FindRow(2, 0);
  ASSERT_TRUE(a && b);
  pane->OnSoloToggled(*a, true);
  // Solo is stored as a channel index. The other channels are silenced by flag 0x80, so unmuting
  // one of them ends the solo.
  EXPECT_EQ(doc->soloChannel, 0);
  EXPECT_TRUE(doc->channels[1].flags & 0x80);
  // Unmuting another channel while one is solo: no single channel sounds alone any more.
  pane->OnMuteToggled(*b, false);
  EXPECT_EQ(doc->soloChannel, MidiDocumentCore::kNoChannel);
  // Volume and pan: page up raises by ten, page down lowers, within 0-127.
  const struct {
    int start, code, expected;
  } volumes[] = {{127, kSbPageUp, 127}, {5, kSbPageDown, 0}, {60, kSbLineUp, 61}, {60, kSbBottom, 127}};
  for (const auto& v : volumes) {
    a->volume = v.start;
    Taken();
    pane->OnVolumeScroll(*a, v.code, 0);
    EXPECT_EQ(a->volume, v.expected) << v.start;
    EXPECT_EQ(doc->channels[0].volume, v.expected);
    // Controller 7 on channel 0: the value in the third byte, the controller number in the second,
    // status 0xB0 in the lowest.
    EXPECT_TRUE(Has(Taken(), uint32_t(v.expected) << 16 | 7u << 8 | 0xB0));
  }
  // The song holds the volume at tick 0.
  const CControlChangeEvent* cc = doc->sequence.FindControlChange(7, 0, 0);
  ASSERT_NE(cc, nullptr);
  EXPECT_EQ(cc->data2(), 127);
  // Pan shows its value less 64 and goes out as controller 10; a drag of the thumb writes no song.
  Taken();
  // 90 less 64 reads as 26. A held thumb is heard at once but leaves no event, so a long drag
  // doesn't fill the song; the release writes the one event.
  pane->OnPanScroll(*a, kSbThumbTrack, 90);
  EXPECT_EQ(doc->channels[0].pan, 90);
  EXPECT_EQ(static_cast<QLabel*>(a->control(CConsoleTrackRow::kPanText))->text(), "26");
  EXPECT_TRUE(Has(Taken(), 90u << 16 | 10u << 8 | 0xB0));
  EXPECT_EQ(doc->sequence.FindControlChange(10, 0, 0), nullptr);
  pane->OnPanScroll(*a, kSbThumbPosition, 90);
  ASSERT_NE(doc->sequence.FindControlChange(10, 0, 0), nullptr);
  EXPECT_EQ(doc->sequence.FindControlChange(10, 0, 0)->data2(), 90);
  // A colour click outside Part/Color mode only shows message 126.
  std::vector<QString> texts;
  // Queued before the click because the message box is modal. The count of pending scripts below
  // shows that the box really opened.
  PushModalScript([&texts](QDialog& d) {
    if (auto* box = dynamic_cast<QMessageBox*>(&d)) texts.push_back(box->text());
    d.accept();
  });
  bool asked = false;
  // The assignment both notes the call and returns true, as if a colour had been chosen; the
  // swatch would then change if the dialog were reached.
  ConsoleColorDialog() = [&asked](QWidget*, uint32_t*) { return asked = true; };
  const QColor before = static_cast<CMCColorLabel*>(a->control(CConsoleTrackRow::kColor))->swatch();
  pane->OnColorClicked(*a);
  EXPECT_EQ(texts, std::vector<QString>{LoadResString(126)});
  EXPECT_EQ(PendingModalScripts(), 0);
  EXPECT_FALSE(asked);
  EXPECT_EQ(static_cast<CMCColorLabel*>(a->control(CConsoleTrackRow::kColor))->swatch(), before);
  // The hook is global and refers to a local variable, so it is replaced before that variable
  // goes.
  ConsoleColorDialog() = [](QWidget*, uint32_t*) { return false; };
}

TEST_F(PlaybackConsoleTest, ADrumChannelListsDrumNamesAndEmptyNamesShowTheirNumber) {
  MidiDeviceTables& tables = TheMidiDeviceTables();
  tables.outputCount = std::max(tables.outputCount, 1);
  // Makes sure the first output has an instrument set to take names from.
  tables.outputs[0].instrumentSets.assign(1, MidiInstrumentSet{});
  CMidDoc* doc = NewSong();
  ASSERT_NE(doc, nullptr);
  // Slot 9 with key 9 is the tenth MIDI channel, the usual one for percussion, so its row must
  // list drums and track 2's row programs.
  AddVoices(*doc, 1, {{9, 9}});
  AddVoices(*doc, 2, {{0, 0}});
  CPlaybackConsoleDlg* console = OpenConsole();
  ASSERT_NE(console, nullptr);
  // Reads the texts from the combo's popup list for one row; the row has to exist, as the lookup
  // isn't checked.
  auto items = [&](int track, int voice) {
    auto* list = static_cast<CMCComboBox*>(console->pane()->FindRow(track, voice)->control(CConsoleTrackRow::kInstrument));
    std::vector<QString> texts;
    for (int i = 0; i < list->GetCount(); ++i) texts.push_back(list->popup()->list()->item(i)->text());
    return texts;
  };
  const std::vector<QString> drums = items(1, 9), programs = items(2, 0);
  ASSERT_EQ(drums.size(), 128u);
  ASSERT_EQ(programs.size(), 128u);
  const int set = static_cast<int>(doc->GetChannelNameSet(9));
  EXPECT_EQ(drums[36], DrumNameText(36, set));
  EXPECT_EQ(programs[0], ProgramNameText(0, static_cast<int>(doc->GetChannelNameSet(0))));
  EXPECT_NE(drums[36], programs[36]);
  for (int i = 0; i < 128; ++i) {
    if (DrumNameText(i, set).trimmed().isEmpty()) {
      // A blank name would leave an empty line that can't be told from its neighbours, so entry 5,
      // for example, reads "- 5 -".
      EXPECT_EQ(drums[static_cast<size_t>(i)], QString::asprintf("- %d -", i));
    }
  }
}

TEST_F(PlaybackConsoleTest, TheMiniConsoleSliderSetsATemporaryTempoAndTheBarTakesTwoShapes) {
  ASSERT_NE(NewSong(), nullptr);
  bar_ = std::make_unique<CTransportBar>();
  Taken();
  bar_->OnSlider(kScrollThumbTrack, 100);
  bar_->OnSlider(kScrollThumbTrack, 0);
  bar_->OnSlider(kScrollLineDown, 0);  // only the thumb counts
  bar_->OnSlider(kScrollThumbPosition, 0);
  // The two numbers form a ratio: full right gives 300 to 100 and full left 100 to 300. The
  // release sends 100 to 100, so the tempo change lasts only as long as the thumb is held. The
  // line step sends nothing.
  EXPECT_EQ(Taken(), (std::vector<Sent>{{0x9D000000u | 300u << 12 | 100u, 0xFFFFFFFFu},
                                        {0x9D000000u | 100u << 12 | 300u, 0xFFFFFFFFu},
                                        {0x9D000000u | 100u << 12 | 100u, 0xFFFFFFFFu}}));
  // The thumb springs back to the middle, although it was released at 0.
  EXPECT_EQ(bar_->slider()->GetScrollPos(), 50);
  EXPECT_TRUE(bar_->wide());
  const QSize wide = bar_->size();
  bar_->SetWide(false);
  EXPECT_EQ(bar_->size(), QSize(CTransportBar::kNarrowWidth, CTransportBar::kNarrowHeight));
  EXPECT_EQ(bar_->slider()->geometry().top(), 31);
  // QRect counts its bottom row as inside, so 31 to 50 is a height of 20.
  EXPECT_EQ(bar_->slider()->geometry().bottom(), 50);
  bar_->SetWide(true);
  EXPECT_EQ(bar_->size(), wide);
  EXPECT_EQ(bar_->slider()->geometry().left(), 129);
  EXPECT_EQ(bar_->button(CTransportBar::kStopId)->toolTip(), "Stop playing");
  ShowPlaybackConsole(true, false, true, false);
  EXPECT_FALSE(bar_->controlsEnabled());
  EXPECT_FALSE(bar_->slider()->isEnabled());
  // Closing the bar's window clears the Mini Console flag.
  CurrentMidiDocBase()->miniConsoleShown = 1;
  bar_->show();
  bar_->hide();
  EXPECT_EQ(CurrentMidiDocBase()->miniConsoleShown, 0);
}

// The transport over the timer library on its manual clock and capture ports.
class PlaybackConsoleTransportTest : public PlaybackConsoleTest {
 protected:
  PlaybackConsoleTransportTest() {
    // Replaces the base fixture's sink: messages are still logged but now also drive the engine.
    // The base destructor puts the original back.
    MidiEngineCommandSink() = [this](uint32_t m, uint32_t v) {
      sent_.emplace_back(m, v);
      MidiMessage(m, v);
    };
    timer_library::UseManualClock(true);
    InitializeDll();
  }
  ~PlaybackConsoleTransportTest() override {
    // The player has to stop before the engine is released, and the base destructor closes the
    // document only afterwards.
    if (MidiDocBase* doc = CurrentMidiDocBase()) doc->player().Stop(false);
    BeforeFreeDll();
    timer_library::UseManualClock(false);
  }
  // Notes of 48 ticks on every quarter of channels 1 and 2 of track 1.
  CMidDoc* PlayingSong() {
    CMidDoc* doc = NewSong();
    if (!doc) return nullptr;
    CMidiTrack* track = doc->sequence.GetTrack(1);
    // Slot 0 is already in use in a new song; slot 1 is mapped to channel index 1, so each voice
    // sounds on a channel of its own.
    track->set_channel_map(1, 1);
    for (int i = 0; i < 16; ++i)
      for (int channel : {0, 1}) {
        CNoteEvent n(true, 255);
        n.SetPitch(60 + channel);
        n.SetChannel(channel);
        // Sixteen quarters of 96 ticks are four measures. The pitches 60 and 61 belong to channels
        // 0 and 1.
        n.set_delta(96 * i);
        MidiMergeRecord m;
        m.track = track;
        m.duration = 48;
        n.MergeIntoTrack(m);
      }
    doc->sequence.BuildMeasureMap(doc->measureMap);
    return doc;
  }
  // Empties the capture log, so messages of other channels are lost to a later call. A note-on
  // with velocity 0 is a note-off in MIDI and isn't counted.
  std::vector<uint32_t> NoteOns(int channel) {
    std::vector<uint32_t> ons;
    for (const auto& s : devices_.TakeSent())
      if ((s.message & 0xFF) == uint32_t(0x90 | channel) && (s.message >> 16 & 0x7F)) ons.push_back(s.message);
    return ons;
  }
  CaptureMidiDevices devices_{1, 0};
  ScopedService<MidiDevices> scopedDevices_{SetMidiDevices, &devices_};
};

TEST_F(PlaybackConsoleTransportTest, MovingThePositionWhileNothingPlaysPreparesThePlayerPausedThere) {
  CMidDoc* doc = PlayingSong();
  ASSERT_NE(doc, nullptr);
  CPlaybackConsoleDlg* console = OpenConsole();
  ASSERT_NE(console, nullptr);
  // No iterator means that nothing has been prepared for playing yet; the scroll alone has to
  // create it.
  ASSERT_EQ(doc->player().iterator(), nullptr);
  console->OnPositionScroll(kSbLineDown, 0);
  EXPECT_EQ(console->positionValue(), 384);
  EXPECT_NE(doc->player().iterator(), nullptr);
  EXPECT_TRUE(doc->player().paused());
  // The timer library has to stand at the new place too, or a later resume would start from the
  // old tick.
  EXPECT_EQ(timer_library::CurrentTick(), 384);
}

TEST_F(PlaybackConsoleTransportTest, MutingARowSilencesItsChannelAndAVolumeIsSentAtOnce) {
  CMidDoc* doc = PlayingSong();
  ASSERT_NE(doc, nullptr);
  CurrentDeviceMasks().output = 1;
  CPlaybackConsoleDlg* console = OpenConsole();
  ASSERT_NE(console, nullptr);
  bar_ = std::make_unique<CTransportBar>();
  CConsoleTrackPane* pane = console->pane();
  CConsoleTrackRow* first = pane->FindRow(1, 0);
  CConsoleTrackRow* second = pane->FindRow(1, 1);
  ASSERT_TRUE(first && second);
  // Play: the console and the bar show the same state.
  console->OnTransportButton(CPlaybackConsoleDlg::kPlayId);
  ASSERT_TRUE(doc->IsPlaying());
  // Code 12 has the console and the bar read the transport state again; their buttons are compared
  // only after that.
  NotifyConsoleWindows(12, 0);
  // Play shows 2 while playing, 1 when paused and 0 when stopped. Stop shows 1 as long as there is
  // something to stop.
  EXPECT_EQ(console->transportButton(CPlaybackConsoleDlg::kPlayId)->state(), 2);
  EXPECT_EQ(bar_->button(CTransportBar::kPlayId)->state(), 2);
  EXPECT_EQ(bar_->button(CTransportBar::kStopId)->state(), 1);
  timer_library::AdvanceClock(300000);
  // Proves that the second channel sounded before the mute, and clears the log so that only later
  // messages count.
  EXPECT_FALSE(NoteOns(1).empty());
  pane->OnMuteToggled(*second, true);
  timer_library::AdvanceClock(1000000);
  // Taken once and searched for both channels, since asking NoteOns twice would find the log empty
  // the second time.
  const std::vector<CaptureMidiDevices::Sent> after = devices_.TakeSent();
  bool firstSounds = false, secondSounds = false;
  for (const auto& s : after) {
    if ((s.message >> 16 & 0x7F) == 0) continue;
    firstSounds = firstSounds || (s.message & 0xFF) == 0x90;
    secondSounds = secondSounds || (s.message & 0xFF) == 0x91;
  }
  EXPECT_TRUE(firstSounds);
  EXPECT_FALSE(secondSounds);
  // A volume goes out at once, not with the next note.
  pane->OnVolumeScroll(*first, kSbThumbPosition, 33);
  bool volume = false;
  for (const auto& s : devices_.TakeSent()) volume = volume || s.message == (33u << 16 | 7u << 8 | 0xB0);
  EXPECT_TRUE(volume);
  // Pause and stop: the bar follows the console.
  console->OnTransportButton(CPlaybackConsoleDlg::kPlayId);
  NotifyConsoleWindows(12, 0);
  EXPECT_EQ(console->transportButton(CPlaybackConsoleDlg::kPlayId)->state(), 1);
  EXPECT_EQ(bar_->button(CTransportBar::kPlayId)->state(), 1);
  console->OnTransportButton(CPlaybackConsoleDlg::kStopId);
  NotifyConsoleWindows(12, 0);
  EXPECT_EQ(console->transportButton(CPlaybackConsoleDlg::kPlayId)->state(), 0);
  EXPECT_EQ(bar_->button(CTransportBar::kPlayId)->state(), 0);
  EXPECT_EQ(bar_->button(CTransportBar::kStopId)->state(), 0);
  // Record mode alone lights the record buttons, without a take running.
  doc->recordMode = 1;
  NotifyConsoleWindows(12, 0);
  EXPECT_EQ(console->transportButton(CPlaybackConsoleDlg::kRecordId)->state(), 1);
  EXPECT_EQ(bar_->button(CTransportBar::kRecordId)->state(), 1);
  doc->recordMode = 0;
}

}  // namespace
