/*
 * Builds small modal windows whose answer is simply the code the dialog ends with, and probes for
 * a scanner. The choice dialogs share one helper that turns text and code pairs into buttons, so
 * the caller reads the result of the dialog rather than a stored choice. The same code, written in
 * decimal, names each button and lets one be found again later.
 */
#include "image/scan/scan_dialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/resources.h"
#include "platform/twain/twain_source.h"

namespace {

constexpr unsigned kScanWarningText = 25521;

// A row of buttons, each ending the dialog with its code; the first is the default.
void AddEndButtons(QDialog* dialog, QBoxLayout* layout, std::initializer_list<std::pair<const char*, int>> buttons) {
  auto* row = new QHBoxLayout;
  bool first = true;
  for (const auto& [text, code] : buttons) {
    auto* button = new QPushButton(QString::fromLatin1(text), dialog);
    // The code doubles as the object name, so Button(1025) finds the button named "1025"; changing
    // this format breaks that lookup.
    button->setObjectName(QString::number(code));
    button->setDefault(first);
    first = false;
    // Before C++20 a lambda can't capture a structured binding, so the code is copied into a plain
    // variable first.
    const int end = code;
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, end] { dialog->done(end); });
    row->addWidget(button);
  }
  layout->addLayout(row);
}

}  // namespace

int HasTwainDriver() {
  // A failed start returns at once without an unload; after a successful one, the list is read
  // before the manager is unloaded.
  if (twain::LoadManager() != 0) return 0;
  const bool present = !twain::ListSources().isEmpty();
  twain::UnloadManager();
  return present ? 1 : 0;
}

CScanNextPageDlg::CScanNextPageDlg(int pagesScanned, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Scan"));
  setProperty("modalText", QStringLiteral("Place next page into scanner."));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Place next page into scanner."), this));
  auto* countRow = new QHBoxLayout;
  countRow->addWidget(new QLabel(QStringLiteral("Number of pages scanned:"), this));
  count_ = new QLabel(QString::number(pagesScanned), this);
  count_->setObjectName(QString::number(IDC_COUNT));
  countRow->addWidget(count_);
  layout->addLayout(countRow);
  // Accepted is 1 and Rejected is 0, so Finish needs a code apart from both; closing the window
  // with Escape gives the same result as Cancel.
  AddEndButtons(this, layout, {{"Next Page", Accepted}, {"Finish", IDC_FINISH}, {"Cancel", Rejected}});
}

CScanChoiceDlg::CScanChoiceDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Scan"));
  auto* layout = new QVBoxLayout(this);
  AddEndButtons(this, layout,
                {{"Save As and Begin Recognition", Accepted}, {"Open Pages in Image Editor", IDC_OPEN_IN_EDITOR},
                 {"Cancel", Rejected}});
}

CTwainScanChoiceDlg::CTwainScanChoiceDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Scan"));
  auto* layout = new QVBoxLayout(this);
  AddEndButtons(this, layout,
                {{"Save As and Begin &Recognition", Accepted},
                 {"&Open Pages in Image Editor", IDC_OPEN_IN_EDITOR},
                 {"Scan &Next Page", IDC_NEXT_PAGE},
                 {"Cancel", Rejected}});
}

void CTwainScanChoiceDlg::EnableNextPage(bool on) {
  if (QPushButton* next = Button(IDC_NEXT_PAGE)) next->setEnabled(on);
}

QPushButton* CTwainScanChoiceDlg::Button(int code) const {
  // The buttons are created with the dialog as parent, so searching direct children is enough. An
  // unknown code gives null, which EnableNextPage ignores.
  return findChild<QPushButton*>(QString::number(code), Qt::FindDirectChildrenOnly);
}

CScanWarningDlg::CScanWarningDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Scan"));
  const QString text = LoadResString(kScanWarningText);
  setProperty("modalText", text);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(text, this));
  AddEndButtons(this, layout, {{"OK", Accepted}, {"Cancel", Rejected}});
}

void CScanWarningDlg::showEvent(QShowEvent* event) {
  QApplication::beep();
  QDialog::showEvent(event);
}
