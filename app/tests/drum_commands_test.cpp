// The drum commands with the program's services: a fresh profile's drum kit and drum set, the
// score and MIDI windows' drum commands reaching their dialogs, and a key of the current MIDI
// document's kit played through the application's key filter.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPushButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/notation_app.h"
#include "app/playback_transport_service.h"
#include "app/services.h"
#include "app/shell_utilities.h"
#include "app/shell_windows.h"
#include "app/startup_services.h"
#include "midi/engine/engine_host.h"
#include "midi/engine/virtual_drum_kit.h"
#include "midi_views/widgets/drum_kit_definition_dlg.h"
#include "platform/bytes.h"
#include "platform/docview/command_target.h"
#include "platform/docview/doc_template.h"
#include "platform/docview/view.h"
#include "platform/midi_devices.h"
#include "platform/profile.h"
#include "platform/testing/scoped_service.h"
#include "platform/testing/scratch_dir.h"
#include "platform/timer_library.h"
#include "platform/ui/modal.h"
#include "playback/drum_set.h"
#include "playback/links/automatic_drum_track_dlg.h"
#include "playback/links/drum_set_dlg.h"
#include "playback/links/drum_style_definition_dlg.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_pair_registry.h"
#include "playback/note_pitch.h"
#include "playback/score_transport.h"
#include "score/document/document_services.h"
#include "score/document/drum_pattern.h"
#include "score/document/emf_doc.h"
#include "settings/settings_records.h"
#include "shell/settings_load.h"
#include "shell/shell_services.h"

namespace {

// Every record and path that LoadSettings sets, put back after the test.
struct KeptSettings {
  // Runs after the rest of the fixture is gone, as the fixture declares this member first. The
  // paths are put back by index, which relies on Paths() giving the same order as when they were
  // copied.
  ~KeptSettings() {
    theApplicationSettings = application;
    theImageDocumentSettings = imageDocument;
    theImageViewSettings = imageView;
    theScoreDocumentSettings = scoreDocument;
    theScoreViewSettings = scoreView;
    theMidiViewSettings = midiView;
    theDrumKitSettings = kit;
    theDrumSetSettings = set;
    theTransposeSettings = transpose;
    theScannerSettings = scanner;
    for (size_t i = 0; i < paths.size(); ++i) *Paths()[i] = paths[i];
  }
  // One list serves both copying and restoring. A path that LoadSettings starts to set must be
  // added here, or its value leaks into later tests.
  static std::vector<QString*> Paths() {
    return {&theLastAutoSavedFile, &theAutoSaveFile, &theInstrNamesFile, &theDirSaveEMF, &theDirSaveMIDI,
            &theDirSaveImage, &theDirRecog, &theDirManual, &ProgramFolder};
  }
  // The initialisers copy the globals when the object is built, so it must exist before anything
  // changes them.
  ApplicationSettings application = theApplicationSettings;
  ImageDocumentSettings imageDocument = theImageDocumentSettings;
  ImageViewSettings imageView = theImageViewSettings;
  ScoreDocumentSettings scoreDocument = theScoreDocumentSettings;
  ScoreViewSettings scoreView = theScoreViewSettings;
  MidiViewSettings midiView = theMidiViewSettings;
  DrumKitSettings kit = theDrumKitSettings;
  DrumSetSettings set = theDrumSetSettings;
  TransposeSettings transpose = theTransposeSettings;
  ScannerSettings scanner = theScannerSettings;
  std::vector<QString> paths = [] {
    std::vector<QString> values;
    for (QString* p : Paths()) values.push_back(*p);
    return values;
  }();
};

// The program's services for the life of the fixture.
struct ProgramServices {
  ProgramServices() { InstallServices(); }
  ~ProgramServices() { RemoveServices(); }
};

// The order of the members matters: the settings are copied first, then the services are
// installed, then the application is built. Destruction runs the other way, so the application
// goes while its services still exist and the settings are restored last.
class DrumCommands : public ::testing::Test {
 protected:
  DrumCommands() {
    // Without this the application has no templates, and GetDocTemplate(1) would have nothing to
    // open a score with.
    ProgramShellWindows().RegisterDocTemplates(*app_);
    ClearModalLog();
    ClearModalScripts();
  }
  ~DrumCommands() override {
    ClearModalScripts();
    // The destructor's body runs before the members are destroyed, so documents and views close
    // while the application and the services are still there.
    app_->Docs().CloseAllDocuments();
  }
  // The dialog a command shows, by the class that the script finds; the script then cancels it.
  template <class Dialog>
  bool Shows(CommandTarget& target, unsigned command) {
    // Stays false when no dialog appears or when one of another class does. A dialog of the wrong
    // class is still rejected, so the command returns and the test can go on.
    bool shown = false;
    PushModalScript([&shown](QDialog& d) {
      shown = dynamic_cast<Dialog*>(&d) != nullptr;
      d.reject();
    });
    DispatchCommand(target, command);
    // A script still pending means that the command showed no dialog; it is then dropped so that
    // it cannot answer a later one.
    const bool consumed = PendingModalScripts() == 0;
    ClearModalScripts();
    return shown && consumed;
  }

  KeptSettings kept_;
  ProgramServices services_;
  std::unique_ptr<CNotationApp> app_ = std::make_unique<CNotationApp>();
};

TEST_F(DrumCommands, AFreshProfileGetsTheDefaultKitAndDrumSet) {
  ScratchDir dir;
  const QByteArray saved = qgetenv("ORVANTA_PROFILE");
  // The profile is closed before each change of the variable, so that an open profile is not
  // carried over to the other file.
  CloseProfile();
  qputenv("ORVANTA_PROFILE", dir.file("fresh.ini").toLocal8Bit());
  // Zeroed first, so that the values found afterwards must come from LoadSettings and not from an
  // earlier test.
  theDrumKitSettings.bytes[0] = theDrumKitSettings.bytes[1] = 0;
  theDrumSetSettings.bytes[0] = 0;
  LoadSettings();
  CloseProfile();
  qputenv("ORVANTA_PROFILE", saved);
  // The kit record holds a 16-bit little-endian key code for each note at twice the note number:
  // note 35 is at byte 70 and note 81 at byte 162.
  EXPECT_EQ(GetLE16(theDrumKitSettings.bytes, 2 * 35), 'Z');
  EXPECT_EQ(GetLE16(theDrumKitSettings.bytes, 2 * 81), 'K');
  uint8_t defaults[kDrumSetPositions];
  DrumSetDefault(defaults);
  EXPECT_TRUE(std::equal(defaults, defaults + kDrumSetPositions, theDrumSetSettings.bytes));
  // A percussion staff's positions 0-24 play the default keys.
  AccidentalMemory memory{};
  // Staff position p is passed as 120 + p, so the 25 positions run from 120 to 144, and each must
  // sound the key stored for it in the drum set.
  for (int p = 0; p < kDrumSetPositions; ++p)
    EXPECT_EQ(ComputeNotePitch(120 + p, kPercussionClef, 0, 0, memory), defaults[p]) << p;
}

TEST_F(DrumCommands, TheDrumCommandsShowTheirDialogs) {
  // An empty path makes a new score instead of reading a file.
  auto* score = qobject_cast<CEMFDoc*>(app_->GetDocTemplate(1)->OpenDocumentFile(QString()));
  ASSERT_NE(score, nullptr);
  View* scoreView = score->FirstView();
  ASSERT_NE(scoreView, nullptr);
  EXPECT_TRUE(Shows<CAutomaticDrumTrackDlg>(*scoreView, 33174));
  EXPECT_TRUE(Shows<CDrumSetDlg>(*scoreView, 32789));
  EXPECT_TRUE(Shows<CDrumKitDefinitionDlg>(*scoreView, 22475));
  // The Drum Set's OK stores the 25 bytes.
  PushModalScript([](QDialog& d) {
    // The cast relies on command 32789 showing this dialog, which the check above has established.
    // The default button fills in the default keys, and accepting the dialog stores them.
    static_cast<CDrumSetDlg&>(d).findChild<QPushButton*>(QString::number(CDrumSetDlg::kDefaultId))->click();
    d.accept();
  });
  // The script is only queued so far, so this zero is in place before the dialog opens. The
  // comparison below can then succeed only if OK wrote the record.
  theDrumSetSettings.bytes[3] = 0;
  DispatchCommand(*scoreView, 32789);
  uint8_t defaults[kDrumSetPositions];
  DrumSetDefault(defaults);
  EXPECT_TRUE(std::equal(defaults, defaults + kDrumSetPositions, theDrumSetSettings.bytes));
  // A MIDI document is the only document open.
  app_->Docs().CloseAllDocuments();
  Document* midi = app_->OpenDocumentFile(QStringLiteral(ORVANTA_SOURCE_DIR "/playback/links/tests/data/drum_source.mid"));
  ASSERT_NE(midi, nullptr);
  ASSERT_NE(midi->FirstView(), nullptr);
  EXPECT_TRUE(Shows<CDrumStyleDefinitionDlg>(*midi->FirstView(), 22466));
  EXPECT_TRUE(Shows<CDrumKitDefinitionDlg>(*midi->FirstView(), 22475));
}

// The drum seams that InstallServices makes real answer as the program's objects.
TEST_F(DrumCommands, TheDrumSeamsAnswerAsTheProgramsObjects) {
  // Starts from zeros, so a right key can come only from the builder.
  DrumKitSettings kit{};
  SettingsDefaults().BuildDefaultDrumKit(kit);
  EXPECT_EQ(GetLE16(kit.bytes, 2 * 35), 'Z');
  DrumSetSettings set{};
  SettingsDefaults().BuildDefaultDrumSet(set);
  EXPECT_EQ(set.bytes[0], 36);
  EXPECT_EQ(set.bytes[24], 81);
  // Each row pairs a check of the dialog's class with the call that should show it. The script
  // always rejects, hence the false results expected from the two score dialogs.
  const struct {
    const char* name;
    std::function<bool(QDialog&)> isIt;
    std::function<void()> run;
  } dialogs[] = {
      {"Drum Set", [](QDialog& d) { return dynamic_cast<CDrumSetDlg*>(&d) != nullptr; },
       [&] { EXPECT_FALSE(ScoreDialogs().RunDrumSetDialog(set.bytes)); }},
      {"Automatic Drum Track", [](QDialog& d) { return dynamic_cast<CAutomaticDrumTrackDlg*>(&d) != nullptr; },
       [] {
         CDrumPattern pattern;
         EXPECT_FALSE(ScoreDialogs().RunAutomaticDrumTrack(pattern));
       }},
      {"Virtual Drum Kit Definition", [](QDialog& d) { return dynamic_cast<CDrumKitDefinitionDlg*>(&d) != nullptr; },
       [] {
         MidiDocBase doc;
         TransportShell().EditDrumKit(doc);
       }},
  };
  for (const auto& c : dialogs) {
    SCOPED_TRACE(c.name);
    bool shown = false;
    PushModalScript([&](QDialog& d) {
      shown = c.isIt(d);
      d.reject();
    });
    c.run();
    EXPECT_TRUE(shown);
    ClearModalScripts();
  }
  MidiDocBase doc;
  // The current document is kept as a pointer to this local object, so it is reset to null before
  // the object goes out of scope.
  SetCurrentMidDoc(&doc);
  EXPECT_FALSE(ProgramCurrentMidiDoc().DrumKitActive());
  // Switching on the document's own kit must show through both the program's service and the
  // engine host, as both answer for the current document.
  doc.drumKit().Enable(false, 1);
  EXPECT_TRUE(ProgramCurrentMidiDoc().DrumKitActive());
  EXPECT_TRUE(TheMidiEngineHost().DrumKitActive());
  SetCurrentMidDoc(nullptr);
}

TEST_F(DrumCommands, AKitKeyPlaysThroughTheKeyFilter) {
  CaptureMidiDevices devices{1, 0};
  // Sent messages are captured here instead of reaching a real device, and the earlier device
  // object comes back when the scope ends.
  ScopedService<MidiDevices> scopedDevices{SetMidiDevices, &devices};
  // With a manual clock, timers do not run on real time during the test.
  timer_library::UseManualClock(true);
  InitializeDll();
  // Must come before the key map is rebuilt below: the map is made from these settings, and the
  // default kit puts note 35 on Z.
  ResetDrumKitSettings(theDrumKitSettings);
  {
    MidiDocBase doc;
    SetCurrentMidDoc(&doc);
    doc.drumKit().RebuildKeyMap();
    doc.drumKit().Enable(false, 1);
    ASSERT_TRUE(ProgramCurrentMidiDoc().DrumKitActive());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, "z");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Z, Qt::NoModifier, "z");
    // True means that the filter took the key, so it goes no further as ordinary input. The
    // release must be taken as well, since it ends the note.
    EXPECT_TRUE(FilterKeyMessage(&press));
    EXPECT_TRUE(FilterKeyMessage(&release));
    std::vector<uint32_t> sent;
    for (const auto& s : devices.TakeSent()) sent.push_back(s.message);
    // The status is the lowest byte. 0x552399 is 0x99, note on for channel 10, then 0x23 = 35 and
    // 0x55 = 85; 0x2389 is 0x89, note off for the same channel and note, with velocity 0.
    EXPECT_EQ(sent, (std::vector<uint32_t>{0x552399, 0x2389})) << "note 35 on channel 10, velocity 85";
    // The engine host answers for the same kit; a take's end switches it off.
    TheMidiEngineHost().StopDrumKit();
    EXPECT_FALSE(doc.drumKit().IsOn());
    // Cleared while the document still exists; the inner block then destroys it before the engine
    // is shut down.
    SetCurrentMidDoc(nullptr);
  }
  // Pairs with InitializeDll above, and comes before the clock returns to real time.
  BeforeFreeDll();
  timer_library::UseManualClock(false);
}

}  // namespace
