/*
 * Draws measure and beat lines, the play position and the numbered ruler of a MIDI view, and turns
 * mouse gestures on the ruler into edits or zoom. The drawing functions walk the measures that
 * VisibleMeasures picks from the document's measure map, working in ticks and converting to pixels
 * through the view's mapping. DrawRuler also fills the tracker list with one tracker for the whole
 * ruler and one for each visible measure. A press on a tracker stores its rectangle and moves the
 * drag origin, moves snap to that origin, and the release calls ShiftMeasures for an inside drag
 * or ApplyZoom for a dragged edge.
 */
#include "midi_views/ruler_drawing.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "midi/model/measure_map.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_view.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/key_state.h"

namespace {

constexpr int kRulerGrow = 5;  // each side of the whole-ruler tracker
// The release grows the rectangles back by this same amount, so press and release must use one
// value.
constexpr int kShrink = 3;     // a measure tracker's rectangle while it is dragged

// The swaps keep left <= right and top <= bottom even when the mapping runs an axis backwards.
// DrawRuler relies on this when it takes the height as bottom minus top and rejects empty
// rectangles.
RECT RulerDeviceRect(const CMidDC& dc, const RECT& logical) {
  RECT r = dc.LPtoDPRect(logical);
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

void RulerLine(DrawContext& context, int x, int top, int bottom) {
  context.MoveTo(x, top);
  context.LineTo(x, bottom);
}

// The measure under a device x and its start's device x.
int RulerMeasureUnder(CMidView& view, int x, int32_t* start) {
  CMidDoc* doc = view.GetMidDoc();
  if (!doc) return -1;
  const CMeasureMap& map = doc->measureMap;
  // FindByTick answers below 0 when no measure holds the tick; the first measure then stands in
  // for a pointer left of time 0, the last one otherwise. `start` receives ticks, so callers
  // convert it to device x themselves.
  int i = map.FindByTick(std::max(0, view.MidDC().DPtoLPX(x)));
  if (i < 0) i = view.MidDC().DPtoLPX(x) < 0 ? 0 : map.GetCount() - 1;
  if (start) *start = map.GetStart(i);
  return i;
}

void RulerShrink(RECT& r, int by) {
  r.left += by;
  r.top += by;
  r.right -= by;
  r.bottom -= by;
}

}  // namespace


bool VisibleMeasures(const CMeasureMap& map, int32_t start, int32_t end, int* first, int* last) {
  const int count = map.GetCount();
  if (count == 0) return false;
  auto find = [&](int32_t t) {
    const int i = map.FindByTick(t);
    if (i >= 0) return i;
    return t < map.GetStart(0) ? 0 : count - 1;
  };
  *first = find(start);
  *last = std::max(*first, find(end));
  return true;
}

// The beat is a whole number of ticks, rounded down, and its pixel size is taken without sign. A
// measure of 1920 ticks with 4 beats has beats of 480 ticks; they are drawn if 480 ticks span 8
// pixels, not if they span 7.
bool BeatLinesShown(const CMeasureMap& map, const CMidDC& dc, int measure) {
  const int beats = map.GetBeats(measure);
  if (beats <= 0) return false;
  const int32_t beat = map.GetLength(measure) / beats;
  return beat > 0 && std::abs(dc.LPtoDPSizeX(beat)) > 7;
}

void DrawMeasureLines(CMidView& view, CMidDC& dc, const RECT& visible, const RECT& area) {
  CMidDoc* doc = view.GetMidDoc();
  DrawContext* context = dc.Context();
  if (!doc || !context) return;
  const CMeasureMap& map = doc->measureMap;
  int first = 0, last = 0;
  if (!VisibleMeasures(map, visible.left, visible.right, &first, &last)) return;
  const RECT device = RulerDeviceRect(dc, area);
  // The first visible measure decides for the whole range, so beat lines do not come and go
  // between measures of different lengths in one view.
  const bool beats = BeatLinesShown(map, dc, first);
  static const DcPen kMeasurePen(PS_SOLID, 1, kMeasureLineColor), kBeatPen(PS_SOLID, 1, kBeatLineColor);
  const DcPen* oldPen = context->SelectPen(&kBeatPen);
  // Beat lines go first, so that measure lines and then the play position are painted over them
  // where they share a pixel column.
  for (int i = first; i <= last; ++i) {
    const int32_t start = map.GetStart(i), length = map.GetLength(i);
    if (start > visible.right || start + length < visible.left) continue;
    const int n = map.GetBeats(i);
    if (!beats || n <= 0 || length / n <= 0) continue;
    // Beat 0 is left to the measure line. Each position is computed from the full length, so
    // rounding does not add up: with 1000 ticks and 7 beats, beat 6 falls at 857, where six steps
    // of 142 would give 852. The 64-bit product cannot overflow.
    for (int b = 1; b < n; ++b)
      RulerLine(*context, dc.LPtoDPX(start + static_cast<int32_t>(int64_t{length} * b / n)), device.top, device.bottom);
  }
  context->SelectPen(&kMeasurePen);
  for (int i = first; i <= last; ++i) {
    const int32_t start = map.GetStart(i);
    if (start > visible.right || start + map.GetLength(i) < visible.left) continue;
    RulerLine(*context, dc.LPtoDPX(start), device.top, device.bottom);
  }
  // The play position, in red.
  const int32_t position = doc->position;
  // INT_MAX as the position means there is no line to draw.
  if (position != INT_MAX && position >= visible.left && position <= visible.right) {
    static const DcPen kPositionPen(PS_SOLID, 1, kPlayPositionColor);
    context->SelectPen(&kPositionPen);
    RulerLine(*context, dc.LPtoDPX(position), device.top, device.bottom);
  }
  context->SelectPen(oldPen);
}

// A null context is allowed: nothing is painted, but the trackers are still built, so hit areas
// can be refreshed without drawing.
void DrawRuler(CMidView& view, CMidDC& dc, TrackerList* trackers, const RECT& visible, const RECT& ruler) {
  CMidDoc* doc = view.GetMidDoc();
  DrawContext* context = dc.Context();
  if (!doc) return;
  const CMeasureMap& map = doc->measureMap;
  int first = 0, last = 0;
  if (!VisibleMeasures(map, visible.left, visible.right, &first, &last)) return;
  const RECT device = RulerDeviceRect(dc, ruler);
  if (device.right <= device.left || device.bottom <= device.top) return;
  int narrowest = INT_MAX;
  for (int i = first; i <= last; ++i) narrowest = std::min(narrowest, std::abs(dc.LPtoDPSizeX(map.GetLength(i))));
  const int height = device.bottom - device.top;
  // One size serves all numbers, set by the narrowest visible measure and the ruler's height. With
  // 60 pixels and a height of 24 it is min(30, 12) = 12; the lower bound keeps it from reaching 0.
  const int fontHeight = std::max(1, std::min(narrowest / 2, height / 2));
  if (trackers) {
    // This tracker allows only its bottom edge to be dragged, which changes the ruler's height. It
    // carries the last visible measure's index, which is also what its double click would open.
    auto whole = std::make_unique<CRulerTracker>(&view, last);
    const RECT r{device.left - kRulerGrow, device.top, device.right + kRulerGrow, device.bottom};
    const uint32_t id = CRulerTracker::kId;
    whole->SetObject(&id, nullptr, &r);
    whole->SetStyle(CMidTracker::kBottomAllowed, 0, 0);
    trackers->Add(std::move(whole), false);
  }
  DcFont font;
  if (context) {
    LOGFONT lf;
    lf.lfHeight = -fontHeight;
    lf.lfWeight = 600;
    lf.lfCharSet = 0;
    std::strncpy(lf.lfFaceName, "Arial", sizeof lf.lfFaceName - 1);
    font.CreateFontIndirect(lf);
  }
  const DcFont* oldFont = context ? context->SelectFont(&font) : nullptr;
  uint32_t oldAlign = 0;
  if (context) {
    context->SetBkMode(TRANSPARENT);
    context->SetTextColor(0);
    oldAlign = context->SetTextAlign(TA_CENTER | TA_BOTTOM);
  }
  static const DcBrush kMarkBrush(kPlayRangeMarkColor);
  static const DcPen kNoPen(PS_NULL, 0, 0);
  const int offset = doc->FirstMeasureNumberOffset();
  for (int i = first; i <= last; ++i) {
    const int32_t start = map.GetStart(i), end = map.GetEnd(i);
    if (start > visible.right || end < visible.left) continue;
    const int left = dc.LPtoDPX(start), right = dc.LPtoDPX(end);
    if (context) {
      // The map counts from 0, so index 0 with an offset of 0 is labelled 1.
      context->TextOut((left + right) / 2, device.bottom - height / 5, std::to_string(i + 1 + offset));
      const int size = std::max(2, height / 3);
      const DcPen* oldPen = context->SelectPen(&kNoPen);
      const DcBrush* oldBrush = context->SelectBrush(&kMarkBrush);
      // Marks appear only where the play range meets a measure boundary exactly; a range that
      // starts or ends inside a measure gets no triangle there. The start mark points right into
      // the range and the end mark points left.
      if (doc->playStart != INT_MAX && start == doc->playStart) {
        const POINT tri[3] = {{left, device.bottom - size}, {left, device.bottom}, {left + size, device.bottom - size / 2}};
        context->Polygon(tri, 3);
      }
      if (doc->playEnd != INT_MAX && end == doc->playEnd) {
        const POINT tri[3] = {{right, device.bottom - size}, {right, device.bottom}, {right - size, device.bottom - size / 2}};
        context->Polygon(tri, 3);
      }
      context->SelectBrush(oldBrush);
      context->SelectPen(oldPen);
    }
    if (trackers) {
      auto t = std::make_unique<CRulerTracker>(&view, i);
      const RECT r{left, device.top, right, device.bottom};
      const uint32_t id = CRulerTracker::kId;
      t->SetObject(&id, nullptr, &r);
      t->SetStyle(CMidTracker::kMoveAllowed | CMidTracker::kRightAllowed, 0, 0);
      trackers->Add(std::move(t), false);
    }
  }
  if (context) {
    context->SetTextAlign(oldAlign);
    context->SelectFont(oldFont);
  }
}

// ---- CRulerTracker ----

int CRulerTracker::OnButtonDown(CMidView* owner, unsigned buttons, int x, int y, int forcedHandle) {
  if (!owner) return kNotConcerned;
  const int answer = CMidTracker::OnButtonDown(owner, buttons, x, y, forcedHandle);
  // Without an armed tracker the rectangle must stay unshrunk, as before_ would not hold its size.
  if (answer == kNotConcerned || !IsArmed()) return answer;
  before_ = rect;
  if ((handle & 0xFFF) == kInside) {
    RulerShrink(rect, kShrink);
    RulerShrink(dragRect, kShrink);
    int32_t start = 0;
    RulerMeasureUnder(*owner, x, &start);
    // The drag origin becomes the measure's start instead of the pressed point, so the snapped
    // positions in OnMouseMove are counted from a measure boundary.
    SetTrackerDragStart(POINT{owner->MidDC().LPtoDPX(start), y});
  }
  return answer;
}

int CRulerTracker::OnMouseMove(CMidView* owner, unsigned buttons, int x, int y, int h) {
  if (owner && buttons != 0 && (IsDragging() || IsArmed()) && (handle & 0xFFF) == kInside) {
    const POINT origin = TrackerDragStart();
    // With kShrink at 3 the correction is 0, so the step is the full measure width before
    // shrinking. For 100 pixels, a pointer 160 to the right of the origin rounds to 2 steps and is
    // placed at 200. Leftward drags, and views of a single track other than 0, snap to the start
    // of the measure under the pointer instead.
    const int step = (before_.right - before_.left) + 6 - 2 * kShrink;
    const bool oneTrack = !owner->ShowsAllTracks() && owner->GetDisplayTrack() != 0;
    if (x < origin.x || oneTrack || step <= 0) {
      int32_t start = 0;
      RulerMeasureUnder(*owner, x, &start);
      x = owner->MidDC().LPtoDPX(start);
    } else {
      x = origin.x + static_cast<int>(std::lround(double(x - origin.x) / step)) * step;
    }
    y = origin.y;
  }
  return CMidTracker::OnMouseMove(owner, buttons, x, y, h);
}

int CRulerTracker::OnButtonUp(CMidView* owner, unsigned buttons, int x, int y) {
  // Both values are read before the base class handles the release, so the choice below rests on
  // the state during the drag.
  const bool dragged = IsDragging();
  const int dragHandle = handle & 0xFFF;
  const int answer = CMidTracker::OnButtonUp(owner, buttons, x, y);
  if (answer == kNotConcerned || !owner) return answer;
  if (dragHandle == kInside) {
    // The shrinking is undone before the check for a drag, so a plain click also gets its full
    // rectangle back.
    RulerShrink(rect, -kShrink);
    RulerShrink(dragRect, -kShrink);
    if (!dragged) return answer;
    const int dx = dragRect.left - rect.left;
    const int step = (rect.right - rect.left) + 6;
    if (dx > 0 && step > 0) {
      const int k = static_cast<int>(std::lround(double(dx) / step));
      if (k > 0) ShiftMeasures(*owner, measure_, k, 0);
    } else if (dx < 0) {
      // Here -1 only gives the direction; how much is removed follows from the drop time.
      ShiftMeasures(*owner, measure_, -1, owner->MidDC().DPtoLPX(dragRect.left));
    }
    return answer;
  }
  if (dragged) ApplyZoom(*owner, rect, dragRect);
  return answer;
}

int CRulerTracker::OnLeftDoubleClick(CMidView* owner, unsigned, int x, int y) {
  if (!owner || !IsHit(x, y)) return 0;
  RunMeasureSettingsDialog(*owner, measure_);
  // The double click counts as handled even if the dialog is cancelled.
  return 1;
}

void CRulerTracker::ShiftMeasures(CMidView& view, int measure, int k, int32_t dropTime) {
  CMidDoc* doc = view.GetMidDoc();
  if (!doc || k == 0) return;
  const CMeasureMap& map = doc->measureMap;
  if (measure < 0 || measure >= map.GetCount()) return;
  SetCurrentMidDoc(doc);
  int first = 0, last = 126;
  if (!view.ShowsAllTracks()) first = last = view.GetDisplayTrack();
  const int32_t start = map.GetStart(measure);
  BeginMidiUndoGroup(nullptr, 0);
  if (k > 0) {
    // The product is formed in 64 bits and capped at the latest event time, so a large k cannot
    // overflow. Two measures of 1920 ticks shift the events by 3840.
    const int32_t ticks = static_cast<int32_t>(std::min<int64_t>(int64_t{k} * map.GetLength(measure), kLatestEventTime));
    doc->sequence.TransposeAndShift(0, ticks, first, last, kKindAll, start, start, kLatestEventTime, false);
  } else {
    int32_t from = start;
    // A drop past the map's end leaves `from` at the measure's start, so nothing is cleared.
    const int i = map.FindByTick(std::max(0, dropTime));
    if (i >= 0) from = map.GetStart(i);
    else if (dropTime < map.GetStart(0)) from = map.GetStart(0);
    if (from < start) {
      // Clearing must come before the shift, or the events pulled back would land in the range and
      // be erased with it. With measures of 1920 ticks, dragging the one at 5760 to tick 2000
      // gives from = 1920: ticks 1920 to 5760 are cleared and the rest moves by -3840.
      doc->sequence.ClearTimeRange(first, last, kKindAll, from, start, false);
      doc->sequence.TransposeAndShift(0, from - start, first, last, kKindAll, start, start, kLatestEventTime, false);
    }
  }
  EndMidiUndoGroup(nullptr, 0);
  doc->SetModifiedFlag(true);
  CMidiUpdateHint hint;
  // 127 lies outside the track range 0 to 126 and tells the views that all tracks changed.
  hint.track = view.ShowsAllTracks() ? 127 : first;
  doc->NotifyViews(nullptr, kUpdateEventsShifted, &hint);
}

void CRulerTracker::ApplyZoom(CMidView& view, const RECT& before, const RECT& after) {
  const int oldHeight = before.bottom - before.top, newHeight = after.bottom - after.top;
  const int oldWidth = before.right - before.left, newWidth = after.right - after.left;
  if (newHeight != oldHeight && oldHeight > 0 && newHeight > 0) {
    // The axes width scales with the ruler's height: 40 with a stretch from 20 to 30 pixels
    // becomes 60. The clamp keeps it between 8 and 200.
    const int axes = static_cast<int>(int64_t{view.Mapping().AxesWidth} * newHeight / oldHeight);
    view.SetAxesWidth(std::clamp(axes, 8, 200));
  }
  // The mapping is read after SetAxesWidth, so that SetZoom below works from the state which that
  // call leaves.
  const ViewMapping& m = view.Mapping();
  int32_t xExtent = m.WindXExt;
  if (newWidth != oldWidth && oldWidth > 0 && newWidth > 0)
    xExtent = static_cast<int32_t>(std::clamp<int64_t>(int64_t{m.WindXExt} * oldWidth / newWidth, 1, INT32_MAX));
  CMidDC& dc = view.MidDC();
  const RECT c = view.ClientRect();
  int32_t anchor = dc.DPtoLPX((m.KeybWidth + c.right) / 2);
  // These conditions also keep the divisors below above zero.
  if (xExtent != m.WindXExt && m.WindXExt > 0 && c.right > m.KeybWidth) {
    // The edge that was not dragged keeps its place: the view is centred where that holds.
    const int64_t fixed = dc.DPtoLPX(before.left);
    const int64_t width = int64_t{dc.DPtoLPX(c.right)} - dc.DPtoLPX(m.KeybWidth);
    const int64_t newWidthTicks = width * xExtent / m.WindXExt;
    // Ticks from the notes' left edge to the fixed edge at the new scale. With notes from pixel
    // 100 to 900 showing ticks 0 to 8000 and the extent halved, the new width is 4000. An edge at
    // pixel 300 is tick 2000 and its share is 1000, so the anchor is 2000 - 1000 + 2000 = 3000.
    // The view then spans 1000 to 5000, with tick 2000 still at pixel 300.
    const int64_t leftShare = newWidthTicks * (before.left - m.KeybWidth) / (c.right - m.KeybWidth);
    anchor = static_cast<int32_t>(std::clamp<int64_t>(fixed - leftShare + newWidthTicks / 2, INT32_MIN, INT32_MAX));
  }
  view.SetZoom(xExtent, m.WindYExt, anchor, m.WindYOrg);
}
