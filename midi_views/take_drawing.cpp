// A take in the piano roll that records it: the recorded events drawn at once over the shown
// track, the step cursor, and the document's side of the recorder's drawing (the shared brushes
// held for the take, the wait cursor while it is merged).
#include <QGuiApplication>
#include <climits>

#include "midi/model/midi_object.h"
#include "midi/model/midi_track.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_view.h"
#include "midi_views/song_drawing.h"
#include "platform/ui/draw_context.h"

void CMidView::BeginTake() {
  takeOpen_ = true;
  takeEvents_.clear();
}

void CMidView::EndTake() {
  if (!takeOpen_) return;
  takeOpen_ = false;
  takeEvents_.clear();
  // The merged take is drawn with its track from now on.
  backingValid_ = false;
  update();
}

void CMidView::DrawTakeEvent(CMidiEvent& event) {
  if (!takeOpen_) return;
  takeEvents_.push_back(event.list_position());
  if (!backingValid_ || painting_) {
    update();
    return;
  }
  // The position line is inverted on the image: taken away under the new event, then put back.
  const int32_t line = positionLine_;
  if (line != INT_MAX) MovePositionLine(INT_MAX);
  {
    DrawContext context(&backing_);
    SetupMapping(&context);
    const RECT c = ClientRect();
    context.IntersectClipRect(RECT{m_.KeybWidth, m_.AxesWidth, c.right, c.bottom});
    DrawEventAlone(*this, dc_, event, dc_.ExtentRect(CMidDC::kNoteArea));
    dc_.Detach();
  }
  if (line != INT_MAX) MovePositionLine(line);
  update();
}

void CMidView::DrawTakeEvents() {
  CMidDoc* doc = GetMidDoc();
  DrawContext* context = dc_.Context();
  CMidiTrack* track = doc && displayTrack_ != 127 ? doc->sequence.GetTrack(displayTrack_) : nullptr;
  if (!track || !context) return;
  const RECT c = ClientRect();
  context->IntersectClipRect(RECT{m_.KeybWidth, m_.AxesWidth, c.right, c.bottom});
  const RECT& notes = dc_.ExtentRect(CMidDC::kNoteArea);
  for (const ListPos pos : takeEvents_)
    if (CMidiEvent* event = track->GetEventAt(pos)) DrawEventAlone(*this, dc_, *event, notes);
  context->SelectClipRect(nullptr);
}

namespace {
// The view when it is still one of the document's.
CMidView* TakeViewOf(CMidDoc& doc, CMidView* view) {
  if (!view) return nullptr;
  for (View* shown : doc.Views())
    if (shown == view) return view;
  return nullptr;
}
}  // namespace

void CMidDoc::BeginTakeDrawing(CMidView* view) {
  if (!takeDrawingHeld_) {
    AcquireDrawingObjects(false);
    takeDrawingHeld_ = true;
  }
  if (CMidView* v = TakeViewOf(*this, view)) v->BeginTake();
}

void CMidDoc::EndTakeDrawing(CMidView*) {
  // Every view that drew the take: the recorder's target may be another than the view it started on.
  for (View* shown : Views())
    if (auto* v = qobject_cast<CMidView*>(shown); v && v->TakeOpen()) v->EndTake();
  if (takeDrawingHeld_) {
    ReleaseDrawingObjects();
    takeDrawingHeld_ = false;
  }
}

void CMidDoc::DrawRecordedEvent(CMidView* view, CMidiEvent* event) {
  CMidView* v = TakeViewOf(*this, view);
  if (!v || !event) return;
  if (!v->TakeOpen()) v->BeginTake();
  v->DrawTakeEvent(*event);
}

void CMidDoc::ShowViewPosition(CMidView* view, int32_t tick) {
  if (CMidView* v = TakeViewOf(*this, view)) v->ShowPosition(tick);
}

void CMidDoc::ShowWaitCursor(bool on) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  if (on && !waitCursorShown_) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    waitCursorShown_ = true;
  } else if (!on && waitCursorShown_) {
    QGuiApplication::restoreOverrideCursor();
    waitCursorShown_ = false;
  }
}
