#include "midi_views/midi_view_services.h"

#include <QMessageBox>
#include <algorithm>

#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_view.h"
#include "platform/resources.h"
#include "platform/service_slot.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/modal.h"

namespace {

MidiDrawingService g_nullDrawing;
ServiceSlot<MidiDrawingService> g_drawing{g_nullDrawing};
MidiViewDialogs g_nullDialogs;
ServiceSlot<MidiViewDialogs> g_dialogs{g_nullDialogs};
MidiViewFactory g_nullFactory;
ServiceSlot<MidiViewFactory> g_factory{g_nullFactory};

constexpr COLORREF kMeasureLine = 0x00808080;
constexpr COLORREF kBeatLine = 0x00D8D8D8;
constexpr COLORREF kRulerText = 0x00000000;
constexpr COLORREF kTrackNoteColors[8] = {0x00C06000, 0x000000C0, 0x00008000, 0x00800080,
                                     0x00008080, 0x00806000, 0x00404040, 0x000060C0};
constexpr COLORREF kSelectedNote = 0x000000FF;

void VerticalLine(DrawContext& dc, int x, const RECT& device, COLORREF color) {
  const DcPen pen(PS_SOLID, 1, color);
  const DcPen* old = dc.SelectPen(&pen);
  dc.MoveTo(x, std::min(device.top, device.bottom));
  dc.LineTo(x, std::max(device.top, device.bottom));
  dc.SelectPen(old);
}

void DrawNotesOfTrack(CMidDC& dc, const CMidiTrack& track, const RECT& update, COLORREF color) {
  DrawContext* context = dc.Context();
  const DcBrush normal(color), selected(kSelectedNote);
  const DcPen outline(PS_SOLID, 1, 0x00000000);
  const DcPen* oldPen = context->SelectPen(&outline);
  const DcBrush* oldBrush = context->SelectBrush(&normal);
  const CGlobalList& events = track.events();
  ListPos pos = events.GetHeadPosition();
  while (pos != 0) {
    auto* event = static_cast<CMidiEvent*>(events.GetNext(pos, 1));
    if (!event) break;
    if (!event->IsNote() || !event->IsNoteOn()) continue;
    const int32_t start = event->GetTime();
    if (start > update.right) break;
    const CMidiEvent* end = event->GetEndEvent();
    const int32_t stop = std::max(start + 1, end ? end->GetTime() : start + 1);
    if (stop < update.left) continue;
    const int32_t centre = (event->GetPitch() - 60) * 128 + 64;
    const int32_t half = std::max(1, event->GetVelocity() / 2);
    context->SelectBrush(event->IsSelected() ? &selected : &normal);
    dc.DrawRectangleLP(RECT{start, centre + half, stop, centre - half});
  }
  context->SelectBrush(oldBrush);
  context->SelectPen(oldPen);
}

}  // namespace

MidiDrawingService& MidiDrawing() { return g_drawing.Get(); }
MidiDrawingService* SetMidiDrawingService(MidiDrawingService* service) { return g_drawing.Install(service); }
MidiViewDialogs& MidiViewDialogService() { return g_dialogs.Get(); }
MidiViewDialogs* SetMidiViewDialogs(MidiViewDialogs* service) { return g_dialogs.Install(service); }
MidiViewFactory& MidiViews() { return g_factory.Get(); }
MidiViewFactory* SetMidiViewFactory(MidiViewFactory* factory) { return g_factory.Install(factory); }

void MidiViewDialogs::ShowMessage(const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::NoIcon, caption.isEmpty() ? LoadResString(57344).section('\n', 0, 0) : caption, text,
                  QMessageBox::Ok);
  RunModal(box);
}

View* MidiViewFactory::CreateView(int viewClass) {
  if (viewClass < MidiDocView::kPianoRoll || viewClass > MidiDocView::kController) return nullptr;
  return new CMidView(viewClass);
}

void MidiDrawingService::DrawRuler(CMidView& view, CMidDC& dc, const RECT& update) {
  CMidDoc* doc = view.GetMidDoc();
  DrawContext* context = dc.Context();
  if (!doc || !context) return;
  const RECT device = dc.LPtoDPRect(update);
  const CMeasureMap& map = doc->measureMap;
  context->SetBkMode(TRANSPARENT);
  context->SetTextColor(kRulerText);
  for (int i = std::max(0, map.FindByTick(std::max(0, update.left))); i >= 0 && i < map.GetCount(); ++i) {
    const int32_t start = map.GetStart(i);
    if (start > update.right) break;
    const int x = dc.LPtoDPX(start);
    VerticalLine(*context, x, device, kMeasureLine);
    context->TextOut(x + 2, std::min(device.top, device.bottom) + 2, std::to_string(i + 1));
  }
}

void MidiDrawingService::DrawGrid(CMidView& view, CMidDC& dc, const RECT& update) {
  CMidDoc* doc = view.GetMidDoc();
  DrawContext* context = dc.Context();
  if (!doc || !context) return;
  const RECT device = dc.LPtoDPRect(update);
  const CMeasureMap& map = doc->measureMap;
  for (int i = std::max(0, map.FindByTick(std::max(0, update.left))); i >= 0 && i < map.GetCount(); ++i) {
    const int32_t start = map.GetStart(i), length = map.GetLength(i);
    if (start > update.right) break;
    const int beats = std::max(1, map.GetBeats(i));
    for (int b = 1; b < beats; ++b)
      VerticalLine(*context, dc.LPtoDPX(start + static_cast<int32_t>(int64_t{length} * b / beats)), device, kBeatLine);
    VerticalLine(*context, dc.LPtoDPX(start), device, kMeasureLine);
  }
}

void MidiDrawingService::DrawTrackEvents(CMidView& view, CMidDC& dc, int track, const RECT& update) {
  CMidDoc* doc = view.GetMidDoc();
  if (!doc || !dc.Context() || view.IsSuspended()) return;
  const CMidiSequence& song = doc->sequence;
  if (track != 127) {
    if (const CMidiTrack* t = song.GetTrack(track)) DrawNotesOfTrack(dc, *t, update, kTrackNoteColors[0]);
    return;
  }
  for (int n = song.GetFirstTrackIndex(); n >= 0 && n < 127; n = song.GetNextTrackIndex(n))
    if (const CMidiTrack* t = song.GetTrack(n)) DrawNotesOfTrack(dc, *t, update, kTrackNoteColors[n % 8]);
}
