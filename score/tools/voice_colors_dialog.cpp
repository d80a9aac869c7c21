/*
 * Edits five 32-bit colours inside theScoreViewSettings, for the voices or for hidden symbols,
 * through combo boxes that paint swatches in place of text. The constructor picks five indexes by
 * template and fills each list from the record at byte 4 * index; accept() writes the lists back
 * to the same places. Until then choices and resets live only in the lists, so Cancel leaves the
 * settings alone. The combo boxes keep their colours as item data, which both the painting and the
 * getters read.
 */
#include "score/tools/voice_colors_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <cstring>

#include "platform/bytes.h"
#include "platform/resources.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/modal.h"
#include "score/tools/color_dialog.h"
#include "settings/settings_records.h"

namespace {

// The defaults record has the number of setting::kScoreView, so the offsets used for
// theScoreViewSettings apply to it too.
constexpr unsigned kOtherText = 24739, kViewDefaults = 14;
constexpr int kItemHeight = 16;

// The swatch of an item in the item rectangle shrunk by 4 and 2 (and one more at the bottom), or
// "Other..." for the last item of the drop-down list.
void PaintItem(QPainter& p, const QRect& r, COLORREF color, bool other, bool selected, const QPalette& palette) {
  p.fillRect(r, selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base));
  const QRect inner = r.adjusted(4, 2, -4, -3);
  if (other) {
    p.setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
    p.drawText(inner.adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, LoadResString(kOtherText));
  } else {
    p.fillRect(inner, ToQColor(color));
  }
}

class SwatchDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // "Other..." is recognised only by being the last row, so new items must go before it.
    const bool last = index.row() == index.model()->rowCount() - 1;
    PaintItem(*p, option.rect, index.data(Qt::UserRole).toUInt(), last, option.state & QStyle::State_Selected,
              option.palette);
    // A one-pixel outline reaches one pixel past the rectangle's width and height, hence the -1 to
    // stay inside the item.
    if (option.state & QStyle::State_HasFocus) p->drawRect(option.rect.adjusted(0, 0, -1, -1));
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(80, kItemHeight); }
};

}  // namespace

// COLORREF keeps red in the low byte: 0x0000FF is red and 0xFF0000 is blue.
const COLORREF CColorComboBox::kStandard[9] = {0x000000, 0x0000FF, 0x00C000, 0xFF0000, 0x808080,
                                               0x800080, 0x00FFFF, 0xFFFF00, 0xC080FF};

CColorComboBox::CColorComboBox(QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new SwatchDelegate(this));
  for (COLORREF c : kStandard) addItem(QString(), static_cast<uint>(c));
  addItem(QString(), 0u);
  setMinimumWidth(100);
  // activated also fires when the current item is chosen again, so "Other..." can reopen the
  // colour dialog; setCurrentIndex does not emit it, so SetColor cannot re-enter OnActivated.
  connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) { OnActivated(index); });
}

int CColorComboBox::SetColor(COLORREF color) {
  // Filling the last item first guarantees the search a match: 0x0000FF selects index 1, while
  // 0x123456 is not standard and selects index 9.
  setItemData(count() - 1, static_cast<uint>(color));
  for (int i = 0; i < count(); ++i)
    if (itemData(i).toUInt() == color) {
      setCurrentIndex(i);
      return i;
    }
  return -1;
}

COLORREF CColorComboBox::GetColor() const { return currentData().toUInt(); }
COLORREF CColorComboBox::LastColor() const { return itemData(count() - 1).toUInt(); }

void CColorComboBox::OnActivated(int index) {
  if (index != count() - 1) return;
  COLORREF color = LastColor();
  RunColorDialog(&color, this);
  // If the colour equals a standard one, the selection moves from the last item to that one.
  SetColor(color);
}

void CColorComboBox::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  option.currentText.clear();
  p.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  // With `other` false the closed field shows a swatch even when the last item is current.
  PaintItem(p, field, GetColor(), false, false, palette());
}

CVoiceColorsDlg::CVoiceColorsDlg(int templateId, QWidget* parent) : QDialog(parent) {
  const bool hidden = templateId == kHiddenTemplate;
  setWindowTitle(hidden ? QStringLiteral("Define Hidden Symbols Color") : QStringLiteral("Define Voice Colors"));
  setProperty("templateId", hidden ? kHiddenTemplate : kVoiceTemplate);
  // Times 4 these are byte offsets in ScoreViewSettings: 18 gives 72 (voiceColors), 17 gives 68
  // (allVoicesColor), 22 gives 88 (hiddenVoiceColors) and 15 gives 60 (hiddenColor). They must
  // follow any change of that layout.
  const int voices[5] = {18, 19, 20, 21, 17}, hiddenVoices[5] = {22, 23, 24, 25, 15};
  std::memcpy(indexes_, hidden ? hiddenVoices : voices, sizeof indexes_);
  auto* form = new QFormLayout;
  const uint8_t* settings = reinterpret_cast<const uint8_t*>(&theScoreViewSettings);
  for (int i = 0; i < 5; ++i) {
    lists_[i] = new CColorComboBox(this);
    lists_[i]->setObjectName(QString::number(kFirstList + i));
    lists_[i]->SetColor(GetLE32(settings, 4 * static_cast<size_t>(indexes_[i])));
    const QString label = i < 4 ? QStringLiteral("Voice &%1").arg(i + 1) : hidden ? QStringLiteral("&General") : QStringLiteral("Voice &All");
    form->addRow(label, lists_[i]);
  }
  auto* reset = new QPushButton(QStringLiteral("&Reset"), this);
  reset->setObjectName(QString::number(kReset));
  // Otherwise Reset would take Enter over from OK while it has the focus.
  reset->setAutoDefault(false);
  connect(reset, &QPushButton::clicked, this, [this] { OnReset(QApplication::keyboardModifiers()); });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->addButton(reset, QDialogButtonBox::ResetRole);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

void CVoiceColorsDlg::OnReset(Qt::KeyboardModifiers keys) {
  if ((keys & Qt::ShiftModifier) && (keys & Qt::ControlModifier)) {
    QApplication::beep();
    const COLORREF first = lists_[0]->LastColor();
    for (CColorComboBox* list : lists_) list->SetColor(first);
    return;
  }
  const RcData defaults = LoadRcData(kViewDefaults);
  for (int i = 0; i < 5; ++i) {
    const size_t at = 4 * static_cast<size_t>(indexes_[i]);
    // A list whose four bytes lie beyond the record keeps its colour; index 25 needs at least 104
    // bytes.
    if (defaults && at + 4 <= defaults.size) lists_[i]->SetColor(GetLE32(defaults.data, at));
  }
}

void CVoiceColorsDlg::accept() {
  auto* settings = reinterpret_cast<uint8_t*>(&theScoreViewSettings);
  for (int i = 0; i < 5; ++i) PutLE32(settings, 4 * static_cast<size_t>(indexes_[i]), lists_[i]->GetColor());
  QDialog::accept();
}

bool RunVoiceColorsDialog(int templateId, QWidget* parent) {
  CVoiceColorsDlg dialog(templateId, parent);
  return RunModal(dialog) == QDialog::Accepted;
}
