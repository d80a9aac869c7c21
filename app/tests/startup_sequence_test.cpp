/*
 * Runs the application object's start and exit inside the test process, with fakes in place of its
 * services, and compares the calls they receive. The fakes append to one global list, which
 * StartAndExit cuts into a start part and an exit part, while dialogs are read from the modal log.
 * A FreshProfile must be made before the application object, since it points the program at a new
 * profile file through an environment variable. Most tests then store a run count of 5, which
 * keeps the greeting of a first start out of the way.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QSettings>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/notation_app.h"
#include "settings/settings_records.h"
#include "app/startup_services.h"
#include "platform/ui/sound_player.h"
#include "platform/docview/doc_template.h"
#include "platform/docview/document.h"
#include "platform/docview/main_frame_base.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/docview/view.h"
#include "platform/profile.h"
#include "platform/testing/scoped_service.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/key_state.h"
#include "platform/ui/modal.h"

namespace {

// One list for all fakes, so that calls to different services keep their order relative to each
// other. It outlives a test, so whoever starts the application clears it first.
std::vector<std::string> g_steps;
void Step(std::string name) { g_steps.push_back(std::move(name)); }

// The comma expressions log the call first and then give the preset answer. With loads set to
// false the start ends after this first step.
struct FakeTimer : TimerLibraryService {
  bool loads = true;
  int inputDevices = 1;
  bool LoadTimerEngine() override { return Step("LoadTimerEngine"), loads; }
  void UnloadTimerEngine() override { Step("UnloadTimerEngine"); }
  int MidiInputDeviceCount() override { return Step("MidiInputDeviceCount"), inputDevices; }
  void OpenMidiInputs(uint32_t mask) override { Step("OpenMidiInputs " + std::to_string(mask)); }
  void CloseMidiInputs() override { Step("CloseMidiInputs"); }
  void MidiMessage(uint32_t message, uint32_t parameter) override {
    // Both values are logged in decimal, so expected strings must spell them that way.
    Step("MidiMessage " + std::to_string(message) + " " + std::to_string(parameter));
  }
};

// std::to_string turns a bool into 0 or 1, which is why the expected steps read "Lock 1" or "Swing
// 0".
struct FakePlayback : PlaybackOptionsService {
  void SetLockToTimeSignature(bool on) override { Step("Lock " + std::to_string(on)); }
  void SetGraceNotePlayback(bool on) override { Step("Grace " + std::to_string(on)); }
  void SetSwingPlayback(bool on) override { Step("Swing " + std::to_string(on)); }
  void SetTrillDirection(bool on) override { Step("Trill " + std::to_string(on)); }
  void SetScoreMidiOption(bool on) override { Step("ScoreMidi " + std::to_string(on)); }
};

struct FakeLibraries : ScoreLibrariesService {
  void LoadCustomInstrumentNames(const QString&) override { Step("LoadCustomInstrumentNames"); }
  void CreateTextStyleList() override { Step("CreateTextStyleList"); }
  void DestroyTextStyleList() override { Step("DestroyTextStyleList"); }
};

struct FakeScanner : ScannerDetectionService {
  bool TwainDriversPresent() override { return Step("TwainDriversPresent"), true; }
};

// autoSave decides whether the user is asked about a backup, recovered is the path handed back for
// opening, and staleFiles is the count that may lead to a report.
struct FakeRecovery : CrashRecoveryService {
  bool autoSave = false;
  QString recovered;
  int staleFiles = 0;
  bool AutoSaveFileExists(const QString&) override { return Step("AutoSaveFileExists"), autoSave; }
  QString RecoverAutoSaveFile() override { return Step("RecoverAutoSaveFile"), recovered; }
  void DeleteAutoSaveFile() override { Step("DeleteAutoSaveFile"); }
  int DeleteStaleUndoFiles() override { return Step("DeleteStaleUndoFiles"), staleFiles; }
  void WriteAutoSaveBackups() override { Step("WriteAutoSaveBackups"); }
};

class OpenedDoc : public Document {
 public:
  bool OnOpenDocument(const QString& path) override {
    // Only the file name is logged, because the scratch folder differs from run to run. A missing
    // file leaves no such step: the start does not get as far as this call for it.
    Step("open " + QFileInfo(path).fileName().toStdString());
    return Document::OnOpenDocument(path);
  }
};

struct FakeWindows : ShellWindowsService {
  void RegisterDocTemplates(CNotationApp& app) override {
    Step("RegisterDocTemplates");
    // One template of a logging document with a plain frame and view is enough for the command
    // line to open files.
    app.AddDocTemplate(std::make_unique<DocTemplate>(
        0, [] { return new OpenedDoc; }, [] { return new MdiChildFrame; }, [] { return new View; }));
  }
  MainFrameBase* CreateMainFrame() override {
    Step("CreateMainFrame");
    // The main window itself is the real one from the base class; StartAndExit deletes it before
    // the exit.
    return ShellWindowsService::CreateMainFrame();
  }
};

struct StartupMidiDoc : CurrentMidiDocService {
  bool SuspendMidiPlayback() override { return Step("SuspendMidiPlayback"), true; }
  void ResumeMidiPlayback() override { Step("ResumeMidiPlayback"); }
};

// These two stand in for the keyboard as modifier sources, so the reset test does not depend on
// keys really held.
Qt::KeyboardModifiers ShiftCtrl() { return Qt::ShiftModifier | Qt::ControlModifier; }
Qt::KeyboardModifiers NoKeys() { return {}; }

// The fakes of every subsystem the start-up reaches, for the application object of one test; the
// playback options installed in their seam.
struct Fakes {
  FakeTimer timer;
  FakePlayback playback;
  FakeLibraries libraries;
  FakeScanner scanner;
  FakeRecovery recovery;
  FakeWindows windows;
  StartupMidiDoc midi;
  SoundPlayer sounds;  // no device
  // Declared after playback, so it is destroyed before the fake whose address it holds.
  ScopedService<PlaybackOptionsService> installed{SetPlaybackOptionsService, &playback};
  // The result points into this object, so a Fakes must outlive the application object built from
  // it. The pointers are matched by position.
  StartupServices Services() { return {&timer, &libraries, &scanner, &recovery, &windows, &midi, &sounds}; }
};

struct StartResult {
  bool started = false;
  std::vector<std::string> start, exit;  // seam calls of InitInstance and of ExitInstance
  QStringList boxes;                      // dialogs run, in order
  uint32_t appModeBits = 0;
};

// One start and exit of the application object on the test's profile.
StartResult StartAndExit(Fakes& fakes, const QStringList& arguments = {}) {
  StartResult run;
  // Steps and dialogs of an earlier case would otherwise be counted as part of this one.
  g_steps.clear();
  ClearModalLog();
  {
    CNotationApp app(arguments, fakes.Services());
    run.started = app.InitInstance();
    run.appModeBits = app.AppModeBits;
    // The exchange takes the start steps and leaves the list empty, so everything from here on,
    // closing documents and deleting the window included, counts as exit.
    run.start = std::exchange(g_steps, {});
    app.Docs().CloseAllDocuments();
    delete app.MainWindow();
    app.ExitInstance(0);
    run.exit = std::exchange(g_steps, {});
  }
  // Read after the application object is gone, so a box shown during the exit or destruction is
  // listed as well.
  run.boxes = ModalLog();
  // A script that no dialog used up would answer a dialog of the next case.
  ClearModalScripts();
  return run;
}

// A fresh profile file for each case.
struct FreshProfile {
  ScratchDir dir;
  QByteArray saved = qgetenv("ORVANTA_PROFILE");
  FreshProfile() {
    // The profile is closed before the variable changes, so that the next access opens the new
    // path rather than going on with the old file.
    CloseProfile();
    qputenv("ORVANTA_PROFILE", dir.file("profile.ini").toLocal8Bit());
  }
  ~FreshProfile() {
    CloseProfile();
    qputenv("ORVANTA_PROFILE", saved);
  }
  // Prepares a profile that looks like the one left by an earlier run. The version has to be
  // stored with the record, because a profile of an older version is reset and the count would be
  // lost. The final close makes the application read the file anew.
  void StoreRunCount(int count) {
    ApplicationSettings record{};
    record.flags = kAppShowConfirmations;
    record.runCount = static_cast<uint16_t>(count);
    WriteSettingBinary(setting::kApplication, &record, sizeof record);
    WriteSettingInt(setting::kIniVersion, kProfileVersion);
    CloseProfile();
  }
  // Reads the file through a separate QSettings, so the tests see what was written to disk and not
  // the program's own state.
  QSettings Written() const { return QSettings(dir.file("profile.ini"), QSettings::IniFormat); }
};

// Matches part of a line, unlike QStringList::contains, which compares whole entries.
bool Contains(const QStringList& boxes, const QString& text) {
  for (const QString& line : boxes)
    if (line.contains(text)) return true;
  return false;
}

const QString kAboutTitle = "About Orvanta 3.4 Vellora Edition";

}  // namespace

TEST(StartupSequence, TheStepsRunInTheirOrderAndTheExitUndoesThemInItsOwn) {
  FreshProfile profile;
  Fakes fakes;
  const StartResult run = StartAndExit(fakes);
  ASSERT_TRUE(run.started);
  const std::vector<std::string> start = {
      // The playback options of the default settings.
      "LoadTimerEngine", "Lock 1", "Grace 0", "Swing 0", "Trill 1", "ScoreMidi 1",
      "LoadCustomInstrumentNames", "CreateTextStyleList", "RegisterDocTemplates", "CreateMainFrame",
      "TwainDriversPresent", "AutoSaveFileExists", "DeleteStaleUndoFiles", "MidiInputDeviceCount",
      "OpenMidiInputs 1",
      // The About box of the first start, without a sound device: pause, silence, try again.
      "SuspendMidiPlayback", "MidiMessage 2566914048 0", "ResumeMidiPlayback"};
  EXPECT_EQ(run.start, start);
  EXPECT_EQ(run.appModeBits, 0x1000u) << "scanner drivers found";
  // The exit follows the order in which the three were set up, timer library first, and not the
  // reverse.
  EXPECT_EQ(run.exit, (std::vector<std::string>{"UnloadTimerEngine", "DestroyTextStyleList", "CloseMidiInputs"}));
  EXPECT_EQ(run.boxes, QStringList{kAboutTitle}) << "only the About box of the first start";
  // A fresh profile counts from 0, so its first start leaves 1.
  EXPECT_EQ(theApplicationSettings.runCount, 1);
  EXPECT_EQ(profile.Written().value("Settings/INIVersion").toInt(), 93);
}

TEST(StartupSequence, AMissingTimerLibraryEndsTheStartButTheExitStillWritesTheProfile) {
  FreshProfile profile;
  Fakes fakes;
  fakes.timer.loads = false;
  const StartResult run = StartAndExit(fakes);
  EXPECT_FALSE(run.started);
  EXPECT_EQ(run.start, std::vector<std::string>{"LoadTimerEngine"});
  EXPECT_TRUE(run.exit.empty()) << "nothing that never started is touched";
  EXPECT_TRUE(run.boxes.isEmpty());
  // The exit writes the profile even though the start stopped at its first step.
  const QSettings written = profile.Written();
  EXPECT_EQ(written.value("Settings/INIVersion").toInt(), 93);
  EXPECT_EQ(written.value("Settings/Application").toByteArray().size(), 28) << "with the run time";
}

TEST(StartupSequence, CrashRecoveryAsksBeforeTheCommandLineAndARetrievedJobWins) {
  ScratchDir files;
  for (const char* name : {"job.enf", "one.enf", "two.enf"}) {
    QFile file(files.file(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("ENF ");  // a score's magic: opening checks it before closing anything
  }
  const QStringList arguments = {files.file("one.enf"), files.file("two.enf")};
  // With a backup present the answer decides: 6 retrieves the job and the command line files are
  // then not opened, 7 deletes the backup and both files open as usual. Without a backup there is
  // no question.
  const struct {
    const char* name;
    bool autoSave;
    int answer;  // button of the question, 0: none asked
    std::vector<std::string> steps;
  } cases[] = {
      {"no backup", false, 0, {"open one.enf", "open two.enf"}},
      {"retrieved", true, 6, {"RecoverAutoSaveFile", "open job.enf"}},
      {"refused", true, 7, {"DeleteAutoSaveFile", "open one.enf", "open two.enf"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshProfile profile;
    profile.StoreRunCount(5);
    Fakes fakes;
    fakes.recovery.autoSave = c.autoSave;
    // Set in every case, so job.enf appearing among the steps depends on the answer alone.
    fakes.recovery.recovered = files.file("job.enf");
    // Queued before the start because the question comes up inside InitInstance. The script ends
    // the dialog with the chosen button as its result.
    if (c.answer) PushModalScript([answer = c.answer](QDialog& d) { d.done(answer); });
    const StartResult run = StartAndExit(fakes, arguments);
    ASSERT_TRUE(run.started);
    std::vector<std::string> seen;
    // Steps unrelated to recovery and opening are dropped; the full order has its own test.
    for (const std::string& step : run.start)
      if (step.starts_with("open") || step == "RecoverAutoSaveFile" || step == "DeleteAutoSaveFile")
        seen.push_back(step);
    EXPECT_EQ(seen, c.steps);
    EXPECT_EQ(Contains(run.boxes, "ended abnormally"), c.autoSave);
  }
}

// Logs what it was asked to print and returns works. The unnamed third argument is left out of the
// log: "/pt" with Office, drv and lp0 gives "on 'Office' at 'lp0'".
struct FakePrinter : CommandLinePrintService {
  bool works = false;
  bool PrintDocument(Document* doc, const QString& printer, const QString&, const QString& port) override {
    Step("print " + QFileInfo(doc->GetPathName()).fileName().toStdString() + " on '" + printer.toStdString() +
         "' at '" + port.toStdString() + "'");
    return works;
  }
};

TEST(StartupSequence, TheCommandLineOpensOrPrintsItsFilesAndAPrintJobEndsTheStart) {
  ScratchDir files;
  for (const char* name : {"one.enf", "two.enf"}) {
    QFile file(files.file(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("ENF ");  // a score's magic: opening checks it before closing anything
  }
  const QString one = files.file("one.enf"), two = files.file("two.enf"), missing = files.file("none.enf");
  // A print switch ends the start with false whether the printer works, the file is missing or no
  // file is named. With several files each one is opened and printed before the next is opened. A
  // missing file without a print switch leaves the program running, and unknown switches are not
  // taken for files.
  const struct {
    const char* name;
    QStringList arguments;
    bool printerWorks;
    bool started;
    std::vector<std::string> steps;
  } cases[] = {
      {"open two", {one, two}, true, true, {"open one.enf", "open two.enf"}},
      {"open a missing file: the program stays", {one, missing}, true, true, {"open one.enf"}},
      {"print", {"/p", one, two}, true, false,
       {"open one.enf", "print one.enf on '' at ''", "open two.enf", "print two.enf on '' at ''"}},
      {"print to, printer absent", {"/pt", one, "Office", "drv", "lp0"}, false, false,
       {"open one.enf", "print one.enf on 'Office' at 'lp0'"}},
      {"print a missing file", {"/p", missing}, true, false, {}},
      {"print nothing", {"/p"}, true, false, {}},
      {"switches only", {"/dde", "-unknown"}, true, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshProfile profile;
    profile.StoreRunCount(5);
    Fakes fakes;
    FakePrinter printer;
    printer.works = c.printerWorks;
    // Installed after printer is declared, so it goes out of scope before the fake does.
    ScopedService<CommandLinePrintService> installed(SetCommandLinePrintService, &printer);
    const StartResult run = StartAndExit(fakes, c.arguments);
    EXPECT_EQ(run.started, c.started);
    std::vector<std::string> seen;
    for (const std::string& step : run.start)
      if (step.starts_with("open") || step.starts_with("print")) seen.push_back(step);
    EXPECT_EQ(seen, c.steps);
  }
}

// The program's windows, the MDI children among them, carry its icon rather than the toolkit's.
TEST(StartupSequence, TheWindowsCarryTheProgramsIcon) {
  FreshProfile profile;
  profile.StoreRunCount(5);
  Fakes fakes;
  // The icon belongs to the whole test process. It is saved for restoring and then emptied, so
  // that a match below can only come from the start.
  const QIcon saved = QApplication::windowIcon();
  QApplication::setWindowIcon(QIcon());
  EXPECT_TRUE(StartAndExit(fakes).started);
  // QIcon has no comparison of its own, so both icons are rendered at one size and in one pixel
  // format and compared as images.
  const QImage shown = QApplication::windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
  const QImage icon = QIcon(QStringLiteral(":/resources/images/icon_128.png"))
                          .pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
  // Without this check a missing resource could pass, since two null images compare equal.
  EXPECT_FALSE(icon.isNull());
  EXPECT_EQ(shown, icon);
  QApplication::setWindowIcon(saved);
}

TEST(StartupSequence, MoreThanSixteenStaleUndoFilesAreReported) {
  // The two sides of the limit: 16 files are removed in silence, 17 bring the message.
  for (const int stale : {16, 17}) {
    SCOPED_TRACE(stale);
    FreshProfile profile;
    profile.StoreRunCount(5);
    Fakes fakes;
    fakes.recovery.staleFiles = stale;
    const StartResult run = StartAndExit(fakes);
    EXPECT_EQ(Contains(run.boxes, "Previous session Undo Files has been detected and removed"), stale > 16);
  }
}

TEST(StartupSequence, WithoutMidiInputsTheOutputMaskIsCleared) {
  FreshProfile profile;
  profile.StoreRunCount(5);
  Fakes fakes;
  fakes.timer.inputDevices = 0;
  theApplicationSettings.midiOutputMask = 0xFF;
  const StartResult run = StartAndExit(fakes);
  EXPECT_EQ(std::count(run.start.begin(), run.start.end(), "OpenMidiInputs 0"), 0);
  EXPECT_EQ(theApplicationSettings.midiOutputMask, 0u);
  // The exit closes the inputs only if the start opened them.
  EXPECT_EQ(std::count(run.exit.begin(), run.exit.end(), "CloseMidiInputs"), 0);
}

TEST(StartupSequence, ShiftAndCtrlAtStartResetTheProfile) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held);
    FreshProfile profile;
    profile.StoreRunCount(5);
    Fakes fakes;
    // The source is shared by the whole process, so it is put back right after the run and before
    // the checks.
    const ModifierSource previous = SetModifierSource(held ? ShiftCtrl : NoKeys);
    const StartResult run = StartAndExit(fakes);
    SetModifierSource(previous);
    // Held keys discard the stored 5 and the count goes from 0 to 1; otherwise it goes from 5 to
    // 6.
    EXPECT_EQ(theApplicationSettings.runCount, held ? 1 : 6);
    EXPECT_EQ(run.boxes.contains(kAboutTitle), held) << "a reset counter greets again";
  }
}

TEST(StartupSequence, TheRunCounterGreetsTheFirstAndEveryThousandthStart) {
  // The count is raised first and judged afterwards: a stored 999 becomes 1000 and brings the
  // congratulation followed by the About box, while a stored 1000 becomes 1001 and shows nothing.
  const struct {
    int stored, after;
    QStringList boxes;
  } cases[] = {
      {0, 1, {kAboutTitle}},
      {999, 1000, {"Orvanta 3.4 Vellora Edition: 1000!\nCongratulations!", kAboutTitle}},
      {1000, 1001, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    FreshProfile profile;
    profile.StoreRunCount(c.stored);
    Fakes fakes;
    const StartResult run = StartAndExit(fakes);
    EXPECT_EQ(theApplicationSettings.runCount, c.after);
    EXPECT_EQ(run.boxes, c.boxes);
  }
}

TEST(StartupSequence, AnEscapedExceptionUnloadsOnceSavesBackupsAndTheProgramRunsOn) {
  FreshProfile profile;
  profile.StoreRunCount(5);
  Fakes fakes;
  g_steps.clear();
  // StartAndExit is not used here because the test has to act between the start and the exit.
  CNotationApp app({}, fakes.Services());
  ASSERT_TRUE(app.InitInstance());
  g_steps.clear();
  ClearModalLog();
  // An exception counts as handled: Guard returns true instead of letting it out, and the program
  // goes on. The shutdown steps come first and the backups last.
  EXPECT_TRUE(CNotationApp::Guard([]() -> bool { throw std::runtime_error("handler failed"); }));
  EXPECT_EQ(g_steps, (std::vector<std::string>{"UnloadTimerEngine", "DestroyTextStyleList", "CloseMidiInputs",
                                              "WriteAutoSaveBackups"}));
  ASSERT_EQ(ModalLog().size(), 1);
  EXPECT_TRUE(ModalLog().front().contains("A critical error has occurred."));
  g_steps.clear();
  // The timer library is already unloaded here, so the message must not reach the fake; the empty
  // list at the end proves it.
  app.SendMidiMessage(0x90, 0);
  EXPECT_FALSE(app.TimerLibraryLoaded());
  // Without an exception Guard passes on the function's own result.
  EXPECT_FALSE(CNotationApp::Guard([] { return false; }));
  delete app.MainWindow();
  app.ExitInstance(0);
  EXPECT_TRUE(g_steps.empty()) << "nothing is unloaded twice, no call reaches the unloaded library";
}
