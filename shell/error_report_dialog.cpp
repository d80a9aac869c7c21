/*
 * Builds a read-only list of error-stack entries and shows it in a modal dialog. The constructor
 * lays out the controls and keeps the reader function; Run stores the entry count, has Fill fetch
 * and format the entries one by one, and then enters the modal loop. The log is therefore complete
 * before the dialog appears and does not change while it is open.
 */
#include "shell/error_report_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextCursor>
#include <QVBoxLayout>
#include <cstdio>

#include "shell/image_error_texts.h"
#include "shell/shell_services.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "platform/ui/modal.h"

namespace {
constexpr unsigned kErrorPrefix = 24636;     // "Error-"
constexpr unsigned kUndefinedError = 24637;  // "Undefined Error"
constexpr size_t kLineBuffer = 256;
constexpr int kNameBuffer = 513;

void SetControlId(QWidget* w, int id) { w->setObjectName(QStringLiteral("id%1").arg(id)); }

// Appends at the end of the edit box and keeps the end in view.
void AppendText(QPlainTextEdit* edit, const QString& text) {
  // textCursor() returns a copy, so the moved cursor must be set back before the edit box scrolls
  // to it.
  QTextCursor cursor = edit->textCursor();
  cursor.movePosition(QTextCursor::End);
  edit->setTextCursor(cursor);
  edit->ensureCursorVisible();
  // Entries are built with CR LF, while the edit box needs one break per line.
  cursor.insertText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}
}  // namespace

ErrorReportDialog::ErrorReportDialog(ErrorEntryReader reader, QWidget* parent)
    : QDialog(parent ? parent : ShellFrame().MainWindow()), reader_(reader) {
  setWindowTitle(QStringLiteral("Error Report"));
  auto* layout = new QHBoxLayout(this);
  auto* icon = new QLabel(this);
  SetControlId(icon, IDC_ICON);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  layout->addWidget(icon);

  auto* middle = new QVBoxLayout;
  auto* label = new QLabel(QStringLiteral("&Error Stack:"), this);
  log_ = new QPlainTextEdit(this);
  SetControlId(log_, IDC_LOG);
  log_->setReadOnly(true);
  log_->setLineWrapMode(QPlainTextEdit::NoWrap);
  log_->setMinimumSize(420, 150);
  label->setBuddy(log_);
  middle->addWidget(label);
  middle->addWidget(log_, 1);
  layout->addLayout(middle, 1);

  auto* buttons = new QVBoxLayout;
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(close);
  // Present in the dialog, and disabled for good.
  const struct {
    int id;
    const char* text;
  } inactive[] = {{IDC_SAVE_LOG, "&Save Log..."}, {IDC_TO_CLIPBOARD, "&To Clipboard"}, {IDC_CLEAR_LOG, "&Clear Log"}};
  for (const auto& b : inactive) {
    auto* button = new QPushButton(QString::fromLatin1(b.text), this);
    SetControlId(button, b.id);
    button->setEnabled(false);
    buttons->addWidget(button);
  }
  buttons->addStretch();
  layout->addLayout(buttons);
}

QString ErrorReportDialog::EntryLine(int index, const char* name, int line, int code, long value1, long value2) {
  const char* text = FindImageErrorText(code);
  // A known code gets the prefix and its own text; an unknown one gets the undefined-error text
  // without the prefix.
  const std::string message =
      text ? LoadResString8(kErrorPrefix) + text : LoadResString8(kUndefinedError);
  char buffer[kLineBuffer];
  std::snprintf(buffer, sizeof buffer, "[%d] %s (%d) Code=%d (%ld, %ld)\r\n%s\r\n", index, name, line, code, value1,
                value2, message.c_str());
  return FromCp1252(buffer);
}

void ErrorReportDialog::Fill() {
  log_->clear();
  for (int i = 0; i < count_; ++i) {
    // The fields are reset for each entry, so a null reader yields an empty name and zeros, not
    // the values of the entry before.
    char name[kNameBuffer] = {};
    int code = 0, line = 0;
    long value1 = 0, value2 = 0;
    // The size passed is one less than the buffer, which keeps the last byte zero even if the
    // reader fills all it was offered.
    if (reader_) reader_(i, &code, name, kNameBuffer - 1, &line, &value1, &value2);
    AppendText(log_, EntryLine(i, name, line, code, value1, value2));
    AppendText(log_, QStringLiteral("\r\n"));
  }
}

int ErrorReportDialog::Run(int count) {
  // Fill loops up to count_, so the count has to be stored first; running again clears the log and
  // lists afresh.
  count_ = count;
  Fill();
  QApplication::beep();
  return RunModal(*this);
}
