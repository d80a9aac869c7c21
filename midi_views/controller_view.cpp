/*
 * Shows one curve of the displayed track, either note velocity, tempo or a controller, and writes
 * edits to it back into the song. The combo's item data decides the curve; the view finds the
 * track that holds its events, and Rebuild empties the pane and fills it from that track. An edit
 * goes the other way: the pane calls OnPaneEdited, which applies the points to the song and to a
 * linked score as one undo group. OnUpdate brings in changes made elsewhere, by rebuilding or by
 * copying another pane's points. Across, the pane takes its time range from the view's mapping, so
 * that mapping has to be set up before the pane follows it.
 */
#include "midi_views/controller_view.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <climits>

#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_track.h"
#include "midi/model/song_time.h"
#include "midi_views/keyboard_strip.h"
#include "midi_views/mid_doc.h"
#include "midi_views/midi_view_services.h"
#include "platform/resources.h"
#include "playback/links/score_write_back.h"
#include "settings/settings_profile.h"

namespace {

// Controller names are looked up as kControllerTexts plus the controller number, so 1 to 127 use
// 33001 to 33127, ending just below the velocity text.
constexpr unsigned kVelocityText = 33128, kTempoText = 33129, kControllerTexts = 33000;
constexpr SettingId kComboIndexSetting = CGrCtGraphCombo::kIndexSetting, kBackgroundSetting = 33251, kGraphSetting = 33252;
constexpr int kMaxPointText = 39;
constexpr COLORREF kWhite = 0x00FFFFFF;

// Range, default and style depend on the kind alone, so all controllers share one setup.
enum CurveKind { kVelocityKind, kTempoKind, kControllerKind };

CurveKind KindOf(int choice) {
  return choice == kGraphVelocity ? kVelocityKind : choice == kGraphTempo ? kTempoKind : kControllerKind;
}

// Zero is not a choice, which lets Choice() and SelectedData() use it for "no curve".
bool IsChoice(int data) { return data == kGraphVelocity || data == kGraphTempo || (data >= 1 && data <= 127); }

// The item data of entry i: 255, 254, then 1..127.
int EntryData(int index) { return index == 0 ? kGraphVelocity : index == 1 ? kGraphTempo : index - 1; }

// Holds the wait cursor for a scope. Override cursors form a stack in Qt, so set_ makes sure that
// only a cursor pushed here is popped again.
class WaitCursor {
 public:
  WaitCursor() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      set_ = true;
    }
  }
  ~WaitCursor() {
    if (set_) QGuiApplication::restoreOverrideCursor();
  }

 private:
  bool set_ = false;
};

// The entries: white boxes with the text 5 pixels in, inverted while selected in the open list.
class GraphComboDelegate : public QStyledItemDelegate {
 public:
  explicit GraphComboDelegate(CGrCtView* view, QObject* parent) : QStyledItemDelegate(parent), view_(view) {}
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    if (!view_) return {64, 12};
    // An entry is as wide as the keyboard and three quarters of the ruler's height: an AxesWidth
    // of 20 gives 15 pixels. The minimum of 1 keeps the height positive.
    return {view_->Mapping().KeybWidth, std::max(1, view_->Mapping().AxesWidth * 3 / 4)};
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool inverted = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
    const QRect r = option.rect;
    painter->save();
    painter->fillRect(r, inverted ? Qt::black : Qt::white);
    painter->setPen(inverted ? Qt::black : Qt::white);
    painter->drawRect(r.adjusted(0, 0, -1, -1));
    QFont font(QStringLiteral("Arial"));
    font.setWeight(QFont::Light);
    // Qt needs a pixel size above zero, hence the lower bound for an empty rectangle.
    font.setPixelSize(std::max(1, std::min(r.width(), r.height())));
    painter->setFont(font);
    painter->setPen(inverted ? Qt::white : Qt::black);
    painter->drawText(r.adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    painter->restore();
  }

 private:
  // Becomes null when the view is destroyed; sizeHint then falls back to a fixed size.
  QPointer<CGrCtView> view_;
};

}  // namespace

// ---- The combo ----

CGrCtGraphCombo::CGrCtGraphCombo(CGrCtView* view) : QComboBox(view), view_(view) {
  setObjectName(QString::number(kControlId));
  setMaxVisibleItems(18);
  setItemDelegate(new GraphComboDelegate(view, this));
  Fill();
  // Needs the filled list, since an index without an entry cannot be selected.
  setCurrentIndex(SavedIndex());
}

void CGrCtGraphCombo::Fill() {
  clear();
  // Each entry carries its choice as item data, so the rest of the code need not know the list
  // order: entry 0 is velocity, entry 1 tempo, entry 2 controller 1.
  for (int i = 0; i < kEntryCount; ++i) addItem(EntryText(EntryData(i)), EntryData(i));
}

QString CGrCtGraphCombo::EntryText(int data) {
  if (data == kGraphVelocity) return LoadResString(kVelocityText);
  if (data == kGraphTempo) return LoadResString(kTempoText);
  return data >= 1 && data <= 127 ? LoadResString(kControllerTexts + data) : QString();
}

// A stored index outside the list falls back to 0, the velocity entry.
int CGrCtGraphCombo::SavedIndex() {
  const int index = GetSettingInt(kComboIndexSetting);
  return index >= 0 && index < kEntryCount ? index : 0;
}

void CGrCtGraphCombo::SaveIndex(int index) {
  WriteSettingInt(kComboIndexSetting, index >= 0 && index < kEntryCount ? index : 0);
}

// With nothing selected the result is 0, which IsChoice rejects.
int CGrCtGraphCombo::SelectedData() const {
  const int index = currentIndex();
  return index < 0 ? 0 : itemData(index).toInt();
}

void CGrCtGraphCombo::Place(int keybWidth, int axesWidth) {
  // The selection field is the combo's height here; its left and top stay.
  const QRect r = geometry();
  // The right edge is put at the keyboard's right edge, so the width shrinks by the combo's own
  // left offset: 60 wide with left 2 gives 58.
  setGeometry(r.left(), r.top(), std::max(1, keybWidth - r.left()), std::max(1, axesWidth));
  // The delegate takes entry sizes from the view's mapping, so the list has to be laid out again
  // when that changes.
  if (view()) view()->doItemsLayout();
}

void CGrCtGraphCombo::enterEvent(QEnterEvent* event) {
  // A child widget otherwise inherits whatever cursor its parent has set.
  setCursor(Qt::ArrowCursor);
  QComboBox::enterEvent(event);
}

// ---- The pane ----

CGrCtControllerPane::CGrCtControllerPane(CGrCtView* view) : CGrCtGraphPane(view), view_(view) {}

// Gives the curve a value from tick 0 on, even if the song has no event for it. The point is not
// an edit, so the modified mark is cleared.
void CGrCtControllerPane::AddStartPoint() {
  Data().SetPoint(0, Data().defaultValue, graph_point::kFixed);
  ClearModified();
}

// Adds a point as if set by the user, but without leaving the pane marked as edited.
bool CGrCtControllerPane::AddUserPoint(int32_t time, int value) {
  Data().SetPoint(time, value, graph_point::kUser);
  ClearModified();
  return true;
}

int CGrCtControllerPane::CountUserPoints() const {
  int n = 0;
  for (int i = 0; i < Data().GetCount(); ++i) n += Data().IsDerived(i) ? 0 : 1;
  return n;
}

// Walks the points that are not derived. The caller passes the previous index, -1 to begin with,
// and gets the next one back; on false all three arguments are unchanged.
bool CGrCtControllerPane::GetNextUserPoint(int& index, int32_t& time, int& value) const {
  for (int i = index + 1; i < Data().GetCount(); ++i) {
    if (Data().IsDerived(i)) continue;
    const GraphPoint p = Data().GetPoint(i);
    index = i;
    // Adding a half before the cast rounds a positive time to the nearest tick, 479.6 becoming
    // 480. The clamp comes first because converting an out-of-range double to an integer is
    // undefined.
    time = static_cast<int32_t>(std::clamp(p.x + 0.5, double(INT32_MIN), double(INT32_MAX)));
    value = p.value;
    return true;
  }
  return false;
}

int CGrCtControllerPane::ValueAt(int32_t time) const { return Data().ValueAt(time, Data().defaultValue); }

void CGrCtControllerPane::DrawBackground(DrawContext& dc, int x, int y) {
  CGrCtGraphPane::DrawBackground(dc, x, y);
  const RECT plot = PlotRect();
  if (view_ && plot.right > plot.left && plot.bottom > plot.top)
    view_->DrawPaneBackground(dc, RECT{plot.left + x, plot.top + y, plot.right + x, plot.bottom + y});
}

// Rounds to a whole tick, not below 0, before snapping to the document's grid. Without a document
// the position stays as it is.
double CGrCtControllerPane::SnapX(double x) {
  CMidDoc* doc = view_ ? view_->GetMidDoc() : nullptr;
  if (!doc) return x;
  return doc->SnapToGrid(static_cast<int32_t>(std::clamp(x + 0.5, 0.0, double(INT32_MAX))));
}

unsigned CGrCtControllerPane::ClipboardFormat() { return RegisterGcmiFormat(); }

void CGrCtControllerPane::OnGraphEdited() {
  if (view_) view_->OnPaneEdited();
}

// Outside the plot in either direction both texts go out empty, which clears what the last
// position showed.
void CGrCtControllerPane::OnHover(bool insideX, double x, bool insideY, int32_t value) {
  if (!view_) return;
  QString time, text;
  if (insideX && insideY) {
    time = QString::fromStdString(FormatMidiTime(static_cast<int32_t>(std::clamp(x, 0.0, double(INT32_MAX))),
                                                 MidiTimeDisplayFormat(), false))
               .left(kMaxPointText);
    text = QString::number(value);
  }
  view_->ShowStatusTexts(time, text);
}

// Keeps the visible value range when the height changes by recomputing the values per pixel: 30 to
// 200 over 85 pixels gives 2. The range is read before the base class takes the new size.
void CGrCtControllerPane::SetClientSize(int width, int height) {
  const RECT plot = PlotRect();
  const int newHeight = height - plot.top;
  if (ViewY1() > ViewY0() && newHeight > 0)
    SetValueScale(1, (ViewY1() - ViewY0()) / newHeight, ViewY1());
  CGrCtGraphPane::SetClientSize(width, height);
}

// ---- The view ----

CGrCtView::CGrCtView(QWidget* parent) : CMidView(kController, parent) {
  // The graph combo takes the channel combo's place.
  delete combo_;
  combo_ = nullptr;
  vbar_->hide();
  graphCombo_ = new CGrCtGraphCombo(this);
  graphCombo_->Place(m_.KeybWidth, m_.AxesWidth);
  // Connected only now, because filling the combo and restoring its index also emit this signal,
  // which would save the index and rebuild before there is a pane.
  connect(graphCombo_, &QComboBox::currentIndexChanged, this, [this] { OnSelchangeGraphCombo(); });
  // The mask keeps the three colour bytes of the stored integer and drops the top one.
  background_ = static_cast<COLORREF>(GetSettingInt(kBackgroundSetting)) & 0x00FFFFFF;
  graphColour_ = static_cast<COLORREF>(GetSettingInt(kGraphSetting)) & 0x00FFFFFF;
  pane_ = new CGrCtControllerPane(this);
  pane_->SetFrame(true, false, kValueStripWidth, 0, 1);
  // The pane needs a range and style even if the combo has no valid entry, so velocity stands in.
  const int choice = IsChoice(graphCombo_->SelectedData()) ? graphCombo_->SelectedData() : kGraphVelocity;
  SetupForChoice(choice);
  pane_->SetColours(0, background_, graphColour_, 0, 0, kWhite, kWhite, background_);
  pane_->SetColours(1, background_, graphColour_, 0, 0, kWhite, kWhite, background_);
  pane_->setGeometry(0, 0, 10, 10);
  PlacePane();
}

CGrCtView::~CGrCtView() {
  // The family's destruction gives back the channel it used; this view took none.
  displayChannel_ = -1;
  SetPianoRollOf(nullptr);
  // Deleted here, while the view's own members still exist, and not later as a child by the
  // QWidget destructor.
  delete pane_;
  pane_ = nullptr;
}

// The curve to show, or 0 if there is none: track 127, no channel, or no valid entry. This holds
// for tempo too, although its events do not depend on the displayed track.
int CGrCtView::Choice() const {
  if (displayTrack_ == 127 || displayChannel_ < 0 || !graphCombo_) return 0;
  const int data = graphCombo_->SelectedData();
  return IsChoice(data) ? data : 0;
}

// Tempo is read from and written to the song's first track, whichever track is displayed. Null
// means there is nothing to show or edit.
CMidiTrack* CGrCtView::GetControllerTrack(int choice) const {
  CMidDoc* doc = GetMidDoc();
  if (!doc) return nullptr;
  if (choice == kGraphTempo) {
    const int first = doc->sequence.GetFirstTrackIndex();
    return first == kNoTrack ? nullptr : doc->sequence.GetTrack(first);
  }
  return displayTrack_ == 127 ? nullptr : doc->sequence.GetTrack(displayTrack_);
}

void CGrCtView::SetupForChoice(int choice) {
  // Within one kind only the choice is noted, so going from controller 7 to 10 keeps the current
  // value view. A change of kind resets range, scale and style.
  if (setUpChoice_ >= 0 && KindOf(setUpChoice_) == KindOf(choice)) {
    setUpChoice_ = choice;
    return;
  }
  setUpChoice_ = choice;
  int low = 0, high = 127;
  switch (KindOf(choice)) {
    case kVelocityKind:
      defaultValue_ = 85;
      pane_->SetStyle(false, true, false, false, false, false);
      break;
    case kTempoKind:
      defaultValue_ = 120;
      low = 30;
      high = 200;
      pane_->SetStyle(false, false, false, true, false, true);
      break;
    case kControllerKind:
      defaultValue_ = 85;
      pane_->SetStyle(false, false, false, true, false, false);
      break;
  }
  pane_->SetRanges(0, kXMaximum, low, high);
  pane_->SetValueScale(1, 1, high);
  pane_->SetXScale(1, 1, 0);
  // AddStartPoint and ValueAt take their fallback from here, for instance 120 for tempo.
  pane_->Data().defaultValue = defaultValue_;
  pane_->ResetValueView();
}

// Reloads the curve from the song. If there is no choice, track or document it returns before
// touching the pane, so the previous points remain.
void CGrCtView::Rebuild() {
  const int choice = Choice();
  CMidiTrack* track = GetControllerTrack(choice);
  CMidDoc* doc = GetMidDoc();
  if (!choice || !track || !doc || !pane_) return;
  WaitCursor wait;
  SetupForChoice(choice);
  pane_->Data().RemoveAll();
  pane_->Data().defaultValue = defaultValue_;
  pane_->AddStartPoint();
  // FillGraph receives the track but no document, so the document is made current first.
  SetCurrentMidDoc(doc);
  FillGraph(*track, *pane_, displayChannel_, choice);
  // Loading is not an edit.
  pane_->ClearModified();
  pane_->Invalidate(false);
  update();
}

// The reverse of Rebuild: writes the pane's points into the track, marks the document modified and
// refreshes the linked score.
void CGrCtView::ApplyPaneToSong() {
  const int choice = Choice();
  CMidiTrack* track = GetControllerTrack(choice);
  CMidDoc* doc = GetMidDoc();
  if (!choice || !track || !doc || !pane_) return;
  WaitCursor wait;
  SetCurrentMidDoc(doc);
  // The velocity write takes no channel, whereas the other curves are written for the displayed
  // channel.
  if (choice == kGraphVelocity) ApplyVelocityGraph(*track, *pane_, choice, pane_);
  else ApplyGraph(*track, *pane_, displayChannel_, choice, doc->sequence, pane_);
  doc->SetModifiedFlag(true);
  RefreshScoreGraphicalController(FindLinkedScoreDoc(*doc));
}

void CGrCtView::OnPaneEdited() {
  CMidDoc* doc = GetMidDoc();
  if (!doc || !pane_) return;
  // The writes notify other code, and the view may be gone when they return. After each one the
  // guard is tested before a member is used; doc is a local and needs no view.
  QPointer<CGrCtView> alive(this);
  SetCurrentMidDoc(doc);
  // Both writes of a score's partner are one undo step.
  BeginMidiUndoGroup(nullptr, 0);
  ApplyPaneToSong();
  if (alive && doc->scoreLink.header) {
    // The score's tempo graph is rebuilt from the changed song first, then the pane is applied a
    // second time.
    BuildTempoGraphFromMidi(*doc, doc->scoreLink.header);
    if (alive) ApplyPaneToSong();
  }
  // The calls above may have made another document current, and the undo group is closed without
  // naming one. Closing is unconditional so that the group ends even if the view has gone.
  SetCurrentMidDoc(doc);
  EndMidiUndoGroup(nullptr, 0);
  if (alive && pane_) pane_->ClearModified();
}

void CGrCtView::OnSelchangeGraphCombo() {
  CGrCtGraphCombo::SaveIndex(graphCombo_->currentIndex());
  Rebuild();
  InvalidateLogical(RECT{}, 0);
}

void CGrCtView::PlacePane() {
  if (!pane_) return;
  const RECT c = ClientRect();
  // Over the family's vertical bar, so the plot ends where the piano roll's note area does.
  const QRect r(0, m_.AxesWidth, width(), c.bottom - m_.AxesWidth);
  if (r.width() <= 0 || r.height() <= 0) {
    pane_->hide();
    return;
  }
  if (pane_->geometry() != r) pane_->setGeometry(r);
  // Has to precede FollowMapping, which returns at once while the client size is empty.
  pane_->FitClientToWidget();
  pane_->show();
  FollowMapping();
}

// Gives the pane the times at the keyboard's right edge and at its own right edge, so a tick lies
// in the same pixel column in the curve and the ruler. PlacePane puts the pane at x 0, so view and
// pane columns are equal.
void CGrCtView::FollowMapping() {
  if (!pane_ || pane_->ClientSize().isEmpty()) return;
  SetupMapping(nullptr);
  const int left = m_.KeybWidth, right = pane_->x() + pane_->ClientSize().width();
  pane_->ShowXRange(left, dc_.DPtoLPX(left), dc_.DPtoLPX(right));
}

void CGrCtView::DrawPaneBackground(DrawContext& dc, const RECT& plot) {
  CMidDoc* doc = GetMidDoc();
  if (!doc || displayTrack_ == 127 || !pane_) return;
  // The pane's pixels are the view's, moved up by the ruler.
  const POINT origin = dc.SetViewportOrg(-pane_->x(), -pane_->y());
  // The plot comes in pane pixels and is turned into view pixels: with the pane at y 20, a top of
  // 5 becomes 25, and the moved origin brings it back to 5 on the pane.
  const RECT clip{plot.left + pane_->x(), plot.top + pane_->y(), plot.right + pane_->x(), plot.bottom + pane_->y()};
  SetupMapping(&dc);
  dc.IntersectClipRect(clip);
  // Vertically the note area is the track's own key range fitted into the plot (the piano roll's
  // scale would put its notes at the piano roll's heights, below the curve's range); across, it
  // keeps the piano roll's time mapping.
  int low = 0x7FFF, high = -1;
  doc->sequence.GetPitchRange(&low, &high, 0, INT_MAX, displayTrack_);
  // An untouched low means that the track has no notes; keys 51 to 68 are then shown.
  if (low == 0x7FFF || high < low) low = 51, high = 68;
  // Leaves one spare key on each side within the keyboard, so notes 60 to 64 show keys 59 to 65.
  // Using low as the lower bound for high keeps the range from turning over.
  low = std::clamp(low - 1, CKeyBoard::kFirstNote, CKeyBoard::kFirstNote + CKeyBoard::kKeyCount - 1);
  high = std::clamp(high + 1, low, CKeyBoard::kFirstNote + CKeyBoard::kKeyCount - 1);
  int32_t bottom = 0, top = 0;
  CKeyBoard::GetKeyLogRange(low - CKeyBoard::kFirstNote, &bottom, nullptr);
  CKeyBoard::GetKeyLogRange(high - CKeyBoard::kFirstNote, nullptr, &top);
  // Maps the key range onto the clip height, centre to centre, with a negative viewport extent so
  // that higher keys lie higher. Keys from 100 to 300 on pixels 40 to 140 put 200 at pixel 90, 300
  // at 40 and 100 at 140.
  dc_.SetWindowExt(m_.WindXExt, std::max<int32_t>(1, top - bottom));
  dc_.SetWindowOrg(m_.WindXOrg, bottom + (top - bottom) / 2);
  dc_.SetViewportExt(m_.ViewXExt, -std::max<int32_t>(1, clip.bottom - clip.top));
  dc_.SetViewportOrg(m_.ViewXOrg, (clip.top + clip.bottom) / 2);
  const RECT area = dc_.DPtoLPRect(RECT{m_.KeybWidth, clip.top, ClientRect().right, clip.bottom});
  Drawing().DrawGrid(*this, dc_, area);
  Drawing().DrawTrackEvents(*this, dc_, displayTrack_, area);
  // The pane goes on using this context, so the clip, the attached mapping and the origin are all
  // undone; a shifted origin would displace whatever it draws next.
  dc.SelectClipRect(nullptr);
  dc_.Detach();
  dc.SetViewportOrg(origin.x, origin.y);
}

void CGrCtView::DrawAreas(DrawContext& context) {
  const RECT c = ClientRect();
  const RECT ruler{m_.KeybWidth, c.top, width(), m_.AxesWidth};
  static const DcBrush kStrip(0x00E0E0E0);
  context.FillRect(RECT{c.left, c.top, width(), height()}, kStrip);
  context.IntersectClipRect(ruler);
  Drawing().DrawRuler(*this, dc_, dc_.ExtentRect(CMidDC::kRulerArea));
  context.SelectClipRect(nullptr);
  // FollowMapping sets the mapping up without a context, so it is attached to this one again
  // afterwards.
  FollowMapping();
  SetupMapping(&context);
}

void CGrCtView::resizeEvent(QResizeEvent* event) {
  CMidView::resizeEvent(event);
  // Hidden again after the base class has handled the new size, since the pane covers the bar's
  // place.
  vbar_->hide();
  PlacePane();
}

void CGrCtView::SetKeybWidth(int32_t width) {
  if (width == m_.KeybWidth) return;
  CMidView::SetKeybWidth(width);
}

void CGrCtView::PositionChannelCombo() {
  if (graphCombo_) graphCombo_->Place(m_.KeybWidth, m_.AxesWidth);
  PlacePane();
}

// Reports times only. The vertical range is inverted, INT_MAX to INT_MIN, so it contains no key.
RECT CGrCtView::GetUsedArea() const {
  CMidDoc* doc = GetMidDoc();
  return RECT{doc ? doc->usedStart : 0, INT_MAX, doc ? doc->usedEnd : 0, INT_MIN};
}

// Over the keyboard both texts stay empty. The pitch text is left empty everywhere, as heights
// here stand for curve values.
void CGrCtView::GetPointInfo(POINT point, QString* timeText, QString* pitchText) {
  timeText->clear();
  pitchText->clear();
  if (point.x < m_.KeybWidth) return;
  SetupMapping(nullptr);
  *timeText = QString::fromStdString(FormatMidiTime(dc_.DPtoLPX(point.x), MidiTimeDisplayFormat(), false))
                  .left(kMaxPointText);
}

// With a piano roll attached, this view's position is passed to the roll, which does the
// scrolling; otherwise the base class scrolls. Either way the pane takes over the resulting time
// range.
void CGrCtView::UpdateHorzScroll(bool ignored, bool redraw) {
  CMidView* roll = PianoRollOf();
  if (!roll) {
    CMidView::UpdateHorzScroll(ignored, redraw);
    FollowMapping();
    return;
  }
  ApplyViewPosition(GetViewPosition(), *roll);
  roll->UpdateHorzScroll(false, true);
  roll->update();
  FollowMapping();
}

void CGrCtView::SetDisplayTrack(int track) {
  displayTrack_ = track;
  Rebuild();
}

void CGrCtView::SetDisplayChannel(int channel) {
  // Channels arrive counted from 1 and are kept from 0, so channel 1 becomes 0, and 0 becomes -1,
  // which Choice() treats as no channel.
  displayChannel_ = channel - 1;
  Rebuild();
}

void CGrCtView::OnInitialUpdate() {
  CMidView::OnInitialUpdate();
  Rebuild();
}

// Tells whether a changed object can alter the shown curve: a tempo meta event on the first track,
// a note-on of the displayed track and channel, or a change of the chosen controller there.
// Objects that are not events do not count.
bool CGrCtView::ConcernsCurve(const CMidiObject* object, int choice) const {
  const auto* e = dynamic_cast<const CMidiEvent*>(object);
  if (!e) return false;
  CMidDoc* doc = GetMidDoc();
  if (choice == kGraphTempo) {
    auto* meta = AsMetaEvent(const_cast<CMidiEvent*>(e));
    const CMidiTrack* track = e->GetTrack();
    return meta && meta->IsMetaType(kMetaTempo) && doc && track &&
           track->number() == doc->sequence.GetFirstTrackIndex();
  }
  const CMidiTrack* track = e->GetTrack();
  if (!track || track->number() != displayTrack_ || e->GetChannel() != displayChannel_) return false;
  if (choice == kGraphVelocity) return e->IsNote() && e->IsNoteOn();
  return AsControlChange(const_cast<CMidiEvent*>(e)) && e->IsController(choice);
}

void CGrCtView::OnUpdate(View* sender, intptr_t hint, void* object) {
  const auto* record = static_cast<const CMidiUpdateHint*>(object);
  const int choice = Choice();
  switch (hint) {
    case kHintTrackDeleted:
      if (choice) return;
      break;
    case kHintTrackList:
    case kHintRangeSelection:
      if (choice) Rebuild();
      return;
    case kHintEventsRangeChanged:
    case kHintEventsChanged:
    case kHintEventsMoved:
    case kHintEventsRemoved:
    case kHintEventsInserted:
      // Track 127 in the record stands for all tracks.
      if (!choice || !record || record->objects.empty() ||
          (record->track != displayTrack_ && record->track != 127))
        return;
      // One relevant event is enough for a reload; changes that leave the curve alone cost no
      // rebuild.
      if (std::any_of(record->objects.begin(), record->objects.end(),
                      [&](const CMidiObject* o) { return ConcernsCurve(o, choice); }))
        Rebuild();
      return;
    case kUpdateGraph: {
      if (!choice || !record || !pane_) return;
      const auto* graph = static_cast<const CGraphUpdateHint*>(record);
      const auto* other = dynamic_cast<const CGrCtControllerPane*>(graph->sender);
      // Skips this view's own pane, which already holds the points, and panes that show another
      // curve.
      if (!other || other == pane_ || graph->kind != choice) return;
      // Tempo is shared by the whole song, velocity has to match the track, and a controller the
      // track and the channel.
      const bool mine = choice == kGraphTempo ||
                        (choice == kGraphVelocity ? graph->track == displayTrack_
                                                  : graph->track == displayTrack_ && graph->channel == displayChannel_);
      if (!mine) return;
      // The other pane's points are copied as they are, without reading the song again.
      pane_->Data().Assign(other->Data());
      pane_->Invalidate(false);
      return;
    }
    case kHintLinkedPosition:
      FollowMapping();
      update(QRect(m_.KeybWidth, 0, width(), m_.AxesWidth));
      backingValid_ = false;
      return;
    case kHintMarker:
      InvalidateLogical(RECT{}, 0);
      return;
    case kHintPosition:
      // The piano roll above scrolls to the play position and brings this view with it.
      if (!PianoRollOf()) break;
      // Without a record, INT_MAX is passed as the position.
      MovePositionLine(record ? record->track : INT_MAX);
      return;
    default:
      break;
  }
  CMidView::OnUpdate(sender, hint, object);
}
