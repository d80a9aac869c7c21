/*
 * Carries out the Help menu's commands and F1 in dialogs. The sources of help are files in the
 * program folder, web pages whose addresses are settings, and the built-in manual, Markdown pages
 * in the resources shown by CHelpWindow. Some commands fall back from one source to the next,
 * while others tell the user what is missing. F1 passes from an application-wide filter to
 * ShowDialogHelp, which searches the manual for the dialog's caption. There is one help window at
 * a time, shared by all callers and deleted when closed.
 */
#include "app/help_commands.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QKeyEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>

#include "app/about_dialogs.h"
#include "app/notation_app.h"
#include "platform/docview/main_frame_base.h"
#include "platform/resources.h"
#include "platform/ui/modal.h"
#include "settings/settings_records.h"
#include "shell/message_box.h"
#include "platform/win_types.h"

namespace {

// The SettingId values are read with GetSettingString, the plain numbers with LoadResString.
// kManualFile and kHelpOnHelpFile give file names within the program folder.
constexpr unsigned kManualFile = 1177;
constexpr unsigned kHelpOnHelpFile = 1179;
constexpr SettingId kOnlineHelpAddress = 1178;
constexpr SettingId kDownloadsAddress = 1180;
constexpr SettingId kManualAddress = 1188;
constexpr SettingId kUpdatesAddress = 63042;
constexpr unsigned kAppTitle = 57344;
constexpr unsigned kNoWebAddress = 24861, kNoBrowser = 24862, kNoPdfViewer = 24863;

// Hands a local file to the desktop under the wait cursor; false when nothing on the desktop takes it.
bool OpenFile(const QString& path) {
  // Override cursors stack up, so each one set needs its restore before the function returns.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  QGuiApplication::restoreOverrideCursor();
  return opened;
}

void Tell(const QString& text) { ShowMessageBoxCaption(kAppTitle, text, 0, MB_OK | MB_ICONINFORMATION, nullptr); }

// A web page of the Help menu: opened when its address is set and a browser takes it, else the
// user is told which of the two is missing. `command` names the menu item.
void OpenWebPageOrTell(SettingId id, const char* command) {
  const QString name = QString::fromLatin1(command);
  // The address is tested first, so that when OpenWebPage then fails, the cause can only be that
  // no browser took it.
  if (!IsWebAddress(GetSettingString(id).trimmed())) Tell(LoadResString(kNoWebAddress).arg(name));
  else if (!OpenWebPage(id)) Tell(LoadResString(kNoBrowser).arg(name));
}

// Joins without a separator, so the program folder's text has to end in one.
QString ProgramFile(const QString& name) { return CNotationApp::GetProgramFolder() + name; }

// An empty result means there is no manual there. The disk is asked on each call, so a file added
// while the program runs is found.
QString ManualBesideProgram() {
  const QString path = ProgramFile(LoadResString(kManualFile));
  return QFile::exists(path) ? path : QString();
}

// Turns null by itself when the window is deleted, whether by closing or along with its parent.
QPointer<CHelpWindow> g_helpWindow;

// Sits on the application object and so sees the events of every object; all but F1 within a
// dialog pass through. The help window is not a QDialog, so F1 in it is left alone.
class HelpKeyFilter final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* dialog = widget ? qobject_cast<QDialog*>(widget->window()) : nullptr;
    if (!dialog) return false;
    // Returning true afterwards ends the key here; passed on, an unhandled F1 would climb through
    // the parent widgets and come by this filter again.
    ShowDialogHelp(dialog);
    return true;
  }
};

}  // namespace

// Accepts http and https with a host. A bare host name fails for want of a scheme, and so do an
// ftp address and an empty setting.
bool IsWebAddress(const QString& address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

// False both for an unusable address and for a desktop that doesn't take it; callers that only
// want a fallback need not tell them apart.
bool OpenWebPage(SettingId id) {
  const QString address = GetSettingString(id).trimmed();
  if (!IsWebAddress(address)) return false;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  const bool opened = QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
  QGuiApplication::restoreOverrideCursor();
  return opened;
}

// Calls after the first do nothing, so F1 is not handled twice. A call before the application
// exists leaves `filter` null, and a later one can still install it.
void InstallHelpKey() {
  static HelpKeyFilter* filter = nullptr;
  if (filter || !QCoreApplication::instance()) return;
  filter = new HelpKeyFilter(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(filter);
}

// The dialog's topic: its caption without mnemonics, dots and the caption's own spaces.
static QString DialogTopic(const QWidget* dialog) {
  // "&Bracketing Options..." gives "Bracketing Options", the form in which a manual heading can
  // match.
  QString topic = dialog->windowTitle();
  topic.remove(QLatin1Char('&'));
  while (topic.endsWith(QLatin1Char('.')) || topic.endsWith(QLatin1Char(' '))) topic.chop(1);
  return topic.trimmed();
}

void ShowDialogHelp(QDialog* dialog) {
  const int templateId = dialog->property("templateId").toInt();
  // An installed help file takes precedence over the built-in manual.
  if (QFile::exists(ProgramFile(QLatin1String(kHelpFile)))) {
    WinHelp(kDialogHelpBase + static_cast<unsigned long>(templateId), kHelpContext);
    return;
  }
  // A window of the modal dialog's own stays usable while the dialog runs; when the dialog ends it
  // goes back to the main window, still open.
  CHelpWindow* help = ShowHelpWindow();
  // Skipped when the window already belongs to this dialog, so pressing F1 again doesn't connect a
  // second handler.
  if (help->parentWidget() != dialog) {
    help->setParent(dialog, Qt::Window);
    QPointer<CHelpWindow> kept(help);
    // The window must leave the dialog before the dialog is destroyed, or it would be deleted as
    // its child. The test of the parent covers nested dialogs: if F1 in an inner dialog has taken
    // the window over, the outer dialog's handler leaves it where it is.
    QObject::connect(dialog, &QDialog::finished, help, [kept, dialog] {
      if (!kept || kept->parentWidget() != dialog) return;
      // setParent hides a widget, so the visible state is noted first and restored after the move;
      // the show() below is needed for the same reason.
      const bool shown = kept->isVisible();
      kept->setParent(theApp ? theApp->MainWindow() : nullptr, Qt::Window);
      if (shown) kept->show();
    });
  }
  help->show();
  help->raise();
  help->activateWindow();
  help->ShowTopic(DialogTopic(dialog));
}

// The three topic commands act alike: the help file opens as a whole, or the built-in window
// appears when there is none. Unknown commands are ignored.
void WinHelp(unsigned long /*data*/, unsigned command) {
  switch (command) {
    case kHelpContext:
    case kHelpIndex:
    case kHelpFinder:
      if (QFile::exists(ProgramFile(QLatin1String(kHelpFile))))
        OpenFile(ProgramFile(QLatin1String(kHelpFile)));
      else
        ShowHelpWindow();
      return;
    case kHelpHelpOnHelp: {
      CAboutHelpDlg about(theApp ? theApp->MainWindow() : nullptr);
      // The file opens only after the user has closed the dialog.
      RunModal(about);
      const QString file = ProgramFile(LoadResString(kHelpOnHelpFile));
      if (QFile::exists(file)) OpenFile(file);
      return;
    }
    default:
      return;
  }
}

// Tries the manual beside the program, then the web page, then the built-in window. A file that no
// viewer takes also moves on to the web page.
void OnHelpManual() {
  const QString manual = ManualBesideProgram();
  if (!manual.isEmpty() && OpenFile(manual)) return;
  if (!OpenWebPage(kManualAddress)) ShowHelpWindow();
}

void OnHelpOnline() {
  if (!OpenWebPage(kOnlineHelpAddress)) ShowHelpWindow();
}

// Unlike OnHelpManual, this stays with files on the computer: without a manual beside the program
// it asks for one, and it reports a missing viewer instead of falling back.
void OnHelpManualOnComputer() {
  QString manual = ManualBesideProgram();
  if (manual.isEmpty()) {
    QFileDialog dialog(theApp ? theApp->MainWindow() : nullptr);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("PDF (*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, IsHeadless());
    if (!theDirManual.isEmpty()) {
      // theDirManual holds the full path of the file chosen last, so it is split into the folder
      // to show and the name to select.
      dialog.setDirectory(QFileInfo(theDirManual).absolutePath());
      dialog.selectFile(QFileInfo(theDirManual).fileName());
    } else {
      dialog.setDirectory(CNotationApp::GetProgramFolder());
    }
    if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    manual = dialog.selectedFiles().front();
    // Stored before the file is opened, so the choice is kept even when no viewer takes it; Cancel
    // leaves the earlier one.
    theDirManual = manual;
  }
  if (!OpenFile(manual)) Tell(LoadResString(kNoPdfViewer).arg(QDir::toNativeSeparators(manual)));
}

// Commands 330 and 334 both use the manual's web address: 330 tries the local file first and falls
// back silently, while 334 goes straight to the web and reports a failure.
std::vector<AppCommand> HelpCommands() {
  return {
      {330, OnHelpManual, {}},
      {334, [] { OpenWebPageOrTell(kManualAddress, "Orvanta Manual Online"); }, {}},
      {335, OnHelpManualOnComputer, {}},
      {331, OnHelpOnline, {}},
      {336, [] { OpenWebPageOrTell(kUpdatesAddress, "Check for Updates"); }, {}},
      {332, [] { OpenWebPageOrTell(kDownloadsAddress, "Download Utilities"); }, {}},
  };
}

// Pages come in the order of their file names, which is thus the order of the contents tree. The
// first "# " line gives the title, and a page without one keeps its file name; later "# " lines
// are ignored. "## Voices" adds the section "Voices", and it can't be mistaken for a title because
// its second character is not a blank.
std::vector<ManualPage> ManualPages() {
  QStringList files = QDir(QStringLiteral(":/manual")).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
  std::vector<ManualPage> pages;
  for (const QString& name : files) {
    QFile file(QStringLiteral(":/manual/") + name);
    if (!file.open(QIODevice::ReadOnly)) continue;
    ManualPage page{file.fileName(), name, {}};
    bool titled = false;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
      if (!titled && line.startsWith(QLatin1String("# "))) {
        page.title = line.mid(2).trimmed();
        titled = true;
      } else if (line.startsWith(QLatin1String("## "))) {
        page.sections << line.mid(3).trimmed();
      }
    }
    pages.push_back(page);
  }
  return pages;
}

CHelpWindow::CHelpWindow(QWidget* parent) : QWidget(parent, Qt::Window), pages_(ManualPages()) {
  setWindowTitle(QStringLiteral("Orvanta Help"));
  auto* layout = new QHBoxLayout(this);
  auto* splitter = new QSplitter(this);
  contents_ = new QTreeWidget(splitter);
  contents_->setHeaderHidden(true);
  text_ = new QTextBrowser(splitter);
  text_->setOpenExternalLinks(false);
  // With its own link handling off, the browser only reports clicks, and the anchorClicked handler
  // below decides where each one leads.
  text_->setOpenLinks(false);
  splitter->addWidget(contents_);
  splitter->addWidget(text_);
  splitter->setStretchFactor(1, 3);
  layout->addWidget(splitter);
  for (size_t i = 0; i < pages_.size(); ++i) {
    auto* item = new QTreeWidgetItem(contents_, {pages_[i].title});
    // Pages and sections alike carry the index of their page in pages_, so a click on either knows
    // what to load.
    item->setData(0, Qt::UserRole, static_cast<int>(i));
    for (const QString& section : pages_[i].sections) {
      auto* child = new QTreeWidgetItem(item, {section});
      child->setData(0, Qt::UserRole, static_cast<int>(i));
    }
  }
  contents_->expandAll();
  // A section passes its text along to be scrolled to; a page at the top level passes an empty
  // section and opens at its start.
  connect(contents_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    ShowPage(item->data(0, Qt::UserRole).toInt(), item->parent() ? item->text(0) : QString());
  });
  // Links between pages stay in the window; web links go to the browser.
  connect(text_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (IsWebAddress(url.toString())) {
      QDesktopServices::openUrl(url);
      return;
    }
    // Only file names are compared, so a link's folder and fragment don't count: "voices.md#rests"
    // opens voices.md from the top. A link that matches no page does nothing.
    for (size_t i = 0; i < pages_.size(); ++i)
      if (QFileInfo(pages_[i].path).fileName() == QFileInfo(url.path()).fileName()) ShowPage(static_cast<int>(i));
  });
  resize(900, 650);
  if (!pages_.empty()) ShowPage(0);
}

// An index outside pages_ is ignored. With a section, the selection in the contents is left to the
// caller.
void CHelpWindow::ShowPage(int index, const QString& section) {
  if (index < 0 || index >= static_cast<int>(pages_.size())) return;
  // The stored path starts with ":/", and "qrc" in front makes it a URL: ":/manual/a.md" becomes
  // "qrc:/manual/a.md".
  text_->setSource(QUrl(QStringLiteral("qrc") + pages_[index].path), QTextDocument::MarkdownResource);
  if (QTreeWidgetItem* item = contents_->topLevelItem(index); item && section.isEmpty()) contents_->setCurrentItem(item);
  if (section.isEmpty()) return;
  // Searches the rendered text from the start, ignoring case; when nothing is found the page stays
  // at its top.
  const QTextCursor found = text_->document()->find(section);
  if (found.isNull()) return;
  text_->setTextCursor(found);
  text_->ensureCursorVisible();
  // The section's heading at the top of the text, not at its foot.
  QScrollBar* bar = text_->verticalScrollBar();
  // cursorRect is measured from the visible top, so it is added to the scroll position: at 300
  // with the text 420 lower, the bar goes to 716 and leaves a margin of 4. The bar limits the
  // value near the page's end.
  bar->setValue(bar->value() + text_->cursorRect().top() - 4);
}

bool CHelpWindow::ShowTopic(const QString& topic) {
  if (topic.isEmpty()) return false;
  // A section of that name first, then the first page that names it.
  for (size_t i = 0; i < pages_.size(); ++i)
    for (const QString& section : pages_[i].sections)
      if (section.compare(topic, Qt::CaseInsensitive) == 0) {
        ShowPage(static_cast<int>(i), section);
        // Needed because ShowPage doesn't mark an entry when it is given a section.
        SelectSection(static_cast<int>(i), section);
        return true;
      }
  for (size_t i = 0; i < pages_.size(); ++i) {
    QFile file(pages_[i].path);
    // This looks in the Markdown source, while ShowPage searches the rendered text; a phrase
    // interrupted by markup in one may not be found in the other, and then the page just opens at
    // its top.
    if (!file.open(QIODevice::ReadOnly) || !QString::fromUtf8(file.readAll()).contains(topic, Qt::CaseInsensitive)) continue;
    ShowPage(static_cast<int>(i), topic);
    return true;
  }
  return false;
}

// Does nothing for a page that is not in the tree. Setting the current item doesn't raise
// itemClicked, so the page is not loaded a second time.
void CHelpWindow::SelectSection(int page, const QString& section) {
  QTreeWidgetItem* item = contents_->topLevelItem(page);
  for (int i = 0; item && i < item->childCount(); ++i)
    if (item->child(i)->text(0) == section) contents_->setCurrentItem(item->child(i));
}

// An open window is brought to the front with its page unchanged; a new one starts at the first
// page. Once closed, the window is deleted, so callers should not keep the plain pointer.
CHelpWindow* ShowHelpWindow() {
  if (!g_helpWindow) {
    g_helpWindow = new CHelpWindow(theApp ? theApp->MainWindow() : nullptr);
    g_helpWindow->setAttribute(Qt::WA_DeleteOnClose);
  }
  g_helpWindow->show();
  g_helpWindow->raise();
  g_helpWindow->activateWindow();
  return g_helpWindow;
}
