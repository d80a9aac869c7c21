/*
 * Offers an event type and, for controllers and meta events, a subtype that depends on it. Each
 * list item carries its string id as data, so results are read back as ids and not as row numbers.
 * The caller sets kindMask and type first; OnInitDialog fills the type list from them, a change of
 * type refills the subtypes, and accept writes type and subtype back.
 */
#include "midi_views/widgets/new_event_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>

#include "platform/resources.h"

CNewEventDlg::CNewEventDlg(QWidget* parent) : CMidiDialog(parent, QStringLiteral("Create New Event")) {
  types_ = WithId(new QComboBox(this), kTypeId);
  subtypes_ = WithId(new QComboBox(this), kSubtypeId);
  subtypes_->setMaxVisibleItems(16);
  auto* typeLabel = new QLabel(QStringLiteral("Event &Type:"), this);
  typeLabel->setBuddy(types_);
  subtypeLabel_ = WithId(new QLabel(QStringLiteral("Event &Subtype:"), this), kSubtypeLabelId);
  subtypeLabel_->setBuddy(subtypes_);
  subtypeLabel_->setEnabled(false);
  subtypes_->setEnabled(false);
  auto* grid = new QGridLayout(this);
  grid->addWidget(typeLabel, 0, 0);
  grid->addWidget(types_, 1, 0);
  grid->addWidget(subtypeLabel_, 2, 0);
  grid->addWidget(subtypes_, 3, 0);
  grid->addWidget(MakeOkCancel(Qt::Vertical), 0, 1, 4, 1, Qt::AlignTop);
  grid->setColumnMinimumWidth(0, 180);
  connect(types_, &QComboBox::currentIndexChanged, this, [this](int) { FillSubtypes(); });
}

void CNewEventDlg::OnInitDialog() {
  // Adding the first item changes the current index, which would run FillSubtypes too early; with
  // signals blocked it runs once, at the end.
  const QSignalBlocker quiet(types_);
  auto add = [this](int id) { types_->addItem(LoadResString(static_cast<unsigned>(id)), id); };
  if (kindMask & 0x1) add(kNoteOn);
  if (kindMask & 0x2) add(kNoteOff);
  // One set bit of 0x1E4 is enough to offer all five kinds: a mask of 0x20 still adds 20486 to
  // 20490.
  if (kindMask & 0x1E4)
    for (int id = kPolyPressure; id <= kPitchBend; ++id) add(id);
  if (kindMask & 0x500C) add(kMetaEvent);
  // A type that the mask left out is not found (-1) and falls back to row 0: mask 0x1 with type
  // 20488 selects 20484.
  const int at = types_->findData(type);
  types_->setCurrentIndex(at >= 0 ? at : 0);
  FillSubtypes();
}

void CNewEventDlg::FillSubtypes() {
  const int chosen = types_->currentIndex() < 0 ? 0 : types_->currentData().toInt();
  subtypes_->clear();
  const bool controllers = chosen == kControlChange, metas = chosen == kMetaEvent;
  if (controllers) {
    // The undefined controllers all carry the text of 20583.
    const QString undefined = LoadResString(kUndefinedController);
    for (int id = kFirstController; id <= kLastController; ++id) {
      // Skipped controllers leave gaps, so a row is not the controller number; the id stored with
      // the item is what counts.
      const QString text = LoadResString(static_cast<unsigned>(id));
      if (text != undefined) subtypes_->addItem(text, id);
    }
  } else if (metas) {
    for (int id = kFirstMeta; id <= kLastMeta; ++id) subtypes_->addItem(LoadResString(static_cast<unsigned>(id)), id);
  }
  if (subtypes_->count() > 0) subtypes_->setCurrentIndex(0);
  subtypeLabel_->setEnabled(controllers || metas);
  subtypes_->setEnabled(controllers || metas);
}

void CNewEventDlg::accept() {
  type = types_->currentIndex() < 0 ? 0 : types_->currentData().toInt();
  // Reset first, so a type without subtypes does not return the subtype the caller passed in.
  subtype = 0;
  if ((type == kControlChange || type == kMetaEvent) && subtypes_->currentIndex() >= 0)
    subtype = subtypes_->currentData().toInt();
  CMidiDialog::accept();
}
