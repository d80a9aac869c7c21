// The piano roll: its drawing passes, track switching, zoom and scrolling.
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cmath>

#include "midi/model/midi_track.h"
#include "midi_views/graph_pane.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_view.h"
#include "midi_views/midi_view_services.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/ui/draw_context.h"

namespace {

// Paints the view's areas one after another under clip rectangles, and changes what they show by
// writing the mapping in m_: the track, the extents for zoom and the origins for scrolling. The
// zoom and scroll requests call SetupMapping(nullptr) before they convert device positions, then
// work out an origin, limit it and store it. A changed mapping is followed by new scroll bars,
// backingValid_ = false and a repaint. Horizontally the origin is the left edge of the visible
// range; in a one-track view the vertical origin is its middle.
constexpr COLORREF kMarkedRange = 0x00C0C0C0;  // the stock light-grey brush
constexpr uint16_t kTrackSelected = 0x4;

// The visible logical size for a new extent: the old size scaled, rounded.
int32_t ScaledSize(int32_t size, int32_t newExtent, int32_t oldExtent) {
  // A zero old extent gives no ratio, so the size is kept. The double product cannot overflow as a
  // 32-bit one could, and half the divisor rounds to the nearest: size 100 from extent 3 to 2
  // gives 201.5 / 3, so 67.
  if (oldExtent == 0) return size;
  const double product = double(size) * newExtent;
  return static_cast<int32_t>(std::floor((product + std::abs(oldExtent) / 2.0) / oldExtent));
}

// The result is at least 1, which OnHScroll needs because it divides by it. An empty map or a zero
// first measure falls back to a whole note.
int32_t FirstMeasureLength(const CMidDoc& doc) {
  const int32_t length = doc.measureMap.GetCount() > 0 ? doc.measureMap.GetLength(0) : 0;
  return length > 0 ? length : std::max<int32_t>(1, doc.wholeNoteTicks);
}

}  // namespace

// One flag for all views, because the static lives in the function. Callers toggle it through the
// reference.
bool& CMidView::ZoomMode() {
  static bool mode = false;
  return mode;
}

// ---- Drawing ----

void CMidView::DrawAreas(DrawContext& context) {
  const RECT c = ClientRect();
  MidiDrawingService& drawing = Drawing();
  CMidDoc* doc = GetMidDoc();
  const bool pianoRoll = viewClass_ == kPianoRoll && !allTracks_;
  // The three rectangles meet at KeybWidth and AxesWidth. The corner above the key strip belongs
  // to none of them and is not painted here.
  const RECT strip{c.left, m_.AxesWidth, m_.KeybWidth, c.bottom};
  const RECT notes{m_.KeybWidth, m_.AxesWidth, c.right, c.bottom};
  const RECT ruler{m_.KeybWidth, c.top, c.right, m_.AxesWidth};
  static const DcBrush kStrip(0x00E0E0E0);
  context.FillRect(ruler, kStrip);
  if (pianoRoll && doc) {
    // IntersectClipRect only narrows the clip, so each area ends with SelectClipRect(nullptr).
    // Without it the next area would be cut against this one and nothing of it would show.
    context.IntersectClipRect(strip);
    // Stays 0 without a single track or a channel. A map value of 255 makes the key names follow
    // the display channel instead.
    int port = 0;
    if (const CMidiTrack* t = displayTrack_ == 127 ? nullptr : doc->sequence.GetTrack(displayTrack_);
        t && displayChannel_ >= 0)
      port = t->channel_map(displayChannel_);
    keyboard_.DrawKeys(*this, dc_, &trackers_, dc_.ExtentRect(CMidDC::kKeyboardArea),
                       dc_.ExtentRect(CMidDC::kKeyboardArea), dc_.ExtentRect(CMidDC::kNoteArea),
                       doc->GetChannelNameSet(port == 255 ? std::max(0, displayChannel_) : port));
    context.SelectClipRect(nullptr);
  } else {
    context.FillRect(strip, kStrip);
  }
  context.IntersectClipRect(ruler);
  drawing.DrawRuler(*this, dc_, dc_.ExtentRect(CMidDC::kRulerArea));
  context.SelectClipRect(nullptr);
  context.IntersectClipRect(notes);
  const RECT& area = dc_.ExtentRect(CMidDC::kNoteArea);
  // The marked time range goes down first, so key rows, grid and notes lie on top of it. An empty
  // range, with start equal to end, paints nothing.
  if (pianoRoll && doc && doc->selStart < doc->selEnd) {
    const CMidiTrack* t = displayTrack_ == 127 ? nullptr : doc->sequence.GetTrack(displayTrack_);
    if (t && (t->flags() & kTrackSelected)) {
      static const DcBrush kGrey(kMarkedRange);
      context.FillRect(RECT{dc_.LPtoDPX(doc->selStart) + 1, m_.AxesWidth, dc_.LPtoDPX(doc->selEnd) + 1, c.bottom},
                       kGrey);
    }
  }
  if (pianoRoll) keyboard_.DrawKeyRows(dc_, area, area);
  drawing.DrawGrid(*this, dc_, area);
  drawing.DrawTrackEvents(*this, dc_, allTracks_ ? 127 : displayTrack_, area);
  context.SelectClipRect(nullptr);
}

// Draws into the backing image, not on the screen. The mouse code removes an outline by passing
// the same rectangle a second time.
void CMidView::DrawDragOutline(const RECT& device) {
  if (!backingValid_ || backing_.isNull()) return;
  DrawContext context(&backing_);
  dc_.Attach(&context);
  dc_.DrawDragRect(device);
  // The context is a local object, so dc_ must let go of it before the function returns.
  dc_.Detach();
  update();
}

// ---- Tracks ----

void CMidView::FitTrackVertically(int track) {
  CMidDoc* doc = GetMidDoc();
  if (!doc) return;
  // Impossible values mark "no notes found"; if they are still there after the search, the range
  // becomes 51 to 68.
  int low = 0x7FFF, high = -1;
  if (track >= 0 && track != 127 && doc->sequence.GetTrack(track))
    doc->sequence.GetPitchRange(&low, &high, 0, INT_MAX, track);
  if (low == 0x7FFF || high < low) low = 51, high = 68;
  // Shows at least 12 semitones around the notes: 60 to 62 differ by 2, so low drops by 5 to 55
  // and high becomes 67.
  if (high - low < 12) {
    low -= (12 - (high - low)) / 2;
    high = low + 12;
  }
  low = std::clamp(low, CKeyBoard::kFirstNote, CKeyBoard::kFirstNote + CKeyBoard::kKeyCount - 1);
  // Low is limited first and then serves as the lower bound for high, so the range cannot turn
  // over.
  high = std::clamp(high, low, CKeyBoard::kFirstNote + CKeyBoard::kKeyCount - 1);
  int32_t bottom = 0, top = 0;
  CKeyBoard::GetKeyLogRange(low - CKeyBoard::kFirstNote, &bottom, nullptr);
  CKeyBoard::GetKeyLogRange(high - CKeyBoard::kFirstNote, nullptr, &top);
  SetWindYExtLinked(top - bottom);
  SetWindYOrgLinked(bottom + (top - bottom) / 2);
}

void CMidView::SelectTrack(int track) {
  CMidDoc* doc = GetMidDoc();
  // Track 0 and the all-tracks value 127 are not shown this way, and choosing the current track
  // again would throw away its trackers and view for nothing.
  if (!doc || allTracks_ || track == 0 || track == 127 || track == displayTrack_) return;
  CMidiTrack* shown = doc->sequence.GetTrack(track);
  if (!shown) return;
  trackers_.RemoveAll();
  if (MdiChildFrame* frame = GetParentFrame())
    doc->SetFrameTitle(frame, QString::fromStdString(shown->GetName(7)).left(128));
  SetDisplayTrack(track);
  const int channel = shown->GetFirstChannel();
  SetDisplayChannel(channel > 0 ? channel : 1);
  // Default mapping first: a first measure of 1920 ticks gives an extent of 38400. Settings saved
  // for the track then replace it, so this must come before ApplyViewMapping.
  SetWindXExtLinked(20 * FirstMeasureLength(*doc));
  FitTrackVertically(track);
  ViewMapping saved;
  if (doc->GetTrackSettings(track, &saved)) ApplyViewMapping(saved, *this);
  UpdateHorzScroll(false, true);
  UpdateVertScroll(false, true);
  backingValid_ = false;
  update();
}

bool CMidView::CanShowNextTrack() const {
  CMidDoc* doc = GetMidDoc();
  // The highest index has no next track: with three tracks, 1 passes and 2 does not.
  return doc && !allTracks_ && displayTrack_ != 0 && displayTrack_ != 127 &&
         displayTrack_ < doc->sequence.GetTrackCount() - 1;
}

bool CMidView::CanShowPrevTrack() const {
  CMidDoc* doc = GetMidDoc();
  // Track 0 is no target, so the lowest track with a predecessor is 2, which takes at least three
  // tracks.
  return doc && !allTracks_ && displayTrack_ != 127 && displayTrack_ >= 2 && doc->sequence.GetTrackCount() >= 3;
}

void CMidView::OnNextTrack() {
  CMidDoc* doc = GetMidDoc();
  if (!doc || allTracks_ || displayTrack_ == 0 || displayTrack_ == 127) return;
  const CMidiSequence& song = doc->sequence;
  int next = song.GetNextTrackIndex(displayTrack_);
  // Past the last track the search starts again at the first, stepping over track 0.
  if (next < 0 || next >= 127) {
    next = song.GetFirstTrackIndex();
    if (next == 0) next = song.GetNextTrackIndex(0);
  }
  if (next >= 0 && next < 127) SelectTrack(next);
}

void CMidView::OnPrevTrack() {
  CMidDoc* doc = GetMidDoc();
  if (!doc || allTracks_ || displayTrack_ == 0 || displayTrack_ == 127) return;
  const CMidiSequence& song = doc->sequence;
  int previous = song.GetPrevTrackIndex(displayTrack_);
  // Covers both "none before" and track 0, and goes round to the last track.
  if (previous <= 0) previous = song.GetLastTrackIndex();
  if (previous > 0 && previous < 127) SelectTrack(previous);
}

// ---- Zoom ----

void CMidView::SetZoom(int32_t xExtent, int32_t yExtent, int32_t xAnchor, int32_t yAnchor) {
  xExtent = std::clamp(xExtent, kMinXExtent, kMaxXExtent);
  yExtent = std::clamp(yExtent, kMinYExtent, kMaxYExtent);
  SetupMapping(nullptr);
  const RECT c = ClientRect();
  const RECT used = GetUsedArea();
  // An axis whose extent does not change keeps its origin too.
  if (xExtent != m_.WindXExt) {
    const int32_t width = dc_.DPtoLPX(c.right) - dc_.DPtoLPX(m_.KeybWidth);
    const int32_t newWidth = ScaledSize(width, xExtent, m_.WindXExt);
    // Puts the anchor in the middle: a width of 8000 at half the extent becomes 4000, so anchor
    // 5000 gives origin 3000. The start of the used area is the lower limit.
    const int32_t origin = std::max<int32_t>(used.left, xAnchor - newWidth / 2);
    SetWindXExtLinked(xExtent);
    if (origin != m_.WindXOrg) SetWindXOrgLinked(origin);
  }
  if (yExtent != m_.WindYExt) {
    const int32_t height = std::abs(dc_.DPtoLPY(m_.AxesWidth) - dc_.DPtoLPY(c.bottom));
    const int32_t newHeight = ScaledSize(height, yExtent, m_.WindYExt);
    int32_t origin = 0;
    if (allTracks_) {
      // With all tracks the origin is the top edge, so half the new height is added to centre the
      // anchor.
      origin = std::min<int32_t>(used.top, yAnchor + newHeight / 2);
    } else {
      origin = yAnchor;
      // Here the origin is already the middle; it only moves down when the top edge would pass the
      // used area.
      if (origin + newHeight / 2 > used.top) origin = used.top - newHeight / 2;
    }
    SetWindYExtLinked(yExtent);
    SetWindYOrgLinked(origin);
  }
  UpdateHorzScroll(false, true);
  UpdateVertScroll(false, true);
  backingValid_ = false;
  update();
}

int CMidView::ZoomAreaAt(int x, int y) {
  SetupMapping(nullptr);
  const RECT used = GetUsedArea();
  const int32_t ly = dc_.DPtoLPY(y);
  // Uses both orders of top and bottom, as the logical y axis may run either way.
  const bool inRange = ly <= std::max(used.top, used.bottom) && ly >= std::min(used.top, used.bottom);
  if (y >= m_.AxesWidth && x >= m_.KeybWidth && inRange) return 1;
  if (x < m_.KeybWidth && y >= m_.AxesWidth && inRange) return 2;
  if (y < m_.AxesWidth && x >= m_.KeybWidth) return 3;
  return 0;
}

void CMidView::ZoomClick(int x, int y, bool in) {
  const int area = ZoomAreaAt(x, y);
  if (area == 0) return;
  // Halving rounds up, so 5 becomes 3 and 1 stays 1 instead of reaching 0. SetZoom applies the
  // limits.
  auto step = [in](int32_t e) { return in ? (e + 1) / 2 : e * 2; };
  const int32_t xe = area == 2 ? m_.WindXExt : step(m_.WindXExt);
  const int32_t ye = area == 3 ? m_.WindYExt : step(m_.WindYExt);
  SetZoom(xe, ye, dc_.DPtoLPX(x), dc_.DPtoLPY(y));
}

void CMidView::ToggleZoomMode() {
  ZoomMode() = !ZoomMode();
  // The controller panes zoom their values while the mode is on.
  CGrCtGraphPane::SetCursorMode(ZoomMode() ? CGrCtGraphPane::kZoom : CGrCtGraphPane::kDrawing);
  setCursor(ZoomMode() ? Qt::CrossCursor : Qt::ArrowCursor);
  if (CMidDoc* doc = GetMidDoc())
    for (View* v : doc->Views())
      if (auto* view = dynamic_cast<CMidView*>(v); view && view->MidiViewClass() == kController)
        view->setCursor(ZoomMode() ? Qt::CrossCursor : Qt::ArrowCursor);
}

// ---- Scrolling ----

void CMidView::ApplyWindXOrg(int32_t origin) {
  if (origin == m_.WindXOrg) return;
  // Trackers hold device rectangles, so they move against the scroll by the same number of pixels.
  const int shift = dc_.LPtoDPSizeX(origin - m_.WindXOrg);
  trackers_.Offset(-shift, 0, ClientRect());
  SetWindXOrgLinked(origin);
  UpdateHorzScroll(false, true);
  backingValid_ = false;
  update();
  CMidDoc* doc = GetMidDoc();
  if (doc && doc->synchronize) NotifyMappingChange(kHintSyncScroll);
}

void CMidView::ApplyWindYOrg(int32_t origin) {
  if (origin == m_.WindYOrg) return;
  const int shift = dc_.LPtoDPSizeY(origin - m_.WindYOrg);
  trackers_.Offset(0, -shift, ClientRect());
  // Written straight to this view's mapping, with no scroll hint to other views, unlike the
  // horizontal origin.
  m_.WindYOrg = origin;
  UpdateVertScroll(false, true);
  backingValid_ = false;
  repaint();
}

void CMidView::OnHScroll(int code, int position) {
  CMidDoc* doc = GetMidDoc();
  if (!doc) return;
  SetupMapping(nullptr);
  const RECT c = ClientRect();
  const int32_t s = FirstMeasureLength(*doc);
  const int32_t w = dc_.DPtoLPX(c.right) - dc_.DPtoLPX(m_.KeybWidth);
  const RECT used = GetUsedArea();
  int64_t origin = m_.WindXOrg;
  switch (code) {
    case kLineBack: origin -= s; break;
    case kLineForward: origin += s; break;
    // A page is the whole measures that fit: width 10000 and measure 1920 give 5 * 1920 = 9600.
    case kPageBack: origin -= int64_t{s} * (w / s); break;
    case kPageForward: origin += int64_t{s} * (w / s); break;
    // Undoes the scroll bar's scaling, then rounds down to a measure length: position 1000 with
    // shift 2 is 4000, which becomes 3840.
    case kThumb: origin = (int64_t{position} << scrollShift_) / s * s; break;
    case kToStart: origin = used.left; break;
    case kToEnd: origin = int64_t{used.right} - w; break;
    default: return;
  }
  // The left limit is applied last, so it wins when the window is wider than the used area.
  origin = std::max<int64_t>(used.left, std::min<int64_t>(origin, int64_t{used.right} - w));
  ApplyWindXOrg(static_cast<int32_t>(origin));
}

void CMidView::OnVScroll(int code, int position) {
  SetupMapping(nullptr);
  const RECT c = ClientRect();
  const int32_t h = std::abs(dc_.DPtoLPY(m_.AxesWidth) - dc_.DPtoLPY(c.bottom));
  const int32_t e = h / 2;
  int64_t origin = m_.WindYOrg;
  switch (code) {
    case kLineBack: origin += CKeyBoard::kKeyUnits; break;
    case kLineForward: origin -= CKeyBoard::kKeyUnits; break;
    case kPageBack: origin += int64_t{CKeyBoard::kKeyUnits} * (h / CKeyBoard::kKeyUnits); break;
    case kPageForward: origin -= int64_t{CKeyBoard::kKeyUnits} * (h / CKeyBoard::kKeyUnits); break;
    // The bar counts downwards while pitch rises upwards, so the position is mirrored within the
    // range.
    case kThumb: origin = int64_t{kLogYMax} + kLogYMin - position; break;
    case kToStart: origin = kLogYMax - e; break;
    case kToEnd: origin = kLogYMin + e; break;
    default: return;
  }
  // When the window is taller than the key range the two limits change places; min and max keep
  // them in order, as std::clamp requires.
  origin = std::clamp<int64_t>(origin, std::min(kLogYMin + e, kLogYMax - e), std::max(kLogYMin + e, kLogYMax - e));
  ApplyWindYOrg(static_cast<int32_t>(origin));
}
