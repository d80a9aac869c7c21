/*
 * Builds the event list's form by hand, sizes it in dialog units and turns clicks and menu
 * commands into calls on one list box. The push buttons carry command numbers, so a click enters
 * OnCmdMsg and ends in a handler set up by RegisterCommands. SetDisplayTrack passes each change of
 * track on to the list. Until OnInitialUpdate has given the list its document, ShowTrack just
 * records the track and Layout does nothing.
 */
#include "midi_views/elst_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>

#include "midi/model/midi_track.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_doc_commands.h"
#include "midi_views/mid_list_box.h"
#include "midi_views/track_labels.h"
#include "midi_views/widgets/midi_pickers.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/resources.h"

namespace {

// The form's dialog units in pixels.
constexpr double kUnitX = 1.5, kUnitY = 1.625;
// Adding 0.5 before the cut rounds to the nearest pixel for units of zero or more: Dx(3) is 4.5 +
// 0.5 = 5.
int Dx(int units) { return static_cast<int>(units * kUnitX + 0.5); }
int Dy(int units) { return static_cast<int>(units * kUnitY + 0.5); }

struct HeaderFrame {
  const char* label;
  int x, width;
};
// Each column starts where the one before ends, such as 64 + 40 = 104. The order matters: Layout
// stretches index 5 and the constructor hides indexes 6 to 9.
constexpr HeaderFrame kHeaders[10] = {{"Type", 0, 64},     {"Voice", 64, 40}, {"Time", 104, 40}, {"Duration", 144, 40},
                                      {"Pitch", 184, 40},  {"Other...", 224, 28}, {"P3", 252, 28}, {"P4", 280, 28},
                                      {"P5", 308, 28},     {"P6", 336, 28}};
// Same order as kFilterIds and kFilterBits, because one index serves all three.
constexpr const char* kFilterTexts[5] = {"Notes On", "Notes Off", "Control", "Meta", "Sys.Ex."};
constexpr unsigned kFilterIds[5] = {20920, 20921, 20922, 20923, 20924};
struct ButtonDef {
  unsigned id;
  const char* text;
};
// The order matters: Layout makes the first two narrow, and the constructor hides the last two by
// index.
constexpr ButtonDef kButtons[6] = {{32807, "<"}, {32808, ">"}, {20901, "&New"}, {20905, "&Delete"}, {20900, "&Apply"},
                                   {20904, "&Cancel"}};

}  // namespace

CElstView::CElstView(QWidget* parent) : View(parent), background_(QColor(255, 235, 245)) {
  setAutoFillBackground(false);
  for (size_t i = 0; i < buttons_.size(); ++i) {
    auto* b = new QPushButton(QString::fromLatin1(kButtons[i].text), this);
    b->setObjectName(QString::number(kButtons[i].id));
    // A click leaves the keyboard focus where it was, for instance in an in-place edit field.
    b->setFocusPolicy(Qt::NoFocus);
    const unsigned id = kButtons[i].id;
    connect(b, &QPushButton::clicked, this, [this, id] { OnCmdMsg(id, Pass::Execute, nullptr); });
    buttons_[i] = b;
  }
  buttons_[4]->hide();
  buttons_[5]->hide();
  for (size_t i = 0; i < filters_.size(); ++i) {
    auto* box = new QCheckBox(QString::fromLatin1(kFilterTexts[i]), this);
    box->setObjectName(QString::number(kFilterIds[i]));
    box->setFocusPolicy(Qt::NoFocus);
    const int n = static_cast<int>(i);
    connect(box, &QCheckBox::clicked, this, [this, n](bool on) { OnFilter(n, on); });
    filters_[i] = box;
  }
  scrollWhenPlaying_ = new QCheckBox(QStringLiteral("Scroll when playing"), this);
  scrollWhenPlaying_->setObjectName(QStringLiteral("1109"));
  scrollWhenPlaying_->setFocusPolicy(Qt::NoFocus);
  // The lambda reads list_ at the click, so it can be connected before the list is created below.
  connect(scrollWhenPlaying_, &QCheckBox::clicked, this, [this](bool on) { list_->scrollWhenPlaying = on; });
  for (size_t i = 0; i < headers_.size(); ++i) {
    auto* label = new QLabel(QString::fromLatin1(kHeaders[i].label), this);
    label->setFrameShape(QFrame::Box);
    label->setAttribute(Qt::WA_TranslucentBackground);
    if (i >= 6) {
      label->setEnabled(false);
      label->hide();
    }
    headers_[i] = label;
  }
  list_ = new CMidListBox(this);
  RegisterCommands();
}

CElstView::~CElstView() = default;

CMidDoc* CElstView::GetMidDoc() const { return dynamic_cast<CMidDoc*>(GetDocument()); }

// Matches the object name, which the constructor set to the command number in decimal. Returns
// null for other numbers, so callers test the result.
QPushButton* CElstView::Button(unsigned id) const {
  for (QPushButton* b : buttons_)
    if (b->objectName() == QString::number(id)) return b;
  return nullptr;
}

// Before the first layout only the track number is set; afterwards SelectTrack also retitles the
// frame and refills the list. The channel and the extent are ignored.
void CElstView::ShowTrack(int track, int channel, int32_t) {
  (void)channel;
  if (track == displayTrack_) return;
  if (laidOut_) SelectTrack(track);
  else SetDisplayTrack(track);
}

void CElstView::SetDisplayTrack(int track) {
  displayTrack_ = track;
  list_->SetTrack(track);
}

// A track missing from the sequence leaves the display as it is. The new track is set before
// Refill, so that the list is filled from it.
void CElstView::SelectTrack(int track) {
  if (track == 127 || track == displayTrack_) return;
  CMidDoc* doc = GetMidDoc();
  CMidiTrack* t = doc ? doc->sequence.GetTrack(track) : nullptr;
  if (!t) return;
  if (MdiChildFrame* frame = GetParentFrame())
    doc->SetFrameTitle(frame, QString::fromStdString(t->GetName(7)).left(128));
  SetDisplayTrack(track);
  list_->Refill();
}

// Stops at the last track, while OnNextPage itself wraps: with last index 5 shown, this is false
// but OnNextPage would go to the first track.
bool CElstView::CanNextPage() const {
  CMidDoc* doc = GetMidDoc();
  return doc && !allTracks_ && displayTrack_ != 127 && displayTrack_ < doc->sequence.GetLastTrackIndex();
}

bool CElstView::CanPrevPage() const {
  CMidDoc* doc = GetMidDoc();
  return doc && !allTracks_ && displayTrack_ != 127 && displayTrack_ > 0 && doc->sequence.GetTrackCount() >= 2;
}

void CElstView::OnNextPage() {
  CMidDoc* doc = GetMidDoc();
  if (!doc || allTracks_ || displayTrack_ == 127) return;
  int next = doc->sequence.GetNextTrackIndex(displayTrack_);
  // A result outside 0..126 counts as no further track, and paging starts again at the first.
  // OnPrevPage mirrors this with the last track.
  if (next < 0 || next >= 127) next = doc->sequence.GetFirstTrackIndex();
  SelectTrack(next);
}

void CElstView::OnPrevPage() {
  CMidDoc* doc = GetMidDoc();
  if (!doc || allTracks_ || displayTrack_ == 127) return;
  int prev = doc->sequence.GetPrevTrackIndex(displayTrack_);
  if (prev < 0 || prev >= 127) prev = doc->sequence.GetLastTrackIndex();
  SelectTrack(prev);
}

// One box can stand for several bits: with a mask of 0x1F, clearing Control (0x1E4) leaves 0x1B.
void CElstView::OnFilter(int box, bool on) {
  if (box < 0 || box >= 5) return;
  if (on) list_->kindMask |= kFilterBits[box];
  else list_->kindMask &= ~kFilterBits[box];
  // Needed when the call does not come from a click. setChecked does not emit clicked, so OnFilter
  // is not entered again.
  filters_[static_cast<size_t>(box)]->setChecked(on);
  list_->Refill();
}

void CElstView::OnDeleteTrack() {
  CMidDoc* doc = GetMidDoc();
  if (!doc || displayTrack_ == 0 || displayTrack_ == 127) return;
  SetCurrentMidDoc(doc);
  // The edit is cancelled before the deletion, so it does not outlast the track its event belongs
  // to.
  list_->EndEdit(false);
  doc->sequence.DeleteTrack(displayTrack_, true, true);
  doc->SetModifiedFlag(true);
}

void CElstView::RegisterCommands() {
  // Handlers copy this lambda and call it when they run, so they get the document of that moment
  // and must test it for null. Capturing it by reference would dangle once this method returns.
  auto doc = [this] { return GetMidDoc(); };
  OnCommand(57602, [this] {
    if (MdiChildFrame* frame = GetParentFrame()) frame->close();
  });
  OnCommand(22400, [this, doc] {
    CMidDoc* d = doc();
    if (!d) return;
    d->synchronize = d->synchronize ? 0 : 1;
    if (d->synchronize) list_->SyncTopRow(true);
  });
  OnUpdateCommand(22400, [doc](CmdUI& ui) { ui.SetCheck(doc() && doc()->synchronize ? 1 : 0); });
  OnCommand(20901, [this] { list_->OnNewEvent(); });
  OnCommand(20905, [this] { list_->OnDeleteEvent(); });
  OnCommand(20900, [this] { list_->EndEdit(true); });
  OnCommand(20904, [this] { list_->EndEdit(false); });
  OnCommand(57637, [this, doc] {
    CMidDoc* d = doc();
    if (!d || displayTrack_ == 127) return;
    SetCurrentMidDoc(d);
    d->sequence.PasteEvents(displayTrack_, kNoTime, false, 0);
    list_->Refill();
  });
  OnCommand(57642, [this, doc] {
    CMidDoc* d = doc();
    if (!d || displayTrack_ == 127) return;
    SetCurrentMidDoc(d);
    d->sequence.SelectTracks(displayTrack_, displayTrack_, 0x1FFFF);
    list_->Refill();
  });
  // The Realtime menu's transport commands act as the piano roll's.
  for (const unsigned id : {22439u, 22440u, 22425u, 22426u, 32924u}) {
    OnCommand(id, [doc, id] { CMidView::RunTransportCommand(doc(), id, nullptr); });
    OnUpdateCommand(id, [doc, id](CmdUI& ui) { CMidView::UpdateTransportCommand(doc(), id, ui); });
  }
  OnCommand(22457, [this, doc] { if (CMidDoc* d = doc()) d->PasteSpecial(this, displayTrack_); });
  OnCommand(22458, [this, doc] { if (CMidDoc* d = doc()) d->SelectDialog(this, displayTrack_); });
  OnCommand(22465, [this, doc] { if (CMidDoc* d = doc()) d->RunVelocityDuration(this); });
  OnCommand(22466, [this, doc] { if (CMidDoc* d = doc()) d->RunDrumPatternDialog(this); });
  OnCommand(22474, [doc] { if (CMidDoc* d = doc()) d->RunMetronomeSettings(); });
  OnCommand(22468, [this, doc] {
    // Turns the one-based channel into a zero-based one: 1 gives 0, 16 gives 15, and the initial
    // -1 gives 255.
    if (CMidDoc* d = doc()) d->RunInstrumentSettings(this, displayTrack_, displayChannel_ >= 1 ? displayChannel_ - 1 : 255);
  });
  OnCommand(22419, [this, doc] {
    if (CMidDoc* d = doc(); d && displayTrack_ != 127) RunTrackProperties(*d, displayTrack_, this);
  });
  OnCommand(32808, [this] { OnNextPage(); });
  OnUpdateCommand(32808, [this](CmdUI& ui) { ui.Enable(CanNextPage()); });
  OnCommand(32807, [this] { OnPrevPage(); });
  OnUpdateCommand(32807, [this](CmdUI& ui) { ui.Enable(CanPrevPage()); });
  OnCommand(22441, [doc] { if (CMidDoc* d = doc()) d->Rewind(); });
  OnCommand(22460, [this] { OnDeleteTrack(); });
  OnUpdateCommand(22460, [this](CmdUI& ui) { ui.Enable(displayTrack_ != 0 && displayTrack_ != 127); });
}

// The focused edit field comes first, then the registered handlers. A command the field takes
// returns early, without reaching the list's own Paste or the button update below.
bool CElstView::OnCmdMsg(unsigned id, Pass pass, CmdUI* ui) {
  // An in-place edit field takes Copy, Cut and Paste for its own text.
  if (id == 57634 || id == 57635 || id == 57637) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus != this && focus != list_ && isAncestorOf(focus)) {
      if (pass == Pass::Query) return true;
      auto* edit = dynamic_cast<CMidiValueEdit*>(focus);
      if (pass == Pass::Update) {
        if (ui) ui->Enable(!edit || edit->CanEditCommand(id));
        return true;
      }
      if (edit) return edit->OnEditCommand(id);
      const char* slot = id == 57634 ? "copy" : id == 57635 ? "cut" : "paste";
      // Other focused widgets are called by slot name; the result is false if the widget has no
      // such slot.
      return QMetaObject::invokeMethod(focus, slot);
    }
  }
  if (CMidDoc* d = GetMidDoc()) SetCurrentMidDoc(d);
  const bool handled = View::OnCmdMsg(id, pass, ui);
  // Buttons follow their commands' state.
  if (pass == Pass::Execute)
    for (unsigned b : {32807u, 32808u}) {
      // Runs the update handler by hand, so that a command which changed the track also enables or
      // greys the paging buttons.
      CmdUI state(b);
      View::OnCmdMsg(b, Pass::Update, &state);
      if (QPushButton* button = Button(b)) button->setEnabled(state.Enabled());
    }
  return handled;
}

void CElstView::OnActivateView(bool activate, View* activated, View* deactivated) {
  View::OnActivateView(activate, activated, deactivated);
  if (CMidDoc* d = GetMidDoc(); d && activate) SetCurrentMidDoc(d);
  // Runs on deactivation too, unlike the change of current document above.
  list_->UpdateEditing();
}

bool CElstView::TakesKeys() const { return list_->EditedEvent() != nullptr; }

// The order matters: laidOut_ must be set before Layout, which otherwise returns at once, and the
// header geometry must exist before the column rectangles are copied from it.
void CElstView::OnInitialUpdate() {
  CMidDoc* doc = GetMidDoc();
  list_->SetDocument(doc, this, displayTrack_);
  laidOut_ = true;
  Layout();
  list_->Setup();
  for (size_t i = 0; i < headers_.size(); ++i) {
    const QRect g = headers_[i]->geometry();
    list_->columnRects[i] = QRect(g.left() - list_->geometry().left(), 0, g.width(), g.height());
  }
  // Layout stretches header 5 across the hidden headers, so its column is cut back to end just
  // before column 6: Dx(252) is 378, which gives a right edge of 377.
  list_->columnRects[5].setRight(list_->columnRects[6].left() - 1);
  for (size_t i = 0; i < filters_.size(); ++i)
    filters_[i]->setChecked((list_->kindMask & kFilterBits[i]) == kFilterBits[i]);
  scrollWhenPlaying_->setChecked(list_->scrollWhenPlaying);
  list_->Refill();
  for (unsigned b : {32807u, 32808u}) {
    CmdUI state(b);
    View::OnCmdMsg(b, Pass::Update, &state);
    if (QPushButton* button = Button(b)) button->setEnabled(state.Enabled());
  }
}

void CElstView::OnUpdate(View* sender, intptr_t hint, void* hintObject) {
  // The cast checks nothing, so a sender's hint object must really be a CMidiUpdateHint.
  list_->OnUpdate(sender, static_cast<int>(hint), static_cast<const CMidiUpdateHint*>(hintObject));
}

// Stacks the rows from the top: buttons at y 5, filters at 5 + 23 + 5 = 33, headers at 61, and the
// list from 77 to the bottom.
void CElstView::Layout() {
  if (!laidOut_) return;
  const int w = width(), h = height();
  int x = Dx(4);
  const int rowH = Dy(14);
  int y = Dy(3);
  for (size_t i = 0; i < buttons_.size(); ++i) {
    QPushButton* b = buttons_[i];
    const int bw = i < 2 ? Dx(14) : Dx(40);
    b->setGeometry(x, y, bw, rowH);
    // Hidden buttons take no space. isHidden tells only of an explicit hide, whereas isVisible
    // would also be false for every button while the view itself is not yet shown.
    if (!b->isHidden()) x += bw + Dx(3);
  }
  const int sw = scrollWhenPlaying_->sizeHint().width();
  // Aligned to the right edge, but in a narrow view it stays to the right of the buttons.
  scrollWhenPlaying_->setGeometry(std::max(x, w - sw - Dx(4)), y, sw, rowH);
  y += rowH + Dy(3);
  x = Dx(4);
  for (QCheckBox* box : filters_) {
    const int bw = box->sizeHint().width();
    box->setGeometry(x, y, bw, rowH);
    x += bw + Dx(8);
  }
  y += rowH + Dy(3);
  const int headerH = Dy(10);
  for (size_t i = 0; i < headers_.size(); ++i) {
    int fw = Dx(kHeaders[i].width);
    // Takes the rest of the width but at least its own: a view 600 pixels wide gives 600 - 336 =
    // 264, a very narrow one 42.
    if (i == 5) fw = std::max(fw, w - Dx(kHeaders[i].x));
    headers_[i]->setGeometry(Dx(kHeaders[i].x), y, fw, headerH);
  }
  y += headerH;
  list_->setGeometry(0, y, w, std::max(0, h - y));
  // The first call comes from OnInitialUpdate before the list's Setup, hence the test.
  if (list_->Ready()) list_->doItemsLayout();
}

void CElstView::resizeEvent(QResizeEvent* event) {
  View::resizeEvent(event);
  Layout();
}

void CElstView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Automatic filling is off, so the view has to paint its whole background here.
  p.fillRect(rect(), background_);
}
