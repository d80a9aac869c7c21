/*
 * Drives the application's menu and help commands against a fixture window and checks what they
 * leave behind: settings flags, MIDI state, open documents, message texts and the addresses handed
 * to the desktop. AppCommandsTest swaps the program folder for a scratch folder and blanks the
 * address settings, so a test chooses which files and addresses exist. A command that opens a
 * modal dialog blocks until the dialog ends, so the answer is queued with PushModalScript
 * beforehand, and messages are read back from ModalLog afterwards. FakeDesktop takes over the URL
 * handlers where a test needs to see what would be opened.
 */
#include "app/application_commands.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>

#include "app/help_commands.h"
#include "app/tests/program_window_fixture.h"
#include "midi/engine/midi_recorder.h"
#include "midi_views/widgets/midi_in_monitor_dlg.h"
#include "platform/midi_devices.h"
#include "platform/testing/scoped_service.h"
#include "platform/ui/key_state.h"
#include "platform/ui/modal.h"
#include "settings/settings_records.h"
#include "shell/message_box.h"
#include "app/about_dialogs.h"
#include "platform/profile.h"

namespace {

// The desktop as the program reaches it: every address handed over is kept.
class FakeDesktop : public QObject {
  Q_OBJECT

 public:
  FakeDesktop() {
    for (const char* scheme : {"file", "http", "https", "ftp", "javascript"})
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
  }
  // Without this the handlers would outlive the object, and the test that needs a desktop with no
  // takers would find them.
  ~FakeDesktop() override {
    for (const char* scheme : {"file", "http", "https", "ftp", "javascript"})
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  }
  QList<QUrl> opened;

 public slots:
  void Open(const QUrl& url) { opened << url; }
};

class AppCommandsTest : public ProgramWindowTest {
 protected:
  void SetUp() override {
    ProgramWindowTest::SetUp();
    savedFolder_ = ProgramFolder;
    ProgramFolder = program_.path();
    // Blank entries make the commands start with no address, whatever an earlier test wrote.
    for (const char* entry : {"OnlineHelpAddress", "ManualAddress", "UpdatesAddress", "DownloadsAddress"})
      ProfileWriteString(QStringLiteral("Settings"), QLatin1String(entry), QString());
    ClearModalScripts();
    ClearModalLog();
  }
  void TearDown() override {
    ClearModalScripts();
    // A help window left open by a test would be found by HelpWindowShown in the next one, so it
    // is closed and the pending events are run here.
    if (CHelpWindow* help = HelpWindowShown()) help->close();
    QApplication::processEvents();
    ProgramFolder = savedFolder_;
    SetCdWriterFolder(QString());
    ProgramWindowTest::TearDown();
  }
  // A command the application object handles, with or without a menu item.
  void Command(unsigned id) { EXPECT_TRUE(app_.OnCmdMsg(id, CommandTarget::Pass::Execute, nullptr)) << id; }
  // A window owned by a dialog is still among the top-level widgets, so this finds the help window
  // whichever owner it has; a closed one is not visible and gives null.
  static CHelpWindow* HelpWindowShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* help = qobject_cast<CHelpWindow*>(w); help && help->isVisible()) return help;
    return nullptr;
  }
  void Touch(const QString& name) {
    QFile file(program_.file(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
  }
  ScratchDir program_;
  QString savedFolder_;
};

TEST_F(AppCommandsTest, ResetWarningsSwitchesEveryWarningBackOnAndKeepsTheOtherFlags) {
  // Only these two are set at the start; the value expected below fails both if a warning stays
  // off and if another flag is touched.
  theApplicationSettings.flags = kAppMidiThru | kAppScoreMidiDefault;
  ASSERT_NO_FATAL_FAILURE(Run(32926));
  EXPECT_EQ(theApplicationSettings.flags, kAppWarningBits | kAppMidiThru | kAppScoreMidiDefault);
  EXPECT_EQ(kAppWarningBits, 0x047DF0B7u);
}

TEST_F(AppCommandsTest, ThruTogglesWithAnOpenInputAndShiftCtrlOpensTheMonitor) {
  CaptureMidiDevices devices(1, 2);
  ScopedService<MidiDevices> scoped(SetMidiDevices, &devices);
  SetMidiThru(false);
  theApplicationSettings.flags = 0;
  CmdUI closed(22452);
  OnUpdateMidiThru(closed);
  EXPECT_FALSE(closed.Enabled()) << "no input open";
  OpenMidiInputs(0x1);
  // The first run switches Thru on and the second off; each time the live state, the settings flag
  // and the menu's check mark have to agree.
  for (bool on : {true, false}) {
    ASSERT_NO_FATAL_FAILURE(Run(22452));
    EXPECT_EQ(IsMidiThruOn(), on);
    EXPECT_EQ((theApplicationSettings.flags & kAppMidiThru) != 0, on);
    CmdUI ui(22452);
    OnUpdateMidiThru(ui);
    EXPECT_TRUE(ui.Enabled());
    EXPECT_EQ(ui.Check(), on ? 1 : 0);
  }
  // Shift and Ctrl: the input monitor (dialog 188) and no toggle.
  ModifierSource previous = SetModifierSource([] { return Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier); });
  bool monitor = false;
  // Queued first because OnMidiThru does not return until the dialog ends; rejecting it here lets
  // the call finish.
  PushModalScript([&monitor](QDialog& dialog) {
    monitor = dynamic_cast<CMidiInMonitorDlg*>(&dialog) != nullptr;
    dialog.reject();
  });
  OnMidiThru();
  SetModifierSource(previous);
  EXPECT_TRUE(monitor);
  // The loop left Thru off, so still being off shows that the key combination did not toggle it.
  EXPECT_FALSE(IsMidiThruOn());
  EXPECT_EQ(theApplicationSettings.flags & kAppMidiThru, 0u);
  CloseMidiInputs();
}

// The CD writer's library in a folder of its own as "libZIVA.so".
class CdWriterTest : public AppCommandsTest {
 protected:
  // QFile::copy does not replace an existing file, so Install works once per test folder.
  void Install(const char* library) {
    EXPECT_TRUE(QFile::copy(QString::fromUtf8(library), writer_.file("libZIVA.so"))) << library;
    SetCdWriterFolder(writer_.path());
  }
  // Runs File/CD Writer asking for `score` as `midi`; the callback's answer.
  int WriteThroughLibrary(const QString& score, const QString& midi) {
    qputenv("ZIVA_TEST_SCORE", score.toUtf8());
    qputenv("ZIVA_TEST_MIDI", midi.toUtf8());
    // The library runs in this process and sets the variable after the callback returns. Removing
    // the old value first makes -1 mean that no callback answered, distinct from an answer of 0.
    qunsetenv("ZIVA_TEST_RESULT");
    Command(34103);
    return qEnvironmentVariableIsSet("ZIVA_TEST_RESULT") ? qEnvironmentVariableIntValue("ZIVA_TEST_RESULT") : -1;
  }
  // An independent reader judges the file: the script exits with 0 only if some track holds a
  // note_on message. The result is also false when Python cannot be started, mido is not installed
  // or the script takes more than 60 seconds.
  static bool MidoReads(const QString& path) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import mido, sys; f = mido.MidiFile(sys.argv[1]); "
                                                      "sys.exit(0 if f.tracks and any(m.type == 'note_on' for t in f.tracks for m in t) else 1)"),
                  path});
    return python.waitForFinished(60000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
  }
  ScratchDir writer_;
};

TEST_F(CdWriterTest, AMissingOrDamagedLibraryIsReportedAndNothingElseHappens) {
  // The folder is still empty, which gives the missing message; the same command after Install
  // finds a file it cannot use and gives the other one.
  SetCdWriterFolder(writer_.path());
  ASSERT_NO_FATAL_FAILURE(Run(34103));
  ASSERT_FALSE(ModalLog().isEmpty());
  EXPECT_TRUE(ModalLog().back().contains("libZIVA.so is missing.\nPlease install Orvanta CD writer.")) << ModalLog().back().toStdString();
  Install(ZIVA_TEST_BROKEN);
  ASSERT_NO_FATAL_FAILURE(Run(34103));
  EXPECT_TRUE(ModalLog().back().contains("libZIVA.so is corrupted.\nPlease reinstall Orvanta CD writer.")) << ModalLog().back().toStdString();
  EXPECT_EQ(app_.CountOpenDocuments(1), 1);
}

TEST_F(CdWriterTest, TheLibraryGetsAMidiFileAndAScoreTheUserHadOpenStaysOpen) {
  Install(ZIVA_TEST_WRITER);
  // A score that was not open is opened, written and closed again.
  ASSERT_TRUE(QFile::copy(dir_.file("song.enf"), dir_.file("other.enf")));
  EXPECT_EQ(WriteThroughLibrary(dir_.file("other.enf"), dir_.file("other.mid")), 1);
  EXPECT_TRUE(MidoReads(dir_.file("other.mid")));
  EXPECT_EQ(app_.CountOpenDocuments(1), 1) << "only the user's score is left";
  EXPECT_EQ(app_.AppModeBits & 0x400, 0u);
  // The user's own score, with changes: kept (No to reading it again), written and left open with
  // them; read again (Yes), written and left open.
  doc_->SetModifiedFlag(true);
  // The question arises while the library's callback is running, so the answer is queued before
  // the command. Button(1) is No here and Button(0) further down is Yes.
  PushModalScript([](QDialog& box) { static_cast<CMessageBoxDlg&>(box).Button(1)->click(); });
  EXPECT_EQ(WriteThroughLibrary(dir_.file("song.enf"), dir_.file("song.mid")), 1);
  EXPECT_TRUE(MidoReads(dir_.file("song.mid")));
  ASSERT_EQ(app_.CountOpenDocuments(1), 1);
  EXPECT_EQ(app_.GetDocTemplate(1)->Documents().front(), doc_);
  EXPECT_TRUE(doc_->IsModified());
  EXPECT_EQ(app_.AppModeBits & 0x400, 0u);
  PushModalScript([](QDialog& box) { static_cast<CMessageBoxDlg&>(box).Button(0)->click(); });
  EXPECT_EQ(WriteThroughLibrary(dir_.file("song.enf"), dir_.file("again.mid")), 1);
  // Zero left means both questions were really asked; an unused answer would still be queued.
  EXPECT_EQ(PendingModalScripts(), 0);
  ASSERT_EQ(app_.CountOpenDocuments(1), 1) << "the score read again stays open";
  // Reading again may replace the document object, so doc_ is fetched anew before it is used;
  // unmodified then means that the changes were dropped.
  doc_ = qobject_cast<CEMFDoc*>(app_.GetDocTemplate(1)->Documents().front());
  ASSERT_NE(doc_, nullptr);
  EXPECT_FALSE(doc_->IsModified());
  EXPECT_TRUE(QFile::exists(dir_.file("again.mid")));
  // A file that is no score: nothing written, the bit cleared all the same.
  EXPECT_EQ(WriteThroughLibrary(dir_.file("missing.enf"), dir_.file("missing.mid")), 0);
  // The answer of 0 above, not -1, shows that the library ran and its callback refused the score.
  EXPECT_FALSE(QFile::exists(dir_.file("missing.mid")));
  EXPECT_EQ(app_.AppModeBits & 0x400, 0u);
}

TEST(WebAddresses, OnlyHttpAndHttpsWithAHostOpen) {
  const struct {
    const char* address;
    bool opens;
  } cases[] = {{"https://orvanta.kestrune.example/manual.pdf", true}, {"http://kestrune.example", true},
               {"  https://kestrune.example/help  ", true},           {"HTTPS://kestrune.example", true},
               {"", false},                                           {"https://", false},
               {"ftp://kestrune.example/", false},                    {"file:///etc/passwd", false},
               {"javascript:alert(1)", false},                        {"/usr/bin/xterm", false},
               {"kestrune.example", false}};
  for (const auto& c : cases) EXPECT_EQ(IsWebAddress(QString::fromLatin1(c.address)), c.opens) << c.address;
}

TEST_F(AppCommandsTest, WebPagesOpenTheirSettingsAddressOnly) {
  FakeDesktop desktop;
  const struct {
    unsigned command;
    const char* entry;
  } pages[] = {{334, "ManualAddress"}, {336, "UpdatesAddress"}, {332, "DownloadsAddress"}};
  // Each command passes three stages: no address gives one message, a web address opens without a
  // message, and a file address opens nothing.
  for (const auto& page : pages) {
    ClearModalLog();
    ASSERT_NO_FATAL_FAILURE(Run(page.command));
    EXPECT_TRUE(desktop.opened.isEmpty()) << page.command << ": empty by default";
    // Nothing opened is said, never a silent click.
    ASSERT_EQ(ModalLog().size(), 1) << page.command;
    EXPECT_TRUE(ModalLog()[0].contains("cannot open its web page: no address is set")) << ModalLog()[0].toStdString();
    const QString address = QStringLiteral("https://kestrune.example/") + QLatin1String(page.entry);
    ProfileWriteString(QStringLiteral("Settings"), QLatin1String(page.entry), address);
    ASSERT_NO_FATAL_FAILURE(Run(page.command));
    ASSERT_EQ(desktop.opened.size(), 1) << page.command;
    EXPECT_EQ(desktop.opened.front(), QUrl(address));
    desktop.opened.clear();
    EXPECT_EQ(ModalLog().size(), 1) << "an opened page says nothing";
    // FakeDesktop handles the file scheme as well, so an attempt to open this would show up in
    // opened.
    ProfileWriteString(QStringLiteral("Settings"), QLatin1String(page.entry), QStringLiteral("file:///bin/sh"));
    ASSERT_NO_FATAL_FAILURE(Run(page.command));
    EXPECT_TRUE(desktop.opened.isEmpty()) << page.command << ": not a web address";
  }
}

TEST_F(AppCommandsTest, ManualAndHelpOpenTheFilesBesideTheProgramElseTheHelpWindow) {
  FakeDesktop desktop;
  // Nothing beside the program and no addresses: 330, 331 and the help finder show the help window.
  for (unsigned command : {330u, 331u, 0u}) {
    // 0 marks the help finder, which is reached through WinHelp instead of a command number.
    if (command) Command(command);
    else WinHelp(0, kHelpFinder);
    CHelpWindow* help = HelpWindowShown();
    ASSERT_NE(help, nullptr) << command;
    EXPECT_GE(help->Contents()->topLevelItemCount(), 9);
    EXPECT_EQ(help->Contents()->topLevelItem(0)->text(0), "Getting started");
    EXPECT_TRUE(help->Text()->toPlainText().contains("Orvanta turns printed music")) << command;
    help->close();
    QApplication::processEvents();
  }
  EXPECT_TRUE(desktop.opened.isEmpty());
  // The online help's address, when set, wins over the window.
  ProfileWriteString(QStringLiteral("Settings"), QStringLiteral("OnlineHelpAddress"), QStringLiteral("https://kestrune.example/help"));
  ASSERT_NO_FATAL_FAILURE(Run(331));
  EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl("https://kestrune.example/help")});
  EXPECT_EQ(HelpWindowShown(), nullptr);
  desktop.opened.clear();
  // The manual and the help file beside the program open through the desktop.
  Touch("Using Orvanta 3.pdf");
  Touch("OVHelp.chm");
  Command(330);
  Command(335);
  WinHelp(12, kHelpContext);
  // 330 and 335 both open the manual, hence the same PDF twice; the help context 12 does not show
  // in the URL, which is just the help file.
  EXPECT_EQ(desktop.opened, (QList<QUrl>{QUrl::fromLocalFile(program_.file("Using Orvanta 3.pdf")),
                                         QUrl::fromLocalFile(program_.file("Using Orvanta 3.pdf")),
                                         QUrl::fromLocalFile(program_.file("OVHelp.chm"))}));
  EXPECT_EQ(HelpWindowShown(), nullptr);
}

// Without a desktop that takes them (the offscreen platform has none): the web pages say no browser
// was found, the manual on the computer that no PDF viewer was, and the manual command falls back to
// the help window.
TEST_F(AppCommandsTest, WhatNothingOnTheDesktopOpensIsSaid) {
  ProfileWriteString(QStringLiteral("Settings"), QStringLiteral("UpdatesAddress"), QStringLiteral("https://kestrune.example/up"));
  ASSERT_NO_FATAL_FAILURE(Run(336));
  ASSERT_EQ(ModalLog().size(), 1);
  EXPECT_TRUE(ModalLog()[0].contains("Check for Updates cannot open its web page: no web browser was found"))
      << ModalLog()[0].toStdString();
  Touch("Using Orvanta 3.pdf");
  ClearModalLog();
  Command(335);
  ASSERT_EQ(ModalLog().size(), 1);
  EXPECT_TRUE(ModalLog()[0].contains("No PDF viewer was found to open the manual")) << ModalLog()[0].toStdString();
  EXPECT_TRUE(ModalLog()[0].contains("Using Orvanta 3.pdf"));
  Command(330);
  EXPECT_NE(HelpWindowShown(), nullptr);
}

TEST_F(AppCommandsTest, HelpOnHelpShowsTheAboutHelpDialogThenItsFileWhenPresent) {
  FakeDesktop desktop;
  // WinHelp shows the dialog both times; the desktop gets the file only in the second round, when
  // it exists.
  for (bool present : {false, true}) {
    if (present) Touch("viewhlp.chm");
    bool about = false;
    PushModalScript([&about](QDialog& dialog) {
      about = dynamic_cast<CAboutHelpDlg*>(&dialog) != nullptr;
      dialog.accept();
    });
    WinHelp(0, kHelpHelpOnHelp);
    EXPECT_TRUE(about) << present;
    EXPECT_EQ(desktop.opened.size(), present ? 1 : 0);
  }
  EXPECT_EQ(desktop.opened.back(), QUrl::fromLocalFile(program_.file("viewhlp.chm")));
  WinHelp(0, 2);  // another command does nothing
  EXPECT_EQ(desktop.opened.size(), 1);
  EXPECT_EQ(HelpWindowShown(), nullptr);
}

TEST_F(AppCommandsTest, ManualOnComputerAsksForTheFileAndRemembersIt) {
  FakeDesktop desktop;
  // An empty path, with no manual of the usual name in the folder, makes the command ask.
  theDirManual.clear();
  Touch("elsewhere.pdf");
  QString startFolder;
  PushModalScript([&](QDialog& dialog) {
    auto& files = static_cast<QFileDialog&>(dialog);
    startFolder = files.directory().absolutePath();
    // fileNameEdit is the name box of Qt's own file dialog. The bare name typed here is resolved
    // against the start folder, which gives the full path expected below.
    if (auto* edit = files.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(QStringLiteral("elsewhere.pdf"));
    dialog.accept();
  });
  ASSERT_NO_FATAL_FAILURE(Run(335));
  EXPECT_EQ(PendingModalScripts(), 0);
  EXPECT_EQ(startFolder, QDir(program_.path()).absolutePath());
  EXPECT_EQ(theDirManual, program_.file("elsewhere.pdf"));
  EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(program_.file("elsewhere.pdf"))});
  theDirManual.clear();
}

// F1 in a running modal dialog: the help window belongs to the dialog (so the dialog's modality
// leaves it usable), shows the dialog's section or the page naming its caption, and goes back to
// the main window, still open, when the dialog ends.
TEST_F(AppCommandsTest, F1InADialogShowsHelpOnItsTopicUsableWhileItRuns) {
  InstallHelpKey();
  // An ampersand and trailing dots in a caption do not hinder the search: &Score Header... finds
  // the section Score Header. Where page and section are empty, only the window's presence and
  // ownership are checked.
  const struct {
    const char* caption;
    const char* page;     // the page shown
    const char* section;  // the contents item chosen, or empty
  } cases[] = {{"Auto Save Options", "Dialogs", "Auto Save Options"},
               {"&Score Header...", "Dialogs", "Score Header"},
               {"Save as PDF", "Printing and PDF", "Save as PDF"},
               {"Nothing the manual names", "", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    QDialog dialog(frame_.get());
    dialog.setWindowTitle(QString::fromUtf8(c.caption));
    CHelpWindow* during = nullptr;
    QWidget* parentDuring = nullptr;
    QString pageTitle, chosen, selected;
    PushModalScript([&](QDialog& shown) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
      QApplication::sendEvent(&shown, &press);
      during = HelpWindowShown();
      if (during) {
        parentDuring = during->parentWidget();
        pageTitle = during->Text()->documentTitle();
        // A section item has its page as parent, a page item has none. For Auto Save Options the
        // chosen item is the section and its parent gives Dialogs as the page.
        if (QTreeWidgetItem* item = during->Contents()->currentItem()) {
          chosen = item->text(0);
          if (item->parent()) pageTitle = item->parent()->text(0);
          else pageTitle = item->text(0);
        }
        selected = during->Text()->textCursor().selectedText();
      }
      // Ends the dialog only after everything is read, because the help window changes its owner
      // when the dialog ends.
      shown.reject();
    });
    RunModal(dialog);
    ASSERT_NE(during, nullptr);
    EXPECT_EQ(parentDuring, &dialog);
    if (*c.page) EXPECT_EQ(pageTitle, QString::fromUtf8(c.page));
    if (*c.section) {
      EXPECT_EQ(chosen, QString::fromUtf8(c.section));
      EXPECT_EQ(selected, QString::fromUtf8(c.section));
    }
    CHelpWindow* after = HelpWindowShown();
    ASSERT_EQ(after, during) << "the help window stays open after the dialog";
    // Had the dialog remained its parent, the window would be deleted with it at the end of this
    // round.
    EXPECT_NE(after->parentWidget(), &dialog);
    after->close();
    QApplication::processEvents();
  }
}

}  // namespace

#include "application_commands_test.moc"
