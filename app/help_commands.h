// Help, the manual and the maker's web pages: the framework's help entry point, the Help menu's
// commands, and the help window that shows the manual's text with its contents list.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "app/application_commands.h"
#include "settings/settings_profile.h"

class QDialog;
class QTextBrowser;
class QTreeWidget;

// The framework's help commands.
enum : unsigned { kHelpContext = 1, kHelpIndex = 3, kHelpHelpOnHelp = 4, kHelpFinder = 11 };
inline constexpr char kHelpFile[] = "OVHelp.chm";

// The help entry point: the program folder's help file through the desktop when it is there, the
// help window otherwise; help on help shows the About Help dialog, then its file when present.
void WinHelp(unsigned long data, unsigned command);

// F1 in a dialog: context help (the help window without a help file). Installed once on the
// application.
void InstallHelpKey();
// Context help ids of dialogs: this base plus the dialog's template id.
inline constexpr unsigned long kDialogHelpBase = 0x20000;
// Help on a dialog's topic (its caption): the help file beside the program with the dialog's
// context id, else the help window on the section or page that names the topic, usable while the
// dialog is open.
void ShowDialogHelp(QDialog* dialog);

// Only absolute http and https addresses with a host are opened.
bool IsWebAddress(const QString& address);
// Opens the address that setting `id` holds, under the wait cursor; false (nothing opened) when it
// is empty or not a web address.
bool OpenWebPage(SettingId id);

// 330: the manual beside the program, else its online copy, else the help window.
void OnHelpManual();
// 331: the online help pages when their address is set, else the help window.
void OnHelpOnline();
// 335: the manual beside the program, else the one the user locates ("DirManual").
void OnHelpManualOnComputer();
std::vector<AppCommand> HelpCommands();

// The manual's pages, in order: their resource paths (":/manual/NN-name.md") and titles.
struct ManualPage {
  QString path;
  QString title;
  QStringList sections;  // the "## " headings
};
std::vector<ManualPage> ManualPages();

// The help window: the contents list (pages and their sections) beside the text.
class CHelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit CHelpWindow(QWidget* parent = nullptr);
  // Shows page `index`, scrolled to `section` when given.
  void ShowPage(int index, const QString& section = QString());
  // Shows the section named `topic`, else the first page holding the words; false when none does.
  bool ShowTopic(const QString& topic);
  QTreeWidget* Contents() const { return contents_; }
  QTextBrowser* Text() const { return text_; }

 private:
  void SelectSection(int page, const QString& section);
  std::vector<ManualPage> pages_;
  QTreeWidget* contents_;
  QTextBrowser* text_;
};
// The one help window, made and raised.
CHelpWindow* ShowHelpWindow();
