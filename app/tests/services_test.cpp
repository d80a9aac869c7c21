/*
 * Checks that the program's services are put into the libraries' seams, taken out again, and
 * really answer while they are in. The seams are first counted in the source text and compared
 * with the list of services, then each row of that list is examined after installing and after
 * removing. Later tests hold the services through a guard object and use them as callers would,
 * through dialogs, views, undo and messages. Dialogs are driven by scripts queued before they
 * open, and messages are read back from the modal log. Seams, settings, the current MIDI document,
 * scripts and log are global, so tests reset what they touch.
 */
#include "app/services.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>

#include "app/command_line.h"
#include "app/notation_app.h"
#include "app/score_controllers.h"
#include "app/startup_services.h"
#include "midi/engine/midi_player.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "midi/model/song_edit_services.h"
#include "midi_views/controller_view.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_doc_commands.h"
#include "midi_views/karaoke_view.h"
#include "midi_views/mid_view.h"
#include "midi_views/midi_dialog_services.h"
#include "midi_views/midi_view_services.h"
#include "midi_views/note_drawing.h"
#include "midi_views/ruler_drawing.h"
#include "midi_views/song_drawing.h"
#include "midi_views/track_labels.h"
#include "app/startup_services.h"
#include "playback/midi_doc_base.h"
#include "playback/playback_options.h"
#include "playback/score_transport.h"
#include "settings/settings_records.h"
#include "platform/ui/modal.h"
#include "platform/ui/sound_player.h"
#include "platform/resources.h"
#include "platform/testing/scratch_dir.h"
#include "app/recognition_road.h"
#include "recognition/page/recognition_messages.h"
#include "recognition/page/recognition_page.h"
#include "recognition/symbols/recognition_context.h"
#include "score/engine/music_font.h"
#include "score/document/score_view_links.h"
#include "score/engine/repeats_dialog.h"
#include "score/model/model_services.h"
#include "score/model/record_kinds.h"
#include "score/model/tests/score_fixture.h"
#include "score/model/undo_journal.h"

namespace {

// The program's services for the life of a test.
struct Installed {
  Installed() { InstallServices(); }
  ~Installed() { RemoveServices(); }
};

// Returns names rather than a count, so that a failing check can print which seams were still
// filled.
QStringList InstalledSeams() {
  QStringList installed;
  for (const ServiceState& s : ListServices())
    if (s.real) installed << s.name;
  return installed;
}

// Seams declared in the libraries' sources ("ServiceSlot<Service> name{null}"), tests and build
// folders left out.
int DeclaredSeams() {
  // Matches a definition such as "ServiceSlot<Service> name{": the variable name must follow the
  // type and a brace must follow the name. The type part may hold nested angle brackets, but can't
  // run past a semicolon.
  const QRegularExpression slot(QStringLiteral(R"(ServiceSlot<[^;]*>\s+\w+\{)"));
  int count = 0;
  QDirIterator it(QStringLiteral(ORVANTA_SOURCE_DIR), {QStringLiteral("*.cpp")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    // The source folder's own path is cut off before the filters look at it. A checkout that lies
    // below a folder called tests or build would otherwise have all its files skipped and count no
    // seams.
    const QString path = it.next().mid(QStringLiteral(ORVANTA_SOURCE_DIR).size());
    // Folders named tests are left out at any depth, while the build and dot folders are matched
    // only at the top of the tree. The prefix also covers names such as /build-debug.
    if (path.contains(QStringLiteral("/tests/")) || path.startsWith(QStringLiteral("/build")) ||
        path.startsWith(QStringLiteral("/.")))
      continue;
    QFile file(it.filePath());
    if (!file.open(QIODevice::ReadOnly)) continue;
    // The iterator is advanced in the loop header because the matches themselves aren't needed,
    // only how many there are; one file may define several seams.
    for (auto matches = slot.globalMatch(QString::fromUtf8(file.readAll())); matches.hasNext(); matches.next()) ++count;
  }
  return count;
}

}  // namespace

TEST(Services, EverySeamOfTheLibrariesIsListed) {
  EXPECT_EQ(static_cast<int>(ListServices().size()), DeclaredSeams())
      << "a seam is missing from the list of app/services.cpp";
}

TEST(Services, InstallPutsTheProgramsObjectsInAndRemoveTakesThemOut) {
  // The test needs empty seams to start from, so services left in by an earlier test show up here
  // by name and not as a confusing failure further down.
  EXPECT_TRUE(InstalledSeams().isEmpty()) << InstalledSeams().join(' ').toStdString();
  InstallServices();
  int program = 0;
  for (const ServiceState& s : ListServices()) {
    SCOPED_TRACE(s.name.toStdString());
    // A program row must be filled after InstallServices. The other two kinds must stay unfilled
    // and carry a note that says why.
    switch (s.row) {
      case ServiceState::Row::kProgram:
        ++program;
        EXPECT_TRUE(s.real);
        EXPECT_TRUE(s.programObject) << "installed: " << s.installedType.toStdString();
        // The class names can be compared only for rows that state a service type.
        if (!s.serviceType.isEmpty()) {
          EXPECT_FALSE(s.installedType.isEmpty());
          EXPECT_NE(s.installedType, s.serviceType) << "the service's own class is its null one";
          EXPECT_FALSE(s.installedType.contains(QStringLiteral("Null"))) << s.installedType.toStdString();
        }
        break;
      case ServiceState::Row::kNull:
        EXPECT_FALSE(s.real) << "a null seam that is installed is a program seam";
        EXPECT_FALSE(s.note.isEmpty()) << "a null seam names what its null service stands in for";
        break;
      case ServiceState::Row::kOwn:
        EXPECT_FALSE(s.real) << "the application object installs it, not InstallServices";
        EXPECT_FALSE(s.note.isEmpty());
        break;
    }
  }
  // Without this, a list that had lost its program rows would pass the loop with nothing checked.
  EXPECT_GT(program, 0);
  RemoveServices();
  EXPECT_TRUE(InstalledSeams().isEmpty()) << InstalledSeams().join(' ').toStdString();
}

TEST(Services, TheApplicationObjectStartsWithTheProgramsSubsystems) {
  const StartupServices program = ProgramStartupServices();
  const StartupServices null = NullStartupServices();
  // Each row keeps the run-time class of the program's object and of its null counterpart. typeid
  // on a dereferenced pointer to a polymorphic class gives the class of the object, not of the
  // pointer, and the type_info references stay valid for the whole run.
  const struct {
    const char* name;
    const void* object;
    const std::type_info& type;
    const std::type_info& nullType;
  } cases[] = {
      {"timer library", program.timerLibrary, typeid(*program.timerLibrary), typeid(*null.timerLibrary)},
      {"score libraries", program.scoreLibraries, typeid(*program.scoreLibraries), typeid(*null.scoreLibraries)},
      {"scanner detection", program.scannerDetection, typeid(*program.scannerDetection),
       typeid(*null.scannerDetection)},
      {"crash recovery", program.crashRecovery, typeid(*program.crashRecovery), typeid(*null.crashRecovery)},
      {"shell windows", program.shellWindows, typeid(*program.shellWindows), typeid(*null.shellWindows)},
      {"current MIDI document", program.currentMidiDoc, typeid(*program.currentMidiDoc),
       typeid(*null.currentMidiDoc)},
      {"sound player", program.sounds, typeid(*program.sounds), typeid(*null.sounds)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.object, nullptr);
    EXPECT_NE(c.type, c.nullType) << "the program's subsystem, not the null one";
  }
  // No InstallServices is called here: a default-constructed application object already holds the
  // program's subsystems, checked by address on two of them.
  CNotationApp app;
  EXPECT_EQ(app.Services().timerLibrary, program.timerLibrary);
  EXPECT_EQ(app.Services().currentMidiDoc, program.currentMidiDoc);
}

// The shell's score documents and command-line printing are the program's objects once installed.
TEST(Services, TheShellsScoreDocumentsAndCommandLinePrinterAreTheProgramsOwn) {
  Installed installed;
  EXPECT_EQ(&ScoreDocuments(), &ProgramScoreDocuments());
  // The address check alone would also hold if both functions handed out the plain base service,
  // so the run-time class is compared as well.
  EXPECT_NE(typeid(ScoreDocuments()), typeid(ScoreDocumentsService));
  EXPECT_NE(dynamic_cast<ViewCommandLinePrinter*>(&CommandLinePrinter()), nullptr);
  EXPECT_EQ(&CommandLinePrinter(), &ProgramCommandLinePrinter());
}

// Every MIDI dialog runs the program's dialog: each shows its dialog, found by a
// control's id, to a script that cancels it.
TEST(Services, TheMidiDialogsAreTheProgramsOwn) {
  // Declared first and therefore destroyed last, so the services are still in place while the
  // document and the view are torn down.
  Installed installed;
  CMidDoc doc;
  doc.SetAutoDelete(false);
  SetCurrentMidDoc(&doc);
  // Tracks 0 and 1 must both exist, because the note below and several of the dialogs work on
  // track 1.
  doc.sequence.EnsureTrack(true, 0, false, false);
  doc.sequence.EnsureTrack(true, 1, false, false);
  doc.songLength = 4 * 384;
  doc.UpdateUsedAreaEnd();
  CNoteEvent on(true, 0);
  on.SetPitch(60);
  on.set_delta(0);
  MidiMergeRecord merge;
  merge.track = doc.sequence.GetTrack(1);
  merge.duration = 48;
  // MergeIntoTrack gives the index under which the track holds the event. The pointer is fetched
  // through that index, so the two event dialogs edit the track's event and not the local one.
  auto* note = AsNoteEvent(merge.track->GetEventAt(on.MergeIntoTrack(merge)));
  ASSERT_NE(note, nullptr);
  CMidView roll(MidiDocView::kPianoRoll);
  doc.AddView(&roll);
  // The lambdas capture by reference and run in the loop below, while the document, note and view
  // are still alive. Each returns the dialog's own answer, which must be false after a cancel.
  const struct {
    const char* name;
    int controlId;
    std::function<bool()> run;
  } cases[] = {
      {"SELECT", 21010, [&] { SelectEventsChoice c; c.doc = &doc; return RunSelectEventsDialog(c); }},
      {"PASTE SPECIAL", 20996, [&] { PasteSpecialChoice c; c.doc = &doc; return RunPasteSpecialDialog(c); }},
      {"Velocity and Duration", 21017, [&] { VelocityDurationChoice c; return RunVelocityDurationDialog(c); }},
      {"Program Change", 21015, [&] { ProgramChangeChoice c; c.doc = &doc; return RunProgramChangeDialog(c); }},
      {"METRONOME SETTINGS", 21034, [&] { MetronomeChoice c; return RunMetronomeDialog(c); }},
      {"Midi devices", 20977, [&] { MidiDevicesChoice c; return RunMidiDevicesDialog(c); }},
      {"Create New Event", 20906, [&] { CreateEventChoice c; c.kindMask = 0x7FFD; return RunCreateEventDialog(c); }},
      {"Event", 20960, [&] { return RunEditEventDialog(doc, 1, *note, nullptr); }},
      {"Note Event", 20877, [&] { NoteDialogValues v; v.note = note; v.track = 1; return RunNoteEventDialog(v); }},
      {"Track Properties", 20928, [&] { TrackPropertiesValues v; v.track = 1; return RunTrackPropertiesDialog(v); }},
      {"Program Change of a marker", 21016, [&] { ProgramChangeValues v; v.track = 1; return RunMarkerProgramDialog(v); }},
      {"Measure Settings", 1065, [&] { return RunMeasureSettingsDialog(roll, 0); }},
      {"File Settings", 20981, [&] { FileSettingsValues v; return RunFileSettingsDialog(v); }},
      {"New View", 20889, [&] { NewViewChoice c; c.doc = &doc; return RunNewViewDialog(c); }},
      {"Set MIDI Play Range", 1152, [&] { PlayRangeChoice c; return RunPlayRangeDialog(c); }},
      {"Set MIDI Play Range of a score", 1153,
       [&] { ScoreViewLinks::PlayRangeRequest r; return ViewLinks().RunPlayRangeDialog(r); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool shown = false;
    // The script has to be queued before the dialog runs, since a modal dialog doesn't return
    // until it is closed. It looks for a child whose object name is the control id in decimal,
    // then rejects the dialog.
    PushModalScript([&](QDialog& d) {
      shown = d.findChild<QWidget*>(QString::number(c.controlId)) != nullptr;
      d.reject();
    });
    EXPECT_FALSE(c.run());
    EXPECT_TRUE(shown);
    // An empty queue shows that the script was used up, so a dialog did open. The clearing
    // afterwards keeps a script left by a failed case from answering the next case's dialog.
    EXPECT_EQ(PendingModalScripts(), 0);
    ClearModalScripts();
  }
  // A score window's Midi Devices is the MIDI document's command: its player takes the mask.
  doc.player().set_output_mask(0);
  PushModalScript([](QDialog& d) { d.findChild<QPushButton*>(QStringLiteral("1"))->click(); });
  TransportShell().RunMidiDevices(doc);
  EXPECT_EQ(doc.player().output_mask(), 1u);
  ClearModalScripts();
  // The view is a local variable and is taken out of the document before either of them is
  // destroyed; the current document is cleared for the same reason.
  doc.RemoveView(&roll);
  SetCurrentMidDoc(nullptr);
}

// The karaoke view is the factory's view of class 4, and the playback options handed over at
// start-up reach the renderer and the note linking of new MIDI documents.
TEST(Services, TheViewUnderThePianoRollIsTheGraphicalController) {
  Installed installed;
  // The factory returns a bare pointer that the caller owns, so it goes straight into a
  // unique_ptr.
  std::unique_ptr<View> view(NewMidiView(MidiDocView::kController));
  ASSERT_NE(view, nullptr);
  auto* controller = dynamic_cast<CGrCtView*>(view.get());
  ASSERT_NE(controller, nullptr) << typeid(*view).name();
  EXPECT_EQ(controller->MidiViewClass(), MidiDocView::kController);
  EXPECT_NE(controller->Pane(), nullptr);
}

TEST(Services, KaraokeViewAndStartUpPlaybackOptions) {
  Installed installed;
  std::unique_ptr<View> karaoke(NewMidiView(MidiDocView::kKaraoke));
  EXPECT_NE(dynamic_cast<CKaraokeView*>(karaoke.get()), nullptr);
  // Both values are process-wide and are put back at the end of the test. NoteLinkingDefault
  // returns a reference, so the copy in a plain int is what keeps the old value.
  const uint16_t options = theScoreDocumentSettings.playbackOptions;
  const int linking = NoteLinkingDefault();
  // From zero, the sum can come only from the four switches below: 0x47 is 0x40 + 0x04 + 0x02 +
  // 0x01, four bits for four options turned on.
  theScoreDocumentSettings.playbackOptions = 0;
  PlaybackMenuOptions().SetSwingPlayback(true);
  PlaybackMenuOptions().SetTrillDirection(true);
  PlaybackMenuOptions().SetLockToTimeSignature(true);
  PlaybackMenuOptions().SetGraceNotePlayback(true);
  EXPECT_EQ(theScoreDocumentSettings.playbackOptions, 0x47);
  EXPECT_EQ(GetSwingPlayback(), 1);
  PlaybackMenuOptions().SetTrillDirection(false);
  EXPECT_EQ(GetTrillDirection(), 0);
  for (const bool on : {true, false}) {
    // As the start-up passes the application flag 0x800.
    const uint32_t flags = on ? kAppScoreMidiDefault : 0;
    PlaybackMenuOptions().SetScoreMidiOption(flags & kAppScoreMidiDefault);
    // The document is made after the option is set, because it takes its note linking from the
    // default when it is constructed. A document made before the call would not show the new
    // value.
    MidiDocBase song;
    EXPECT_EQ(song.noteLinking, on ? 1 : 0) << on;
  }
  theScoreDocumentSettings.playbackOptions = options;
  NoteLinkingDefault() = linking;
}

class ProgramUndo : public ScoreFixture {};

// Runs the same edit twice, first with the null services and then with the program's, to show that
// undo doesn't depend on which are in.
TEST_F(ProgramUndo, AnEditStepIsUndoneWithOrWithoutTheProgramsServices) {
  for (const bool services : {false, true}) {
    SCOPED_TRACE(services ? "program services" : "null services");
    // The optional lives for one pass of the loop, so the services go in only for the second pass
    // and come out when that pass ends.
    std::optional<Installed> installed;
    if (services) installed.emplace();
    // The score is built anew after the services are chosen, so nothing from the first pass
    // reaches the second.
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
    ASSERT_EQ(UndoStartHistory(store), 1);
    // Taken before the edit as the reference: the end must lie further on after the text record is
    // put in, and be back at this value after the undo.
    const int end = StreamRecordsEnd(S());
    CScore score(store, header);
    // The record is put between Begin and End so that it belongs to step 512. UndoStep later
    // returns the same number, which shows that it took back this step and no other.
    score.BeginUndoStep(512);
    ASSERT_NE(PutRecord(end, kKindText, 100), nullptr);
    score.EndUndoStep(1);
    ASSERT_GT(StreamRecordsEnd(S()), end);
    EXPECT_EQ(StoreCanUndo(store), 1);
    ASSERT_EQ(UndoStep(store, nullptr), 512);
    // The cursor is placed on the staff again before the end is read, since the undo has changed
    // the stream in the meantime.
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    EXPECT_EQ(StreamRecordsEnd(S()), end) << "the text record is gone again";
  }
}

TEST(ProgramMessages, EveryLayerShowsThroughTheProgramsMessageBox) {
  Installed installed;
  const QString title = LoadResString(57344);
  // A scratch folder without fonts, lent to the font check below so that it fails and shows its
  // message.
  ScratchDir noFonts;
  const struct {
    const char* name;
    std::function<void()> show;
    QString logged;
  } cases[] = {
      {"score model", [] { ShowProgramMessage("Model text", ScoreMessageService::kIconInformation); },
       title + ": Model text"},
      {"repeats dialog range",
       [] {
         CRepeatsDlg dlg;
         // 11 is just above the allowed 10, so OK brings up the message and leaves the dialog
         // open. The reject after it is what closes the dialog and lets DoModal return.
         PushModalScript([](QDialog& d) {
           d.findChild<QLineEdit*>()->setText("11");
           d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
           d.reject();
         });
         dlg.DoModal();
       },
       title + ": Please enter an integer between 1 and 10."},
      {"music font check",
       [&] {
         SetMusicFontFolder(noFonts.path());
         CheckMusicFont();
         // The folder setting is global, so it goes back before the next case.
         ResetMusicFontFolder();
       },
       title + ": " + LoadResString(105)},
      {"recognition",
       [] {
         RecognitionContext session;
         // The session gets the program's services first and then lends them to the page; the
         // message is shown through the page, so both steps come before it.
         LendProgramServices(session);
         RecognitionPage page;
         session.LendTo(page);
         ShowRecognitionMessage(page, "Page text", "WARNING", MessageIcon::Warning);
       },
       "WARNING: Page text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the log for each case makes sure the entry read below is this case's own.
    ClearModalLog();
    ClearModalScripts();
    c.show();
    // Taking the last entry of an empty list is undefined, so the case ends here if no message was
    // logged.
    ASSERT_FALSE(ModalLog().isEmpty());
    EXPECT_EQ(ModalLog().back(), c.logged);
  }
  ClearModalScripts();
}
