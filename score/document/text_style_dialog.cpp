/*
 * Edits a score's text styles on a copy and hands the result back only on OK. The list widget
 * sorts its rows by name, so each row carries the index of its style in working_, and m_nCurrent
 * holds that index for the preview and the edits. lastScoreIndex_ splits working_ into the styles
 * the score already had, which indexMap_ leads back to their old places, and the styles added
 * here. RunTextStyleCommand gets a request from the score, runs the dialog on it and has the score
 * apply the changed request.
 */
#include "score/document/text_style_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cstring>

#include "platform/bytes.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/modal.h"
#include "score/engine/object_properties.h"
#include "score/engine/score_engine.h"
#include "score/model/model_services.h"
#include "score/model/text_style_library.h"
#include "score/document/dialog_ids.h"
#include "score/document/font_chooser.h"
#include "score/document/report_print_dialogs.h"
#include "shell/shell_services.h"

namespace {

QString StyleName(const CTextStyleList& list, int i) { return QString::fromLatin1(list.GetName(i)); }

LOGFONT FontOf(const TextStyleRecord& r) {
  // The font lies inside a byte record, so it is copied out; reading it through a cast pointer
  // would depend on its alignment.
  LOGFONT lf;
  std::memcpy(&lf, r.data() + text_style::kFont, sizeof lf);
  return lf;
}

void SetFont(TextStyleRecord& r, const LOGFONT& lf, COLORREF color) {
  std::memcpy(r.data() + text_style::kFont, &lf, sizeof lf);
  PutLE32(r.data(), text_style::kColor, color);
}

// The message of a library that kept its file, if any.
void ReportClose(CTextStyleLibrary& library) {
  const QString text = TextStyleLibraryCloseMessage(library.Close(), library.Path());
  if (!text.isEmpty()) ScoreMessages().ShowMessage(text, QString(), ScoreMessageService::kIconExclamation);
}

}  // namespace

// ---- Style name ----

CStyleNameDlg::CStyleNameDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Style name"));
  setProperty("templateId", kTemplateId);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Please enter the name of the new style:"), this));
  name_ = WithId(new QLineEdit(this), kName);
  layout->addWidget(name_);
  layout->addWidget(OkCancelButtons(this));
}

void CStyleNameDlg::accept() {
  // An empty or taken name is not refused here; OnAdd checks it and asks again.
  m_strName = ToCp1252(name_->text());
  QDialog::accept();
}

// ---- Text style ----

CTextStyleDlg::CTextStyleDlg(CTextStyleList& styles, const std::string& sample, QWidget* parent)
    : QDialog(parent), styles_(styles), working_(styles), sample_(sample), lastScoreIndex_(styles.GetSize() - 1) {
  setWindowTitle(QStringLiteral("Text style"));
  setProperty("templateId", kTemplateId);
  // Starts as the identity, since working_ is still an exact copy; OnDelete takes entries out.
  for (int i = 0; i < styles.GetSize(); ++i) indexMap_.push_back(i);
  list_ = WithId(new QListWidget(this), kList);
  list_->setSortingEnabled(true);
  previewFrame_ = WithId(new QLabel(this), kPreview);
  previewFrame_->setFixedSize(300, 60);
  previewFrame_->setFrameShape(QFrame::Box);
  add_ = WithId(new QPushButton(QStringLiteral("Add style..."), this), kAdd);
  auto* modify = WithId(new QPushButton(QStringLiteral("Modify style..."), this), kModify);
  delete_ = WithId(new QPushButton(QStringLiteral("Delete style"), this), kDelete);
  save_ = WithId(new QPushButton(QStringLiteral("Save Style..."), this), kSave);
  auto* load = WithId(new QPushButton(QStringLiteral("Load Styles..."), this), kLoad);
  // Keeps Enter for OK; a focused push button in a dialog is otherwise auto-default and would take
  // the key.
  for (QPushButton* b : {add_, modify, delete_, save_, load}) b->setAutoDefault(false);
  connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(modify, &QPushButton::clicked, this, [this] { OnModify(); });
  connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(save_, &QPushButton::clicked, this, [this] { OnSaveStyle(); });
  connect(load, &QPushButton::clicked, this, [this] { OnLoadStyles(); });
  connect(list_, &QListWidget::currentRowChanged, this, [this] { OnSelectionChanged(); });

  auto* top = new QHBoxLayout;
  top->addWidget(list_);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {add_, modify, delete_, save_, load}) buttons->addWidget(b);
  buttons->addStretch();
  top->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(new QLabel(QStringLiteral("Example:"), this));
  layout->addWidget(previewFrame_);
  layout->addWidget(OkCancelButtons(this));
}

void CTextStyleDlg::showEvent(QShowEvent* event) {
  // Filling waits for the first show because the caller sets m_nCurrent and m_bLock after
  // construction. The flag keeps a later show from adding the rows twice.
  if (!initialised_) InitDialog();
  QDialog::showEvent(event);
}

void CTextStyleDlg::InitDialog() {
  initialised_ = true;
  {
    // Unblocked, selecting a row would run OnSelectionChanged and draw a preview while the list is
    // still being filled.
    const QSignalBlocker block(list_);
    for (int i = 0; i < working_.GetSize(); ++i) AddItem(i, i == m_nCurrent);
  }
  DrawPreview();
  if (m_bLock) {
    list_->setEnabled(false);
    add_->setEnabled(false);
    delete_->setEnabled(false);
  }
}

void CTextStyleDlg::AddItem(int index, bool select) {
  auto* item = new QListWidgetItem(StyleName(working_, index));
  // Sorting decides the row, so this number is the only link from the row to its style.
  item->setData(Qt::UserRole, index);
  list_->addItem(item);
  if (select) list_->setCurrentItem(item);
}

void CTextStyleDlg::SelectRow(int row) {
  list_->setCurrentRow(row);
  // Set by hand because OnDelete calls this with the list's signals blocked.
  m_nCurrent = SelectedData();
}

int CTextStyleDlg::SelectedData() const {
  const QListWidgetItem* item = list_->currentItem();
  return item ? item->data(Qt::UserRole).toInt() : m_nCurrent;
}

void CTextStyleDlg::OnSelectionChanged() {
  m_nCurrent = SelectedData();
  DrawPreview();
}

void CTextStyleDlg::DrawPreview() {
  // An index outside the list leaves the last image and the button states as they were.
  if (m_nCurrent < 0 || m_nCurrent >= working_.GetSize()) return;
  const TextStyleRecord& r = working_[m_nCurrent];
  preview_ = QImage(previewFrame_->size(), QImage::Format_RGB32);
  preview_.fill(Qt::white);
  {
    // The scope ends the drawing on the image before it is turned into a pixmap.
    DrawContext dc(&preview_);
    DcFont font;
    if (font.CreateFontIndirect(FontOf(r))) dc.SelectFont(&font);
    dc.SetTextColor(GetLE32(r.data(), text_style::kColor));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.TextOut(0, 0, sample_.empty() ? std::string(working_.GetName(m_nCurrent)) : sample_);
  }
  previewFrame_->setPixmap(QPixmap::fromImage(preview_));
  // Styles 0 to 4 can be neither deleted nor saved to the library; 5 is the first that can.
  delete_->setEnabled(!m_bLock && m_nCurrent > 4);
  save_->setEnabled(m_nCurrent > 4);
}

void CTextStyleDlg::OnModify() {
  TextStyleRecord& r = working_[m_nCurrent];
  LOGFONT lf = FontOf(r);
  COLORREF color = GetLE32(r.data(), text_style::kColor);
  if (!ChooseFontWithEffects(&lf, &color, this)) return;
  SetFont(r, lf, color);
  DrawPreview();
}

void CTextStyleDlg::OnAdd() {
  // A copy of the current style, so whatever the font, colour and name do not cover is inherited
  // from it.
  TextStyleRecord r = working_[m_nCurrent];
  LOGFONT lf = FontOf(r);
  COLORREF color = GetLE32(r.data(), text_style::kColor);
  if (!ChooseFontWithEffects(&lf, &color, this)) return;
  std::string name;
  // Asks until the name is neither empty nor taken, ignoring case: "TITLE" is refused beside
  // "Title". Cancel drops the font choice too, as nothing has been added yet.
  for (;;) {
    CStyleNameDlg dialog(this);
    if (RunModal(dialog) != QDialog::Accepted) return;
    name = dialog.m_strName;
    if (name.empty()) continue;
    bool taken = false;
    for (int i = 0; i < working_.GetSize() && !taken; ++i)
      taken = QString::fromLatin1(working_.GetName(i)).compare(QString::fromLatin1(name.c_str()), Qt::CaseInsensitive) == 0;
    if (!taken) break;
  }
  SetFont(r, lf, color);
  CopyToField(reinterpret_cast<char*>(r.data() + text_style::kName), text_style::kNameSize, name);
  const int index = working_.Add(r);
  {
    const QSignalBlocker block(list_);
    AddItem(index, !m_bLock);
  }
  m_nCurrent = SelectedData();
  DrawPreview();
}

void CTextStyleDlg::OnDelete() {
  const QString name = StyleName(working_, m_nCurrent);
  if (m_nCurrent <= 4) {
    ScoreMessages().ShowMessage(LoadResString(34000).replace(QStringLiteral("%s"), name), QString(),
                                ScoreMessageService::kIconExclamation);
    return;
  }
  ScoreMessages().ShowMessage(LoadResString(34001).replace(QStringLiteral("%s"), name), QString(),
                              ScoreMessageService::kIconExclamation);
  const int deleted = m_nCurrent;
  // Only styles the score had are reported and unmapped. With score styles 0 to 6, deleting 5
  // leaves the map 0, 1, 2, 3, 4, 6 and lastScoreIndex_ 5, so the old style 6 is now working index
  // 5. Deleting 5 again records a second 5, which means the old 6.
  if (deleted <= lastScoreIndex_) {
    --lastScoreIndex_;
    m_Deleted.push_back(deleted);
    indexMap_.erase(indexMap_.begin() + deleted);
  }
  working_.RemoveAt(deleted);
  // Taking the row out moves the selection, and OnSelectionChanged would then read row data that
  // is not yet renumbered.
  const QSignalBlocker block(list_);
  const int row = list_->currentRow();
  // takeItem gives up ownership, so the item must be deleted here.
  delete list_->takeItem(row);
  for (int i = 0; i < list_->count(); ++i) {
    QListWidgetItem* item = list_->item(i);
    const int data = item->data(Qt::UserRole).toInt();
    if (data > deleted) item->setData(Qt::UserRole, data - 1);
  }
  // The row that moved up is selected, or the last one when the bottom row went.
  SelectRow(std::min(row, list_->count() - 1));
  DrawPreview();
}

void CTextStyleDlg::OnSaveStyle() {
  CTextStyleLibrary library;
  const TextStyleRecord& style = working_[m_nCurrent];
  const QString name = StyleName(working_, m_nCurrent);
  const int found = library.FindStyleByName(working_.GetName(m_nCurrent));
  if (found < 0) {
    library.Add(style);
  } else {
    const QString question = LoadResString(63062).replace(QStringLiteral("%s"), name);
    // Any answer but Yes leaves before the library's style is overwritten.
    if (ScoreMessages().ShowMessage(question, LoadResString(63061), message_box::kYesNo | message_box::kIconQuestion) != message_box::kIdYes) return;
    library[found] = style;
  }
  const CTextStyleLibrary::CloseResult result = library.Close();
  const QString failure = TextStyleLibraryCloseMessage(result, library.Path());
  if (!failure.isEmpty())
    ScoreMessages().ShowMessage(failure, QString(), ScoreMessageService::kIconExclamation);
  else
    ScoreMessages().ShowMessage(LoadResString(63063).replace(QStringLiteral("%s"), name), QString(),
                                ScoreMessageService::kIconInformation);
}

void CTextStyleDlg::OnLoadStyles() {
  CTextStyleLibrary library;
  CTextStylesLibDialog dialog(library, this);
  if (RunModal(dialog) == QDialog::Accepted) {
    const int row = list_->currentRow();
    {
      const QSignalBlocker block(list_);
      for (int i = 0; i < dialog.m_Chosen.GetSize(); ++i)
        if (working_.FindStyle(dialog.m_Chosen[i]) < 0) AddItem(working_.Add(dialog.m_Chosen[i]), false);
      // Sorted insertion may have put another style in this row, so m_nCurrent is read back from
      // it below.
      if (!m_bLock) list_->setCurrentRow(row);
    }
    m_nCurrent = SelectedData();
    DrawPreview();
  }
  // Runs after Cancel too, since the dialog was given the library itself.
  ReportClose(library);
}

void CTextStyleDlg::accept() {
  // Kept score styles go back to their old places. Deleted ones stay in styles_ untouched; the
  // caller learns of them from m_Deleted.
  for (int i = 0; i < list_->count(); ++i) {
    const int index = list_->item(i)->data(Qt::UserRole).toInt();
    if (index <= lastScoreIndex_) styles_[indexMap_[static_cast<size_t>(index)]] = working_[index];
  }
  for (int i = lastScoreIndex_ + 1; i < working_.GetSize(); ++i) styles_.Add(working_[i]);
  QDialog::accept();
}

// ---- The command ----

bool RunTextStyleDialog(TextStyleRequest* request) {
  if (!request) return false;
  // The dialog writes to this copy, so Cancel leaves the request unchanged.
  CTextStyleList styles = request->styles;
  CTextStyleDlg dialog(styles, request->sample, ShellFrame().MainWindow());
  dialog.m_nCurrent = request->lyric ? 1 : request->style;
  dialog.m_bLock = request->lyric;
  if (RunModal(dialog) != QDialog::Accepted) return false;
  request->styles = styles;
  // This index counts in the list as it stands after the deletions, while request->styles still
  // holds the deleted styles.
  request->style = dialog.m_nCurrent;
  request->deleted = dialog.m_Deleted;
  return true;
}

int RunTextStyleCommand(CScoreEngine& score) {
  TextStyleRequest request;
  if (!score.TextStyleRequestFor(&request) || !RunTextStyleDialog(&request)) return 0;
  return score.ApplyTextStyleRequest(request);
}
