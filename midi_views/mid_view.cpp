/*
 * Shows a MIDI song in a scrollable, zoomable view and ties it to its document, its trackers and
 * its linked views. The mapping in m_ is the source for scaling: SetupMapping loads it into dc_,
 * and conversions between pixels and time or pitch hold only after that. Changes to the picture
 * clear backingValid_ and call update(), after which paintEvent has Render redraw the backing
 * image and then copies it. The position line and drag outlines are inverted on top of that image.
 * Document notices arrive in OnUpdate, while scrolling, channel and track changes are passed down
 * the chain of linked views.
 */
#include "midi_views/mid_view.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "midi/engine/engine_host.h"
#include "midi/engine/instrument_names.h"
#include "midi/engine/midi_player.h"
#include "midi/engine/midi_recorder.h"
#include "midi/model/midi_track.h"
#include "midi/model/song_time.h"
#include "midi_views/mid_doc.h"
#include "midi_views/midi_view_services.h"
#include "midi_views/song_drawing.h"
#include "platform/docview/main_frame_base.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/text.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/key_state.h"

namespace {

constexpr COLORREF kPositionColor = 0x0080A000;  // RGB(0, 160, 128)
constexpr unsigned kCmdSynchronize = 22400;
constexpr unsigned kCmdSetPlayRange = 32881;
constexpr unsigned kCmdShowMapping = 32959;
constexpr unsigned kMidiWorkspace = 30;
constexpr int kMaxPointText = 39;
// The status bar's first two panes: the time and the pitch under the mouse.
constexpr unsigned kTimePaneId = 21, kPitchPaneId = 22;

const CMidiUpdateHint* HintRecord(void* object) { return static_cast<const CMidiUpdateHint*>(object); }

}  // namespace

MidiDocView* AsMidiDocView(View* view) { return dynamic_cast<MidiDocView*>(view); }

// Builds the scroll bars, the channel combo (not for a view of all tracks) and the command table.
// displayChannel_ starts at -1, which stands for no single channel.
CMidView::CMidView(int viewClass, QWidget* parent)
    : View(parent), viewClass_(viewClass), drawing_(&TheSongDrawing()) {
  allTracks_ = viewClass == kOverview;
  if (allTracks_) m_.WindYExt = kLogYMax - kLogYMin;  // every key, until the overview has its own scale
  hbar_ = new QScrollBar(Qt::Horizontal, this);
  vbar_ = new QScrollBar(Qt::Vertical, this);
  connect(hbar_, &QScrollBar::valueChanged, this, [this](int value) {
    // settingBars_ is set while the code itself adjusts the bars, so their signals do not scroll
    // the view again. The shift undoes the scaling of UpdateHorzScroll: value 20000 at shift 2 is
    // time 80000.
    if (!settingBars_) ScrollToTime(static_cast<int32_t>(int64_t{value} << scrollShift_));
  });
  connect(vbar_, &QScrollBar::valueChanged, this, [this](int value) {
    if (settingBars_) return;
    // The bar's values grow downward but pitch grows upward, so the value is mirrored. In a range
    // of 100 to 900, the top position 100 gives the centre 900.
    const int center = vbar_->maximum() + vbar_->minimum() - value;
    m_.WindYOrg = center;
    backingValid_ = false;
    update();
  });
  if (!allTracks_) {
    combo_ = new CChanComboBox;
    combo_->CreateForView(this, m_.KeybWidth, m_.AxesWidth, 0);
    connect(combo_, &QComboBox::activated, this, [this](int index) {
      // The item data counts channels from 1, as SetDisplayChannel expects. 0 changes the display
      // alone and moves no events.
      const int channel = combo_->itemData(index).toInt();
      SetDisplayChannel(channel);
      // The selected events go to the picked channel as one undo step.
      if (CMidDoc* doc = GetMidDoc(); doc && channel > 0) {
        SetCurrentMidDoc(doc);
        doc->sequence.SetChannelOfSelection(true, this, channel);
        doc->recorder().SelectTargetTrack();
      }
    });
  }
  displayChannel_ = -1;
  PositionChannelCombo();
  setFocusPolicy(Qt::StrongFocus);
  // Every move reaches the trackers and the status texts, as on the desktop it was designed for.
  setMouseTracking(true);
  OnCommand(kCmdSynchronize, [this] { OnSynchronize(); });
  OnUpdateCommand(kCmdSynchronize, [this](CmdUI& ui) {
    CMidDoc* doc = GetMidDoc();
    ui.SetCheck(doc && doc->synchronize ? 1 : 0);
  });
  OnCommand(kCmdSetPlayRange, [this] { OnSetPlayRange(); });
  OnCommand(kCmdShowMapping, [this] { OnShowMapping(); });
  RegisterPianoRollCommands();
}

CMidView::~CMidView() {
  // Cancels a running drag and releases the mouse while the view's members still exist.
  trackers_.RemoveAll();
  // The recorder must not keep recording into a view that is gone.
  if (CMidDoc* doc = GetMidDoc(); doc && doc->recordMode && doc->recorder().view() == this)
    doc->recorder().Stop(false);
  // Gives back the channel use this view had added to its track and resets the document's forced
  // channel.
  if (GetMidDoc()) SetDisplayChannel(0);
}

CMidDoc* CMidView::GetMidDoc() const { return dynamic_cast<CMidDoc*>(GetDocument()); }

// ---- Mapping ----

void CMidView::SetWindXOrgLinked(int32_t v) {
  // Reaches this view and those after it in the chain, not those before it. Like the other seven
  // setters here it stores the value without a redraw, so the caller has to invalidate.
  for (CMidView* view = this; view; view = view->NextLinkedView()) view->m_.WindXOrg = v;
}
void CMidView::SetWindXExtLinked(int32_t v) {
  for (CMidView* view = this; view; view = view->NextLinkedView()) view->m_.WindXExt = v;
}
void CMidView::SetWindYOrgLinked(int32_t v) {
  for (CMidView* view = this; view; view = view->NextLinkedView()) view->m_.WindYOrg = v;
}
void CMidView::SetWindYExtLinked(int32_t v) {
  for (CMidView* view = this; view; view = view->NextLinkedView()) view->m_.WindYExt = v;
}
void CMidView::SetViewXOrgLinked(int32_t v) {
  for (CMidView* view = this; view; view = view->NextLinkedView()) view->m_.ViewXOrg = v;
}
void CMidView::SetViewXExtLinked(int32_t v) {
  for (CMidView* view = this; view; view = view->NextLinkedView()) view->m_.ViewXExt = v;
}
void CMidView::SetViewYOrgLinked(int32_t v) {
  for (CMidView* view = this; view; view = view->NextLinkedView()) view->m_.ViewYOrg = v;
}
void CMidView::SetViewYExtLinked(int32_t v) {
  for (CMidView* view = this; view; view = view->NextLinkedView()) view->m_.ViewYExt = v;
}

// Leaves out the vertical values, so views that share a position keep their own pitch range.
ViewPosition CMidView::GetViewPosition() const {
  return ViewPosition{m_.WindXOrg, m_.WindXExt, m_.ViewXOrg, m_.ViewXExt, m_.KeybWidth};
}

void ApplyViewPosition(const ViewPosition& position, CMidView& view) {
  view.SetWindXOrgLinked(position.WindXOrg);
  view.SetWindXExtLinked(position.WindXExt);
  view.SetViewXOrgLinked(position.ViewXOrg);
  view.SetViewXExtLinked(position.ViewXExt);
  // Comes last: unlike the setters above, it marks the linked views for redrawing, with the new
  // values already in place.
  view.SetKeybWidth(position.KeybWidth);
}

void ApplyViewMapping(const ViewMapping& mapping, CMidView& view) {
  view.SetWindXOrgLinked(mapping.WindXOrg);
  view.SetWindXExtLinked(mapping.WindXExt);
  view.SetViewXOrgLinked(mapping.ViewXOrg);
  view.SetViewXExtLinked(mapping.ViewXExt);
  view.SetWindYOrgLinked(mapping.WindYOrg);
  view.SetWindYExtLinked(mapping.WindYExt);
  view.SetViewYOrgLinked(mapping.ViewYOrg);
  view.SetViewYExtLinked(mapping.ViewYExt);
  view.SetKeybWidth(mapping.KeybWidth);
  view.SetAxesWidth(mapping.AxesWidth);
}

void CMidView::SetKeybWidth(int32_t width) {
  for (CMidView* view = this; view; view = view->NextLinkedView()) {
    view->m_.KeybWidth = width;
    view->PositionChannelCombo();
    view->backingValid_ = false;
    view->update();
  }
}

// The area without the scroll bars, clamped to 0 so that a tiny window does not give a negative
// size.
RECT CMidView::ClientRect() const {
  return RECT{0, 0, std::max(0, width() - kScrollBarWidth), std::max(0, height() - kScrollBarWidth)};
}

// dc_ holds a copy of the mapping, so a change to m_ has no effect on conversions until this runs.
void CMidView::ApplyMapping() {
  dc_.SetViewportExt(m_.ViewXExt, m_.ViewYExt);
  dc_.SetWindowExt(m_.WindXExt, m_.WindYExt);
  dc_.SetViewportOrg(m_.ViewXOrg, m_.ViewYOrg);
  dc_.SetWindowOrg(m_.WindXOrg, m_.WindYOrg);
}

// Converts the four areas, which meet at (KeybWidth, AxesWidth), to logical units and hands them
// to the document. It depends on ApplyMapping having run. The result is false without a document.
bool CMidView::StoreAreaExtents(const RECT& c) {
  dc_.ExtentRect(CMidDC::kKeyboardArea) = dc_.DPtoLPRect(RECT{c.left, m_.AxesWidth, m_.KeybWidth, c.bottom});
  dc_.ExtentRect(CMidDC::kNoteArea) = dc_.DPtoLPRect(RECT{m_.KeybWidth, m_.AxesWidth, c.right, c.bottom});
  dc_.ExtentRect(CMidDC::kRulerArea) = dc_.DPtoLPRect(RECT{m_.KeybWidth, c.top, c.right, m_.AxesWidth});
  dc_.ExtentRect(CMidDC::kCornerArea) = dc_.DPtoLPRect(RECT{c.left, c.top, m_.KeybWidth, m_.AxesWidth});
  CMidDoc* doc = GetMidDoc();
  if (!doc) return false;
  for (int i = 0; i < CMidDC::kAreaCount; ++i) doc->extentRects[i] = dc_.ExtentRect(CMidDC::Area(i));
  const int32_t right = dc_.DPtoLPX(c.right);
  // The song is made to reach the right edge of the view: at length 5000 with the edge at 7680 it
  // is lengthened to 7680.
  if (doc->songLength < right) doc->LengthenSong(right, true);
  return true;
}

// Needed before converting coordinates. With a context it also attaches dc_ to it for drawing;
// with null it just refreshes the mapping and the stored extents.
void CMidView::SetupMapping(DrawContext* context) {
  if (context) dc_.Attach(context);
  const RECT c = ClientRect();
  const bool heightUnset = m_.ViewYExt == kUnsetYExt;
  // The vertical centre and height of the note area (a view of all tracks takes them too until it
  // has a scale of its own).
  m_.ViewYOrg = (m_.AxesWidth + c.top + c.bottom) / 2;
  // Negative because pitch grows upward while pixels grow downward: AxesWidth 40 and bottom 440
  // give -400.
  if (heightUnset && c.top != c.bottom) m_.ViewYExt = m_.AxesWidth + c.top - c.bottom;
  ApplyMapping();
  if (!StoreAreaExtents(c)) return;
  CMidDoc* doc = GetMidDoc();
  // A height worked out while the view is hidden is not kept, so it is computed afresh once the
  // view is visible.
  if (heightUnset && !isVisible()) m_.ViewYExt = kUnsetYExt;
  // The mapping is remembered per track, so views without a track of their own (127 or all tracks)
  // are left out. The class qualifier makes the call go to the base version, past any override.
  if (viewClass_ != kController && !allTracks_ && displayTrack_ != 127)
    doc->MidiDocumentCore::SetTrackSettings(displayTrack_, &m_);
}

// ---- Scroll bars ----

void CMidView::UpdateHorzScroll(bool, bool) {
  SetupMapping(nullptr);
  const RECT c = ClientRect();
  const int64_t v = dc_.DPtoLPX(m_.KeybWidth), w = dc_.DPtoLPX(c.right);
  CMidDoc* doc = GetMidDoc();
  const int64_t start = doc ? doc->usedStart : 0, end = doc ? doc->usedEnd : 0;
  // The largest useful left edge: the end of the used range less the visible width, but not before
  // the start.
  int64_t maximum = std::max(start, end - (w - v));
  int shift = 0;
  // Halves the range until it fits 32767 and remembers how often. 80000 goes to 40000, then 20000,
  // with shift 2.
  while (maximum > 32767) {
    maximum >>= 1;
    ++shift;
  }
  scrollShift_ = shift;
  settingBars_ = true;
  hbar_->setRange(static_cast<int>(start >> shift), static_cast<int>(maximum));
  hbar_->setPageStep(static_cast<int>(std::max<int64_t>(1, (w - v) >> shift)));
  // When the used range fits into the view the bar rests at its start, otherwise at the time of
  // the left edge.
  hbar_->setValue(static_cast<int>((start >= end - (w - v) ? start : v) >> shift));
  settingBars_ = false;
  // The next view takes over the position and is told through OnUpdate; CMidView's own handler
  // returns at once for this hint.
  if (CMidView* next = NextLinkedView()) {
    ViewPositionHint record;
    record.position = GetViewPosition();
    ApplyViewPosition(record.position, *next);
    next->OnUpdate(this, kHintLinkedPosition, &record);
  }
}

void CMidView::UpdateVertScroll(bool, bool) {
  if (viewClass_ == kController) return;
  SetupMapping(nullptr);
  const RECT c = ClientRect();
  const int32_t t = dc_.DPtoLPY(m_.AxesWidth), b = dc_.DPtoLPY(c.bottom);
  // The bar runs over centre positions, so half the visible height is cut off at both ends. With
  // pitches from 0 to 1000 and 200 visible, the centre may go from 100 to 900.
  const int32_t e = (t - b) / 2, minimum = kLogYMin + e, maximum = kLogYMax - e;
  settingBars_ = true;
  if (minimum < maximum) {
    vbar_->setRange(minimum, maximum);
    vbar_->setSingleStep(CKeyBoard::kKeyUnits);
    // The page is rounded down to whole keys, but is at least one key.
    vbar_->setPageStep(std::max(1, (t - b) / CKeyBoard::kKeyUnits) * CKeyBoard::kKeyUnits);
    // The reverse of the mirroring in the bar's handler: in a range of 100 to 900, centre 700
    // gives the value 300.
    vbar_->setValue(maximum + minimum - (t + b) / 2);
  } else {
    // The whole pitch range is visible, so the bar gets a single position.
    vbar_->setRange(minimum, minimum);
  }
  settingBars_ = false;
}

// Puts the given time at the left edge of the note area, which lies KeybWidth pixels into the
// view.
void CMidView::ScrollToTime(int32_t time) {
  SetupMapping(nullptr);
  const int32_t left = dc_.DPtoLPX(m_.KeybWidth);
  // Shifts the origin by the distance still to go: with origin 800, left edge 960 and target 1920
  // it becomes 1760. The sum is formed in 64 bits so that it cannot overflow on the way.
  SetWindXOrgLinked(static_cast<int32_t>(int64_t{m_.WindXOrg} + time - left));
  backingValid_ = false;
  update();
  UpdateHorzScroll(false, true);
  CMidDoc* doc = GetMidDoc();
  if (doc && doc->synchronize) NotifyMappingChange(kHintSyncScroll);
}

// Both strings are cleared first, so a text stays empty where it has no meaning: no time over the
// key strip, no pitch over the ruler. Both pointers must be valid.
void CMidView::GetPointInfo(POINT point, QString* timeText, QString* pitchText) {
  timeText->clear();
  pitchText->clear();
  SetupMapping(nullptr);
  if (point.x >= m_.KeybWidth)
    *timeText = QString::fromStdString(FormatMidiTime(dc_.DPtoLPX(point.x), MidiTimeDisplayFormat(), false))
                    .left(kMaxPointText);
  if (point.y < m_.AxesWidth) return;
  CMidDoc* doc = GetMidDoc();
  const CMidiTrack* track =
      doc && !allTracks_ && displayTrack_ != 127 ? doc->sequence.GetTrack(displayTrack_) : nullptr;
  // With no single channel shown (-1) the names of channel 0 are used.
  const int set = track ? track->GetInstrumentNameSet(std::max(0, displayChannel_)) : 0;
  const int note = CKeyBoard::KeyFromLogY(dc_.DPtoLPY(point.y)) + CKeyBoard::kFirstNote;
  *pitchText = KeyLabelText(note, set).left(kMaxPointText);
}

void CMidView::ShowPointInfo(int x, int y) {
  QString time, pitch;
  GetPointInfo(POINT{x, y}, &time, &pitch);
  ShowStatusTexts(time, pitch);
}

void CMidView::ShowStatusTexts(const QString& time, const QString& pitch) {
  // The bar and its panes are looked up by object name in the top-level window. If one is not
  // found, its text is simply not shown.
  QWidget* bar = window() ? window()->findChild<QWidget*>(QStringLiteral("bar59393")) : nullptr;
  if (!bar) return;
  for (const auto& [id, text] : {std::pair{kTimePaneId, time}, std::pair{kPitchPaneId, pitch}})
    if (auto* pane = bar->findChild<QLabel*>(QStringLiteral("pane%1").arg(id))) pane->setText(text);
}

RECT CMidView::GetUsedArea() const {
  CMidDoc* doc = GetMidDoc();
  // The top is the larger value, because logical y grows upward.
  return RECT{doc ? doc->usedStart : 0, kLogYMax, doc ? doc->usedEnd : 0, kLogYMin};
}

void CMidView::NotifyMappingChange(int hint) {
  CMidDoc* doc = GetMidDoc();
  if (!doc) return;
  ViewPositionHint record;
  // 127 passes the track filter in OnUpdate, so views of any track accept the record.
  record.track = 127;
  record.position = GetViewPosition();
  doc->NotifyViews(static_cast<View*>(this), hint, &record);
}

// ---- Track and channel ----

void CMidView::PositionChannelCombo() {
  if (allTracks_ || !combo_) return;
  combo_->SetRowHeight(m_.KeybWidth, m_.AxesWidth);  // the corner above the key strip
}

void CMidView::FillChannelCombo() {
  if (!combo_) return;
  MidiPickerTarget target = combo_->target();
  target.document = GetMidDoc();
  // The combo needs a real track, so 127 is replaced by track 0.
  target.track = displayTrack_ == 127 ? 0 : displayTrack_;
  combo_->SetTarget(target);
  combo_->FillChannels(1);
  combo_->setCurrentIndex(displayChannel_);
}

// A track the song does not have is refused before the linked views hear of it. A view of all
// tracks does not store the number but still passes it on.
void CMidView::SetDisplayTrack(int track) {
  if (!allTracks_ && combo_) {
    CMidDoc* doc = GetMidDoc();
    if (track != 127 && (!doc || !doc->sequence.GetTrack(track))) return;  // not a track of the song
    displayTrack_ = track;
    FillChannelCombo();
  }
  if (CMidView* next = NextLinkedView()) next->SetDisplayTrack(track);
}

// Publishes the channel that the shown track maps the display channel to. Without a single track
// and channel both document fields become -1.
void CMidView::ApplyForcedChannel() {
  CMidDoc* doc = GetMidDoc();
  if (!doc) return;
  CMidiTrack* track = (allTracks_ || displayTrack_ == 127 || displayChannel_ < 0)
                          ? nullptr
                          : doc->sequence.GetTrack(displayTrack_);
  if (!track) {
    doc->forcedChannel = doc->forcedChannelCompanion = -1;
    return;
  }
  // One number holds two channels: 35 gives 3 as the forced channel and 2 as its companion.
  const int entry = track->channel_map(displayChannel_);
  doc->forcedChannel = entry % 16;
  doc->forcedChannelCompanion = entry / 16;
}

// Takes channels counted from 1 and stores them from 0, so 0 becomes -1, no single channel.
void CMidView::SetDisplayChannel(int channel) {
  const int old = displayChannel_;
  displayChannel_ = channel - 1;
  if (combo_) combo_->setCurrentIndex(std::min(displayChannel_, combo_->count() - 1));
  ApplyForcedChannel();
  CMidDoc* doc = GetMidDoc();
  CMidiTrack* track = doc && !allTracks_ && displayTrack_ != 127 ? doc->sequence.GetTrack(displayTrack_) : nullptr;
  // Use is given back for the old channel and added for the new one only on a real change, so
  // repeated calls do not upset the balance.
  if (track && old != displayChannel_) {
    if (old >= 0) track->RemoveChannelUse(old, false);
    if (displayChannel_ >= 0) track->AddChannelUse(displayChannel_, false);
  }
  if (CMidView* next = NextLinkedView()) next->SetDisplayChannel(channel);
}

void CMidView::ShowTrack(int track, int channel, int32_t extent) {
  // Set directly, since SetDisplayTrack does not store the number in a view of all tracks.
  if (allTracks_) displayTrack_ = track;
  else SetDisplayTrack(track);
  SetDisplayChannel(channel);
  SetWindXExtLinked(extent);
  backingValid_ = false;
  update();
}

void CMidView::SetHorizontalExtent(int32_t extent) {
  SetWindXExtLinked(extent);
  backingValid_ = false;
  update();
}

void CMidView::focusInEvent(QFocusEvent* event) {
  // The forced channel belongs to the document, so the view that gains the focus has to put its
  // own in.
  ApplyForcedChannel();
  // A take that is not running records into the track of the view last given the focus.
  if (CMidDoc* doc = GetMidDoc(); doc && !doc->recorder().IsRecording())
    doc->recorder().SelectTargetTrack(this, displayTrack_, allTracks_, GetDisplayChannel());
  View::focusInEvent(event);
}

// While the drum kit is active, keys go to it before the usual key handling and shortcuts see
// them.
bool CMidView::event(QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride) &&
      GetMidDoc() && TheMidiEngineHost().DrumKitActive()) {
    // Accepting the override makes Qt deliver the key as an ordinary press instead of a shortcut.
    // It is not played itself, or the press that follows would sound a second time.
    if (type != QEvent::ShortcutOverride) {
      const auto* key = static_cast<QKeyEvent*>(event);
      TheMidiEngineHost().DrumKitKey(key->key(), static_cast<int>(key->modifiers()), key->isAutoRepeat(),
                                     type == QEvent::KeyPress);
    }
    event->accept();
    return true;
  }
  return View::event(event);
}

bool CMidView::PickerStepRecording() const {
  CMidDoc* doc = GetMidDoc();
  return doc && doc->recorder().IsRecording() && doc->recorder().step_mode();
}

void CMidView::OnActivateView(bool activate, View* activated, View* deactivated) {
  if (activate)
    if (auto* main = qobject_cast<MainFrameBase*>(window())) main->SelectWorkspace(kMidiWorkspace);
  View::OnActivateView(activate, activated, deactivated);
}

void CMidView::focusOutEvent(QFocusEvent* event) {
  // A drag never outlives the focus: the program's one drag must be free for the next view.
  trackers_.CancelGesture();
  // A started selection band is dropped together with the drag.
  bandArmed_ = bandDrawn_ = false;
  View::focusOutEvent(event);
}

// ---- Drawing ----

void CMidView::Render() {
  // An image of size zero cannot be drawn on, hence at least one pixel each way.
  const QSize size = this->size().expandedTo(QSize(1, 1));
  if (backing_.size() != size) backing_ = QImage(size, QImage::Format_RGB32);
  backing_.fill(QColor(224, 224, 208));
  // Keeps ShowPosition from moving the line or scrolling while the image is half drawn.
  painting_ = true;
  {
    // The block ends this context before MovePositionLine opens another one on the same image.
    DrawContext context(&backing_);
    SetupMapping(&context);
    const RECT c = ClientRect();
    // Passing the client area twice counts as a whole repaint, so the old trackers leave the list
    // before the areas are drawn. Those in a gesture live on until it ends.
    trackers_.RefreshForPaint(c, c);
    DrawAreas(context);
    if (takeOpen_) DrawTakeEvents();
    // dc_ outlives the context, so it must let go of it here.
    dc_.Detach();
  }
  painting_ = false;
  backingValid_ = true;
  // The fresh image has no outlines, so drawing those of running drags once makes them visible
  // again.
  trackers_.RedrawOutlines();
  if (positionLine_ != INT_MAX) {
    const int32_t time = positionLine_;
    // The fresh image has no position line either. Without this reset MovePositionLine would draw
    // the same line twice, and the inverting pen would cancel it.
    positionLine_ = INT_MAX;
    MovePositionLine(time);
  }
}

// Moves the line without redrawing the song: drawing over the old place restores the pixels, then
// the new place is drawn. INT_MAX stands for no line, so passing it just erases.
void CMidView::MovePositionLine(int32_t time) {
  // With no valid image the time is only noted, and Render draws the line later.
  if (!backingValid_) {
    positionLine_ = time;
    return;
  }
  SetupMapping(nullptr);
  DrawContext context(&backing_);
  const RECT c = ClientRect();
  static const DcPen kPositionPen(PS_SOLID, 1, kPositionColor);
  context.SelectPen(&kPositionPen);
  context.SetROP2(R2_NOTXORPEN);
  for (const int32_t t : {positionLine_, time}) {
    if (t == INT_MAX) continue;
    // The old x is worked out again from the current mapping, so a change of mapping must also
    // invalidate the image, or the old line would not be erased.
    const int x = dc_.LPtoDPX(t);
    context.MoveTo(x, c.top);
    context.LineTo(x, c.bottom);
  }
  positionLine_ = time;
  update();
}

// Shows the play position and scrolls when it lies outside the visible times.
void CMidView::ShowPosition(int32_t time) {
  CMidDoc* doc = GetMidDoc();
  if (painting_ || !doc) return;
  SetupMapping(nullptr);
  const RECT c = ClientRect();
  const int32_t l = std::max(0, dc_.DPtoLPX(m_.KeybWidth)), r = dc_.DPtoLPX(c.right);
  const int32_t visible = r - l;
  if (time != INT_MAX && (time < l || time > r)) {
    // Brings the time to the left edge: with 1000 to 5000 visible and origin 800, time 5200 gives
    // origin 5000.
    int64_t origin = int64_t{m_.WindXOrg} + time - l;
    // Scrubbing past the right edge puts the time at that edge instead: in the same example the
    // origin becomes 5000 - 4000 = 1000.
    if (doc->player().scrubbing() && time > r) origin -= visible;
    origin = std::max<int64_t>(origin, doc->usedStart);
    m_.WindXOrg = static_cast<int32_t>(origin);
    // The song is lengthened when the new view would reach past its used end.
    if (origin + visible > doc->usedEnd) doc->LengthenSong(static_cast<int32_t>(origin + visible), false);
    UpdateHorzScroll(false, true);
    // The old line belongs to the image about to be replaced. Rendering at once, not at the next
    // paint, gives MovePositionLine a valid image to draw on.
    positionLine_ = INT_MAX;
    Render();
    update();
    if (doc->synchronize) NotifyMappingChange(kHintSyncScroll);
  }
  MovePositionLine(time);
}

void CMidView::paintEvent(QPaintEvent*) {
  // Redraws only when the image is stale or of the wrong size; moving the position line therefore
  // costs just a copy.
  if (!backingValid_ || backing_.size() != size()) Render();
  QPainter painter(this);
  painter.drawImage(0, 0, backing_);
}

void CMidView::resizeEvent(QResizeEvent* event) {
  View::resizeEvent(event);
  hbar_->setGeometry(0, height() - kScrollBarWidth, std::max(0, width() - kScrollBarWidth), kScrollBarWidth);
  vbar_->setGeometry(width() - kScrollBarWidth, 0, kScrollBarWidth, std::max(0, height() - kScrollBarWidth));
  backingValid_ = false;
  // The scroll ranges come from the document, so they wait until there is one.
  if (GetMidDoc()) {
    UpdateHorzScroll(false, true);
    UpdateVertScroll(false, true);
  }
}

void CMidView::InvalidateLogical(const RECT&, int) {
  // The backing image is drawn again as a whole.
  backingValid_ = false;
  update();
}

// The image is rebuilt as a whole, but only the strip below the ruler is asked to repaint on
// screen.
void CMidView::InvalidateKeyboard() {
  backingValid_ = false;
  update(QRect(0, m_.AxesWidth, m_.KeybWidth, height()));
}

// ---- Document changes ----

void CMidView::OnInitialUpdate() {
  FillChannelCombo();
  UpdateHorzScroll(false, true);
  UpdateVertScroll(false, true);
}

// Sorts document notices in stages: some are ignored, deletions drop the trackers, notices about a
// track are filtered by the track shown, and the rest are handled one by one.
void CMidView::OnUpdate(View*, intptr_t hint, void* object) {
  const CMidiUpdateHint* record = HintRecord(object);
  CMidDoc* doc = GetMidDoc();
  if (!doc) return;
  switch (hint) {
    case kHintRefresh:
    case kHintLinkedPosition:
    case kHintTrackCreated:
      return;
    case kHintTrackDeleted:
    case kHintEmptying:
      // Done first, because trackers hold pointers to the objects that go away.
      trackers_.RemoveAll();
      if (hint == kHintEmptying) return;
      break;
    default:
      break;
  }
  // A notice of flagged removals counts only with track -1. It then skips the track filter below,
  // as it concerns more than one track.
  if (hint == kHintEventsRemovedFlagged && !(record && record->track == -1)) return;
  // This test relies on the numeric order of the hints: those from kHintEventsRangeChanged up
  // carry a track number in their record.
  if (hint >= kHintEventsRangeChanged && hint != kHintTrackDeleted && record) {
    const bool flaggedAll = hint == kHintEventsRemovedFlagged;
    // Changes in other tracks are dropped unless the view shows all tracks; 127 in the record is
    // meant for every view.
    if (!allTracks_ && !flaggedAll && record->track != 127 && record->track != displayTrack_) return;
    if (hint == kHintRangeSelection || hint == kHintRedrawAll) {
      InvalidateLogical(RECT{}, 0);
      return;
    }
    if (hint == kHintTrackRenamed) {
      if (MdiChildFrame* frame = GetParentFrame(); frame && record->track == displayTrack_)
        if (CMidiTrack* track = doc->sequence.GetTrack(displayTrack_))
          doc->SetFrameTitle(frame, QString::fromStdString(track->GetName(7)).left(128));
      return;
    }
    if (doc->selStart != shownCursor_) shownCursor_ = doc->selStart;
    InvalidateLogical(RECT{}, 5);
    return;
  }
  switch (hint) {
    case kHintTrackDeleted:
      return;
    case kHintShowTime:
    case kHintExtent:
      if (!record) return;
      // For these hints the record's track field holds a time origin or an extent, not a track
      // number.
      if (hint == kHintShowTime) m_.WindXOrg = record->track;
      else m_.WindXExt = record->track;
      PositionChannelCombo();
      InvalidateLogical(RECT{}, 0);
      UpdateHorzScroll(false, true);
      return;
    case kHintPosition:
      // Here too the track field carries a time. Without a record INT_MAX hides the line.
      ShowPosition(record ? record->track : INT_MAX);
      return;
    case kHintMarker:
      InvalidateLogical(RECT{}, 0);
      return;
    case kHintInstruments:
    case kHintKeyboard:
      InvalidateKeyboard();
      return;
    case kHintTrackList:
      if (!allTracks_ && displayTrack_ != 127) {
        // The track list has changed: if this view's track still exists it is redrawn, otherwise
        // its window closes.
        if (doc->sequence.GetTrack(displayTrack_)) InvalidateLogical(RECT{}, 0);
        else if (MdiChildFrame* frame = GetParentFrame()) frame->close();
      }
      return;
    case kHintSongLength:
      InvalidateLogical(RECT{}, 5);
      UpdateHorzScroll(false, true);
      return;
    default:
      break;
  }
  if (!record) return;
  // Takes over the sender's position without sending a synchronising notice of its own, so views
  // do not keep answering one another.
  if (hint == kHintSyncOn || hint == kHintSyncScroll) {
    ApplyViewPosition(static_cast<const ViewPositionHint*>(record)->position, *this);
    if (!allTracks_) PositionChannelCombo();
    InvalidateLogical(RECT{}, 0);
    UpdateHorzScroll(false, true);
  }
}

// ---- Commands ----

bool CMidView::OnCmdMsg(unsigned id, Pass pass, CmdUI* ui) {
  // Command handlers and undo groups work on the current document, so this view's one is made
  // current before the command is routed.
  if (CMidDoc* doc = GetMidDoc()) SetCurrentMidDoc(doc);
  return View::OnCmdMsg(id, pass, ui);
}

void CMidView::OnSynchronize() {
  CMidDoc* doc = GetMidDoc();
  if (!doc) return;
  doc->synchronize = !doc->synchronize;
  // Switching on moves the other views to this one's position; switching off leaves them where
  // they are.
  if (doc->synchronize) NotifyMappingChange(kHintSyncOn);
}

void CMidView::OnSetPlayRange() {
  CMidDoc* doc = GetMidDoc();
  if (!doc) return;
  CMeasureMap& map = doc->measureMap;
  const int count = map.GetCount();
  if (count <= 0) return;
  const int offset = doc->FirstMeasureNumberOffset();
  // Turns a tick into a measure number counted from 1. An unset tick (INT_MAX) or one outside the
  // map gives the fallback.
  auto measureOf = [&](int32_t tick, int fallback) {
    if (tick == INT_MAX) return fallback;
    const int i = map.FindByTick(tick);
    return i < 0 ? fallback : i + 1;
  };
  const int oldFrom = measureOf(doc->playStart, 1);
  // playEnd lies just past the last measure, so one tick is taken off. With measures of 1920
  // ticks, end 7680 gives 7679 and measure 4; 7680 itself would give 5.
  const int oldTo = doc->playEnd == INT_MAX ? count : measureOf(std::max(0, doc->playEnd - 1), count);
  PlayRangeChoice choice;
  // The dialog shows numbers shifted by the offset: with offset 2 and 10 measures they run from 3
  // to 12. The offset is taken off again below.
  choice.firstMeasure = 1 + offset;
  choice.lastMeasure = count + offset;
  choice.from = oldFrom + offset;
  choice.to = oldTo + offset;
  choice.loop = doc->player().loop;
  // Held across the dialog and the notice, because the record points to entries of the map.
  // Nothing may return before the matching Unlock.
  map.Lock();
  const bool ok = RunPlayRangeDialog(choice);
  if (ok) {
    doc->player().loop = choice.loop;
    int from = 1, to = count;
    if (choice.wholePiece) {
      doc->playStart = doc->playEnd = INT_MAX;
    } else {
      from = choice.from - offset;
      to = choice.to - offset;
      // Starting at measure 1 is stored as unset, the same as a number outside the map.
      doc->playStart = (from < 2 || from > count) ? INT_MAX : map.GetStart(from - 1);
      // The end tick of the last chosen measure. A range that runs backward or leaves the map has
      // no end set.
      doc->playEnd = (to < from || to <= 0 || to > count) ? INT_MAX : map.GetEnd(to - 1);
    }
    CMidiUpdateHint record;
    record.track = 127;
    // The old and new border measures are gathered without duplicates, so views can redraw the
    // markers both where they were and where they are now.
    for (const int m : {oldFrom, oldTo, from, to})
      if (m >= 1 && m <= count)
        if (CMidiObject* entry = map.GetAt(m - 1);
            entry && std::find(record.objects.begin(), record.objects.end(), entry) == record.objects.end())
          record.objects.push_back(entry);
    doc->NotifyViews(static_cast<View*>(this), kHintMarker, &record);
  }
  map.Unlock();
}

void CMidView::OnShowMapping() {
  CMidDoc* doc = GetMidDoc();
  if (!doc) return;
  // With Shift and Ctrl held, the document gets a null mapping for this track instead, and no text
  // is shown.
  if (ShiftAndCtrlHeld()) {
    QApplication::beep();
    if (displayTrack_ != 127) doc->SetTrackSettings(displayTrack_, nullptr);
    return;
  }
  SetupMapping(nullptr);
  RECT c = ClientRect();
  // Narrowed to the note area, so the rectangle in the text leaves out the key strip and the
  // ruler.
  c.left = m_.KeybWidth;
  c.top = m_.AxesWidth;
  const RECT l = dc_.DPtoLPRect(c);
  // The casts to long match %ld, since the fixed-width fields need not be of that type.
  QString text = QString::asprintf(
      "WindXOrg = %ld\nWindXExt = %ld\nWindYOrg = %ld\nWindYExt = %ld\nViewXOrg = %ld\nViewXExt = %ld\nViewYOrg = "
      "%ld\nViewYExt = %ld\nKeybWidth = %ld\nAxesWidth = %ld\nrcClient = %d, %d, %d, %d\nDPtoLP( rcClient ) = %ld, "
      "%ld, %ld, %ld\nCKeyBoard::logYmin = %ld, logYmax = %ld\n",
      long(m_.WindXOrg), long(m_.WindXExt), long(m_.WindYOrg), long(m_.WindYExt), long(m_.ViewXOrg),
      long(m_.ViewXExt), long(m_.ViewYOrg), long(m_.ViewYExt), long(m_.KeybWidth), long(m_.AxesWidth), c.left, c.top,
      c.right, c.bottom, long(l.left), long(l.top), long(l.right), long(l.bottom), long(kLogYMin), long(kLogYMax));
  const RECT used = GetUsedArea();
  text += QString::asprintf("UsedArea = %ld, %ld, %ld, %ld\n", long(used.left), long(used.top), long(used.right),
                            long(used.bottom));
  ShowMidiViewMessage(text, QString());
}
