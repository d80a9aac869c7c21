/*
 * Edits the beat unit and the beats per minute of a tempo mark in a modal dialog. The mark lives
 * in a detached record, which the controls write to and the preview draws from. Tempo changes come
 * together in OnChangeTempo, which limits the number, stores it, moves the slider and redraws;
 * signal blockers keep the controls from setting each other off in circles. OnInitDialog has to
 * fill the controls before changes count, and RunMetronomeTempo loads the record before the dialog
 * runs and reads it back after OK.
 */
#include "score/engine/tempo_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>

#include "platform/bytes.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/modal.h"
#include "score/engine/dialog_controls.h"
#include "score/engine/guitar_chord_drawing.h"
#include "score/engine/palette_dispatch.h"
#include "score/model/chord_columns.h"
#include "score/model/record_fields.h"
#include "shell/message_box.h"

namespace {

constexpr int kEditId = 1152, kSpinId = 1168, kSliderId = 1169, kBaseId = 1136, kVisibilityId = 1040,
              kPreviewId = 1088;
constexpr int kQuarter = 4;
constexpr int kDefaultTempo = 120;
// The base-note list and the beat word of each entry.
const char* const kBaseNames[] = {"eighth", "quarter", "dotted quarter", "half"};
// Runs parallel to kBaseNames: OnInitDialog attaches word i to list entry i, so both arrays must
// keep the same order and length.
constexpr int kBaseWords[] = {5, 4, 260, 3};

int LimitTempo(int bpm) { return std::clamp(bpm, CTempoDlg::kMinTempo, CTempoDlg::kMaxTempo); }

}  // namespace

// ---- Preview ----

CTempoPreview::CTempoPreview(QWidget* parent)
    : QWidget(parent), m_crText(FromQColor(palette().color(QPalette::WindowText))) {
  setObjectName(QString::number(kPreviewId));
  setMinimumSize(180, 56);
}

void CTempoPreview::SetMark(CTempoMarkCursor* cursor, COLORREF color) {
  // Only the pointer is kept, so the cursor must live as long as the preview may paint. A cursor
  // without a record counts as no mark.
  m_pMark = cursor && cursor->GetRecord() ? cursor : nullptr;
  m_crText = color;
  // Needed even when the pointer is the same, because the record behind it may have changed.
  update();
}

QImage CTempoPreview::Render(QSize size) const {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  if (!m_pMark) {
    image.fill(palette().color(QPalette::Button));
    return image;
  }
  image.fill(palette().color(QPalette::Base));
  DrawContext dc(&image);
  const int w = size.width(), h = size.height();
  // Leaves a margin of a sixteenth of the width and an eighth of the height: 160 by 56 gives 10,
  // 7, 150, 49.
  const RECT area{w / 16, h / 8, w - w / 16, h - h / 8};
  FormatTempoMarkText(*m_pMark, &dc, area, m_crText, OPAQUE);
  return image;
}

void CTempoPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  // The image is made one pixel smaller on each side, so it does not paint over the frame.
  const QRect inner = rect().adjusted(1, 1, -1, -1);
  if (inner.isEmpty()) return;
  painter.drawImage(inner.topLeft(), Render(inner.size()));
}

// ---- Dialog ----

CTempoDlg::CTempoDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Tempo"));
  setProperty("templateId", kTemplateId);
  setMinimumWidth(300);
  m_pPreview = new CTempoPreview(this);
  m_pSlider = new QSlider(Qt::Horizontal, this);
  m_pSlider->setObjectName(QString::number(kSliderId));
  m_pSlider->setTickPosition(QSlider::TicksBelow);
  // The slider counts in tens of beats per minute, so one tick stands for ten.
  m_pSlider->setTickInterval(1);
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QString::number(kEditId));
  // The validator limits only the digits, so a number can pass through small values while it is
  // typed; EditTempo applies the range.
  edit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), edit_));
  edit_->setMaximumWidth(64);
  m_pSpin = new CSpinButtonCtrl(this);
  m_pSpin->setObjectName(QString::number(kSpinId));
  m_pSpin->SetBuddy(edit_);
  base_ = new QComboBox(this);
  base_->setObjectName(QString::number(kBaseId));
  for (const char* name : kBaseNames) base_->addItem(QString::fromLatin1(name));
  visibility_ = new QCheckBox(QStringLiteral("&Metronome Mark Visibility"), this);
  visibility_->setObjectName(QString::number(kVisibilityId));
  // The record is made here, not in OnInitDialog, so that an owner can fill it through Mark()
  // before DoModal.
  m_mark.CreateDetached();

  auto* grid = new QGridLayout(this);
  grid->addWidget(m_pSlider, 0, 0, 1, 4);
  auto* ticks = new QHBoxLayout;
  const char* labels[] = {"30", "50", "100", "150", "200"};
  const int gaps[] = {2, 5, 5, 5};  // slider steps between the labels (3, 5, 10, 15, 20)
  for (int i = 0; i < 5; ++i) {
    ticks->addWidget(new QLabel(QString::fromLatin1(labels[i]), this));
    if (i < 4) ticks->addStretch(gaps[i]);
  }
  grid->addLayout(ticks, 1, 0, 1, 4);
  auto* tempoLabel = new QLabel(QStringLiteral("&Tempo value"), this);
  tempoLabel->setBuddy(edit_);
  grid->addWidget(tempoLabel, 2, 0);
  grid->addWidget(edit_, 2, 1);
  grid->addWidget(m_pSpin, 2, 2);
  auto* baseLabel = new QLabel(QStringLiteral("&Base note"), this);
  baseLabel->setBuddy(base_);
  grid->addWidget(baseLabel, 3, 0);
  grid->addWidget(base_, 3, 1, 1, 3);
  grid->addWidget(visibility_, 4, 0, 1, 4);
  grid->addWidget(m_pPreview, 5, 0, 1, 4);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  grid->addWidget(buttons, 6, 0, 1, 4);

  connect(buttons, &QDialogButtonBox::accepted, this, &CTempoDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CTempoDlg::reject);
  // textChanged, currentIndexChanged and valueChanged also fire when code sets the control, which
  // is why the handlers below use blockers. The clicked signal of the check box comes from the
  // user and not from setChecked.
  connect(edit_, &QLineEdit::textChanged, this, [this] { OnChangeTempo(); });
  connect(base_, &QComboBox::currentIndexChanged, this, [this] { OnSelchangeBase(); });
  connect(m_pSlider, &QSlider::valueChanged, this, [this](int position) { OnSliderMoved(position); });
  connect(visibility_, &QCheckBox::clicked, this, [this] { OnClickVisibility(); });
}

int CTempoDlg::Beat() const {
  const uint8_t* rec = m_mark.GetRecordIf("temk", tempo_mark::kSize);
  return rec ? GetU16(rec, tempo_mark::kBeatDuration) : 0;
}

int CTempoDlg::BeatsPerMinute() const {
  const uint8_t* rec = m_mark.GetRecordIf("temk", tempo_mark::kSize);
  return rec ? GetU16(rec, tempo_mark::kBpm) : 0;
}

void CTempoDlg::SetBeatsPerMinute(int bpm) {
  if (uint8_t* rec = m_mark.GetRecordIf("temk", tempo_mark::kSize)) Put16(rec, tempo_mark::kBpm, bpm);
}

// Empty text converts to 0 and so becomes the lower limit.
int CTempoDlg::EditTempo() const { return LimitTempo(edit_->text().toInt()); }

bool CTempoDlg::OnInitDialog() {
  uint8_t* rec = m_mark.GetRecordIf("temk", tempo_mark::kSize);
  // Without a tempo record there is nothing to edit, and DoModal returns IDCANCEL without showing
  // the dialog.
  if (!rec) return false;
  // A zero field counts as unset and gets a default, a quarter or 120, before the controls read
  // it.
  if (GetU16(rec, tempo_mark::kBeatDuration) == 0) Put16(rec, tempo_mark::kBeatDuration, kQuarter);
  if (GetU16(rec, tempo_mark::kBpm) == 0) Put16(rec, tempo_mark::kBpm, kDefaultTempo);
  if (base_->count() == 4)
    for (int i = 0; i < 4; ++i) base_->setItemData(i, kBaseWords[i]);
  m_pSpin->SetRange(kMinTempo, kMaxTempo);
  m_pSlider->setRange(kMinTempo / 10, kMaxTempo / 10);
  // Set after the ranges, because setRange can pull the slider's value into range and fire
  // OnSliderMoved. Until the flag is set, OnChangeTempo returns early and the record's tempo is
  // not overwritten.
  m_bControlsReady = true;
  // Here -1 means that visibility cannot be chosen: the box is ticked and disabled.
  visibility_->setChecked(m_nVisibility != 0);
  visibility_->setEnabled(m_nVisibility != -1);
  int entry = base_->findData(Beat());
  // A beat word that is not in the list shows as a quarter. The record keeps its own word until
  // the list changes or OK is pressed.
  if (entry < 0) entry = 1;
  {
    const QSignalBlocker quiet(base_);
    base_->setCurrentIndex(entry);
  }
  const int bpm = BeatsPerMinute();
  {
    const QSignalBlocker quiet(edit_);
    edit_->setText(QString::number(bpm));
  }
  {
    const QSignalBlocker quiet(m_pSlider);
    // Adding 5 rounds to the nearest ten: 124 gives position 12 and 125 gives 13.
    m_pSlider->setValue((LimitTempo(bpm) + 5) / 10);
  }
  m_pSpin->SetPos(bpm);
  UpdatePreview();
  return true;
}

int CTempoDlg::DoModal() {
  if (!OnInitDialog()) return IDCANCEL;
  return RunModal(*this) == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CTempoDlg::OnSliderMoved(int position) {
  {
    // The text is set silently and the handler called once below; otherwise it would run from the
    // text change as well. Position 12 becomes 120.
    const QSignalBlocker quiet(edit_);
    edit_->setText(QString::number(position * 10));
  }
  OnChangeTempo();
}

void CTempoDlg::OnChangeTempo() {
  if (!m_bControlsReady) return;
  const int bpm = EditTempo();
  SetBeatsPerMinute(bpm);
  const int position = (bpm + 5) / 10;
  if (m_pSlider->value() != position) {
    // Without the blocker a typed 124 would move the slider to 12, and OnSliderMoved would replace
    // the text with 120.
    const QSignalBlocker quiet(m_pSlider);
    m_pSlider->setValue(position);
  }
  UpdatePreview();
}

void CTempoDlg::OnSelchangeBase() {
  uint8_t* rec = m_mark.GetRecordIf("temk", tempo_mark::kSize);
  if (!rec) return;
  const QVariant data = base_->currentData();
  const int beat = base_->currentIndex() >= 0 && data.isValid() ? data.toInt() : kQuarter;
  // Read before the new beat is stored, since the tempo is scaled from the old length to the new.
  const int oldBeat = GetU16(rec, tempo_mark::kBeatDuration);
  // The speed stays: beats per minute scale by the ratio of the beats' lengths.
  const int bpm = MulDiv(GetU16(rec, tempo_mark::kBpm), DurationTicks(static_cast<uint16_t>(oldBeat)),
                         DurationTicks(static_cast<uint16_t>(beat)));
  Put16(rec, tempo_mark::kBeatDuration, beat);
  {
    const QSignalBlocker quiet(edit_);
    edit_->setText(QString::number(LimitTempo(bpm)));
  }
  // Called by hand because the text was set silently. It reads the text back, stores the limited
  // tempo next to the new beat and redraws the preview.
  OnChangeTempo();
}

void CTempoDlg::OnClickVisibility() {
  if (m_nVisibility != -1) m_nVisibility = visibility_->isChecked() ? 1 : 0;
  UpdatePreview();
}

void CTempoDlg::UpdatePreview() {
  if (!m_bControlsReady || !m_mark.GetRecord()) return;
  // A hidden mark is still drawn, but in the disabled text colour. The value -1 counts as visible.
  const QColor color = m_nVisibility != 0 ? palette().color(QPalette::WindowText)
                                          : palette().color(QPalette::Disabled, QPalette::WindowText);
  m_pPreview->SetMark(&m_mark, FromQColor(color));
}

void CTempoDlg::accept() {
  // The controls are read once more on OK, so the record ends up with the beat shown in the list
  // and a tempo within the limits, even if neither was touched.
  if (uint8_t* rec = m_mark.GetRecordIf("temk", tempo_mark::kSize)) {
    if (m_nVisibility != -1) m_nVisibility = visibility_->isChecked() ? 1 : 0;
    const QVariant data = base_->currentData();
    Put16(rec, tempo_mark::kBeatDuration, data.isValid() ? data.toInt() : kQuarter);
    Put16(rec, tempo_mark::kBpm, EditTempo());
  }
  QDialog::accept();
}

// ---- Owners ----

bool RunMetronomeTempo(MetronomeValues* values, QWidget* parent) {
  if (!values) return false;
  CTempoDlg dialog(parent);
  uint8_t* rec = dialog.Mark().GetRecordIf("temk", tempo_mark::kSize);
  if (!rec) return false;
  // Zero values may be passed in; OnInitDialog replaces them with its defaults.
  Put16(rec, tempo_mark::kBeatDuration, values->beat);
  Put16(rec, tempo_mark::kBpm, values->tempo);
  // Metronome values hold no visibility, so the check box is disabled for this owner.
  dialog.m_nVisibility = -1;
  if (dialog.DoModal() != IDOK) return false;
  // The caller's values change only after OK. Cancel and a failed start both return false and
  // leave them as they were.
  values->beat = dialog.Beat();
  values->tempo = dialog.BeatsPerMinute();
  return true;
}
