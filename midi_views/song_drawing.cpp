/*
 * Paints a song's tracks, rulers, grids and labels into a MIDI view and handles the mouse on
 * program change markers. Track drawing runs from the entry points at the end through DrawTrack,
 * which orders events by layer, to DrawPassEvent, which chooses a drawer by event type. The same
 * pass gives markers their trackers, so a marker that is drawn can also be caught by the mouse.
 * The mouse handlers work in device pixels and turn to logical units for event times; event
 * changes are grouped for undo and then announced to the views.
 */
#include "midi_views/song_drawing.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "midi/model/score_event_kinds.h"
#include "midi_views/keyboard_strip.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_view.h"
#include "midi_views/note_drawing.h"
#include "midi_views/ruler_drawing.h"
#include "midi_views/track_labels.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/key_state.h"
#include "score/engine/music_font.h"

namespace {

COLORREF SongColorOf(const QColor& c) {
  // A COLORREF holds red in its low byte: red 255, green 128, blue 0 becomes 0x0080FF.
  return static_cast<COLORREF>(c.red() | c.green() << 8 | c.blue() << 16);
}

DcPen SongPenOf(const QPen& pen) {
  if (pen.style() == Qt::NoPen) return DcPen(PS_NULL, 0, 0);
  return DcPen(PS_SOLID, pen.width(), SongColorOf(pen.color()));
}

bool SongCtrlHeld() { return HeldModifiers() & Qt::ControlModifier; }

// Conversion from an upward logical axis can leave top below bottom: {10, 90, 50, 20} becomes {10,
// 20, 50, 90}.
RECT SongDeviceRect(RECT r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// The brushes and pens of one track's drawing, taken from the document's shared objects.
class TrackPalette {
 public:
  TrackPalette(CMidDoc& doc, bool allTracks) : doc_(doc) {
    // The shared brushes and pens are read only after this; the destructor gives them back, so the
    // two calls stay paired.
    doc.AcquireDrawingObjects(allTracks);
    // At least 1, so the modulo below is defined even for a document without note colours, which
    // gets black brushes.
    count_ = std::clamp(doc.GetNoteColorCount(), 1, CMidDoc::kMaxBrushes);
    // Fewer than 16 colours repeat over the voices: with 5, voice 7 takes colour 2.
    for (int i = 0; i < 16; ++i)
      brushes_[i].CreateSolidBrush(doc.GetNoteColorCount() > 0 ? SongColorOf(doc.NoteBrush(i % count_).color()) : 0);
    pen_ = SongPenOf(doc.Pen(0));
    selectedPen_ = SongPenOf(doc.Pen(1));
  }
  ~TrackPalette() { doc_.ReleaseDrawingObjects(); }
  // A copy would release the document's drawing objects a second time.
  TrackPalette(const TrackPalette&) = delete;
  TrackPalette& operator=(const TrackPalette&) = delete;

  // A selected event keeps its voice's brush and takes the red pen.
  NoteDrawStyle StyleOf(const CMidiEvent& event) const {
    // The channel chooses the brush, except for a note of a linked document whose voice is set:
    // there voice 18 takes brush 2, and 255 means the channel stays in use.
    int voice = event.GetChannel() & 15;
    if (const CNoteEvent* note = AsNoteEvent(const_cast<CMidiEvent*>(&event));
        note && doc_.IsLinked() && note->GetVoice() != 255)
      voice = note->GetVoice() % 16;
    const DcBrush* brush = &brushes_[voice];
    // The style points into this palette and is valid only as long as the palette lives.
    return NoteDrawStyle{brush, brush, &pen_, &selectedPen_};
  }

 private:
  CMidDoc& doc_;
  int count_ = 1;
  std::array<DcBrush, 16> brushes_;
  DcPen pen_, selectedPen_;
};

}  // namespace


// Draws the mark centred between the note's time and that time plus the next score note's span.
// Without a next note or a positive span there is no width to centre in, and nothing is drawn.
void DrawScoreNoteMark(CMidView& view, CMidDC& dc, const CScoreNoteEvent& note, const RECT& visible) {
  DrawContext* context = dc.Context();
  const int kind = view.MidiViewClass();
  if (!context || !(note.GetMarkFlag() & 0x100) || MusicFontFace.empty()) return;
  if (kind != MidiDocView::kPianoRoll && kind != MidiDocView::kOverview && kind != MidiDocView::kKaraoke) return;
  const CScoreNoteEvent* next = note.next_score_note();
  if (!next || next->span_value() <= 0) return;
  const int left = dc.LPtoDPX(note.GetTime());
  // Added in 64 bits and cut to the largest 32-bit value, so a late note with a long span cannot
  // wrap round to a negative time.
  const int right = dc.LPtoDPX(static_cast<int32_t>(std::min<int64_t>(int64_t{note.GetTime()} + next->span_value(), INT32_MAX)));
  // The mark is no larger than its span is wide nor than one key unit is high.
  const int height = std::min(std::abs(right - left), std::abs(dc.LPtoDPSizeY(CKeyBoard::kKeyUnits)));
  if (height <= 0) return;
  LOGFONT lf;
  // A negative height asks for the character height; a positive one would mean the whole cell.
  lf.lfHeight = -height;
  std::strncpy(lf.lfFaceName, MusicFontFace.c_str(), sizeof lf.lfFaceName - 1);
  DcFont font;
  font.CreateFontIndirect(lf);
  const DcFont* oldFont = context->SelectFont(&font);
  const uint32_t oldAlign = context->SetTextAlign(TA_CENTER | TA_TOP);
  const int oldMode = context->SetBkMode(TRANSPARENT);
  // The mark sits halfway down the visible rectangle, whatever the note's pitch; half its height
  // is taken off because the text is aligned by its top.
  const int middle = (dc.LPtoDPY(visible.top) + dc.LPtoDPY(visible.bottom)) / 2;
  context->TextOut((left + right) / 2, middle - height / 2, std::string(1, static_cast<char>(0x8B)));
  context->SetBkMode(oldMode);
  context->SetTextAlign(oldAlign);
  // The local font has to be out of the context before it is destroyed at the end of the function.
  context->SelectFont(oldFont);
}

// Answers 0 for not drawn, 1 for below and 3 for on top. The channel is zero-based and score notes
// count as channel 0. A view whose display channel is 0 passes -1, which matches no channel, so
// its events share layer 1.
int DrawLayer(const CMidiEvent& event, int displayChannel) {
  if (!event.IsDrawnInViews()) return 0;
  const int channel = event.IsScoreNote() ? 0 : event.GetChannel();
  return channel == displayChannel ? 3 : 1;
}

namespace {
// One event of a track's pass: a note by its note-off, a program change's marker, a score note's mark.
void DrawPassEvent(CMidView& view, CMidDC& dc, TrackerList* trackers, const TrackPalette& palette, CMidiEvent* event,
                    const RECT& visible) {
  const NoteDrawStyle style = palette.StyleOf(*event);
  if (CNoteEvent* note = AsNoteEvent(event)) {
    // A note-on draws nothing, so a pair is drawn once.
    if (note->IsNoteOff()) DrawNote(view, dc, trackers, *note, visible, &style);
  } else if (AsProgramChange(event)) {
    DrawContext* context = dc.Context();
    // DrawProgramChange paints with whatever brush and pen are selected, so they are chosen here
    // and the former ones put back.
    const DcBrush* oldBrush = context ? context->SelectBrush(style.normal) : nullptr;
    const DcPen* oldPen = context ? context->SelectPen(event->IsSelected() ? style.selectedPen : style.pen) : nullptr;
    DrawProgramChange(view, dc, trackers, *event, visible, true);
    if (context) {
      context->SelectPen(oldPen);
      context->SelectBrush(oldBrush);
    }
  } else if (const CScoreNoteEvent* score = AsScoreNoteEvent(event)) {
    DrawScoreNoteMark(view, dc, *score, visible);
  }
}
}  // namespace

void DrawTrack(CMidView& view, CMidDC& dc, CMidiTrack& track, TrackerList* trackers, const RECT& visible) {
  CMidDoc* doc = view.GetMidDoc();
  if (!doc || view.IsSuspended()) return;
  const int display = view.GetDisplayChannel() - 1;
  // Lives for the whole walk, because the styles passed to the drawers point into it.
  TrackPalette palette(*doc, view.ShowsAllTracks());
  CGlobalList& events = track.events();
  // Locked once for the walk: a step of an unlocked list locks and unlocks its block.
  events.Lock();
  // Unlocks at any exit, and only after the second loop: the kept pointers refer to events of the
  // locked list.
  struct Unlock {
    CGlobalList& list;
    ~Unlock() { list.Unlock(); }
  } unlock{events};
  auto draw = [&](CMidiEvent* event) { DrawPassEvent(view, dc, trackers, palette, event, visible); };
  // The shown channel's events (layer 3) go over the others (layer 1): one walk draws the others
  // and keeps the shown channel's events for afterwards, in their order.
  std::vector<CMidiEvent*> over;
  NoteWalk walk;
  for (ListPos pos = events.GetHeadPosition(); pos;) {
    auto* event = static_cast<CMidiEvent*>(events.GetNext(pos, 1));
    if (!event) break;
    // A false answer ends the walk for both layers; the events already kept are still drawn below.
    if (!walk.Count(*event, visible)) break;
    const int layer = DrawLayer(*event, display);
    if (layer == 1) draw(event);
    else if (layer == 3) over.push_back(event);
  }
  for (CMidiEvent* event : over) draw(event);
}

// Repaints one event outside a track's pass. No tracker list is passed on, so a program change
// gets its marker but no tracker.
void DrawEventAlone(CMidView& view, CMidDC& dc, CMidiEvent& event, const RECT& visible) {
  CMidDoc* doc = view.GetMidDoc();
  if (!doc || view.IsSuspended() || !DrawLayer(event, view.GetDisplayChannel() - 1)) return;
  TrackPalette palette(*doc, view.ShowsAllTracks());
  DrawPassEvent(view, dc, nullptr, palette, &event, visible);
}

// The logical y axis points up here, so top is the larger value. With origin 1000 and extent 800
// the box runs from bottom 600 to top 700.
RECT ProgramChangeBox(const CMidDC& dc, const CMidiEvent& event) {
  const int32_t time = event.GetTime();
  const int32_t bottom = dc.WindYOrg() - std::abs(dc.WindYExt()) / 2;
  const int32_t height = std::max(1, std::abs(dc.WindYExt()) / 8);
  // The height goes through device pixels into x units, so the box looks square on screen whatever
  // the two scales are.
  int32_t width = std::abs(dc.DPtoLPSizeX(std::abs(dc.LPtoDPSizeY(height))));
  // Made even so that both halves are equal about the event's time: 7 becomes 8, with 4 on each
  // side.
  width = std::max<int32_t>(2, width + (width & 1));
  return RECT{time - width / 2, bottom + height, time + width / 2, bottom};
}

// Tells whether the event lies before the right edge of the visible part, even when nothing of it
// is drawn. Without paint only the tracker is updated.
bool DrawProgramChange(CMidView& view, CMidDC& dc, TrackerList* trackers, CMidiEvent& event, const RECT& visible,
                       bool paint) {
  const bool before = event.GetTime() < visible.right;
  const RECT box = ProgramChangeBox(dc, event);
  // Bottom-up intersection: the larger y is the top.
  const RECT meet{std::max(box.left, visible.left), std::min(box.top, std::max(visible.top, visible.bottom)),
                  std::min(box.right, visible.right), std::max(box.bottom, std::min(visible.top, visible.bottom))};
  // Boxes that merely touch the visible part still count as meeting it.
  if (meet.left > meet.right || meet.bottom > meet.top) return before;
  const RECT device = SongDeviceRect(dc.LPtoDPRect(box));
  if (paint && dc.Context()) {
    // The marker is drawn whole, and what is drawn later leaves it alone.
    dc.AddClipRectLP(box);
    // The triangle points down, with its tip at the event's exact time.
    const POINT triangle[3] = {{box.left, box.top}, {box.right, box.top}, {event.GetTime(), box.bottom}};
    dc.PolygonLP(triangle, 3);
    dc.ExcludeClipRectLP(box);
  }
  if (!trackers) return before;
  // An event already tracked in this view keeps its tracker, so repaints do not pile up new ones;
  // a new tracker belongs to the list.
  auto* tracker = dynamic_cast<CProgramChangeTracker*>(FindTracker(event, &view));
  if (!tracker)
    tracker = static_cast<CProgramChangeTracker*>(trackers->Add(std::make_unique<CProgramChangeTracker>(&view), false));
  const uint32_t id = CProgramChangeTracker::kId;
  tracker->SetObject(&id, &event, &device);
  // Set at each draw, so the tracker's selected flag follows the event's.
  tracker->SetStyle(static_cast<uint16_t>(CMidTracker::kMoveAllowed | (event.IsSelected() ? CMidTracker::kSelected : 0)),
                    0, 0);
  return before;
}

// ---- CProgramChangeTracker ----

int CProgramChangeTracker::OnMouseMove(CMidView* owner, unsigned buttons, int x, int y, int handle) {
  if (owner && buttons != 0 && IsDragging()) {
    // A marker can be dragged only sideways: x is snapped to the grid in logical time and turned
    // back into pixels, while y stays at the drag's start.
    CMidDoc* doc = owner->GetMidDoc();
    CMidDC& dc = owner->MidDC();
    if (doc) x = dc.LPtoDPX(doc->SnapToGrid(dc.DPtoLPX(x)));
    y = TrackerDragStart().y;
  }
  return CMidTracker::OnMouseMove(owner, buttons, x, y, handle);
}

int CProgramChangeTracker::OnButtonDown(CMidView* owner, unsigned buttons, int x, int y, int forcedHandle) {
  auto* event = dynamic_cast<CMidiEvent*>(object);
  // The base class decides first whether the press concerns this tracker. A press with a forced
  // handle leaves the selection alone.
  const int answer = CMidTracker::OnButtonDown(owner, buttons, x, y, forcedHandle);
  if (answer == kNotConcerned || !owner || !event || forcedHandle) return answer;
  CMidDoc* doc = owner->GetMidDoc();
  CMidDC& dc = owner->MidDC();
  // Snapped like the positions in OnMouseMove, so the distance dragged runs from grid point to
  // grid point.
  if (doc) SetTrackerDragStart(POINT{dc.LPtoDPX(doc->SnapToGrid(dc.DPtoLPX(x))), y});
  // A plain press on an unselected marker drops the other selections; on a selected one it keeps
  // them.
  if (!SongCtrlHeld() && !event->IsSelected() && doc) doc->sequence.ResetSelection(true, nullptr);
  if (SongCtrlHeld() && event->IsSelected()) {
    event->SetSelected(false, true, nullptr);
    flags &= ~kSelected;
  } else {
    event->SetSelected(true, true, nullptr);
  }
  return answer;
}

int CProgramChangeTracker::OnButtonUp(CMidView* owner, unsigned buttons, int x, int y) {
  // Both values are taken before the base class ends the drag.
  const bool dragged = IsDragging();
  const RECT before = rect;
  const int answer = CMidTracker::OnButtonUp(owner, buttons, x, y);
  auto* event = dynamic_cast<CMidiEvent*>(object);
  CMidDoc* doc = owner ? owner->GetMidDoc() : nullptr;
  if (answer == kNotConcerned || !event || !doc) return answer;
  SetCurrentMidDoc(doc);
  // A release without a drag, or with an empty drag rectangle, counts as a click: it only sets the
  // selection and closes the selected range.
  if (!dragged || dragRect.right <= dragRect.left) {
    if (!SongCtrlHeld()) doc->sequence.ResetSelection(true, nullptr);
    event->SetSelected(true, true, nullptr);
    doc->selEnd = doc->selStart;
    return answer;
  }
  CMidiTrack* track = event->GetTrack();
  if (!track) return answer;
  CMidDC& dc = owner->MidDC();
  // Ctrl at the moment of release decides between a copy and a move.
  const bool copy = SongCtrlHeld();
  CMidiUpdateHint hint;
  hint.track = event->GetTrackNumber();
  // The old place goes along in logical units, so that views can repaint where the marker stood.
  hint.extents.push_back(dc.DPtoLPRect(before));
  BeginMidiUndoGroup(nullptr, 0);
  CMidiEvent* moved = event;
  if (copy) {
    // The copy enters at the list's end and gets its place in time order from ReorderEvent below.
    // If the insertion fails, moved stays null and the steps that need it are skipped.
    const ListPos pos = event->InsertCopyIntoTrack(track, false, kListEnd);
    moved = pos ? track->GetEventAt(pos) : nullptr;
    if (moved) moved->RecordUndoInsert(nullptr);
  } else {
    // Recorded before SetTime, while the event still has its old time.
    event->RecordUndoChange(nullptr);
  }
  int code = kUpdateTrackRange;
  if (moved && (copy || dragRect.left != before.left)) {
    // The marker is centred on its time, so the middle of the dragged box counts: 100 to 110 gives
    // pixel 105. Times before 0 become 0.
    moved->SetTime(std::max(0, doc->SnapToGrid(dc.DPtoLPX((dragRect.left + dragRect.right) / 2))));
    track->ReorderEvent(moved->list_position());
    code = copy ? kUpdateEventsInserted : kUpdateEventsMoved;
  }
  doc->SetModifiedFlag(true);
  EndMidiUndoGroup(nullptr, 0);
  if (moved) {
    // After a copy the selection passes from the original to the new event.
    if (copy) event->SetSelected(false, false, nullptr);
    moved->SetSelected(true, false, nullptr);
    hint.objects.push_back(moved);
    doc->selStart = doc->selEnd = moved->GetTime();
  }
  doc->NotifyViews(nullptr, code, &hint);
  return answer;
}

// Returns 1 once the double click has hit a program change, even if the dialog is cancelled, and 0
// otherwise.
int CProgramChangeTracker::OnLeftDoubleClick(CMidView* owner, unsigned, int x, int y) {
  auto* event = dynamic_cast<CMidiEvent*>(object);
  if (!owner || !event || !IsHit(x, y)) return 0;
  auto* program = AsProgramChange(event);
  if (!program) return 0;
  ProgramChangeValues values;
  values.time = event->GetTime();
  // The dialog counts channels from 1; ApplyProgramChange takes the 1 off again.
  values.channel = event->GetChannel() + 1;
  values.program = static_cast<CChannelEvent*>(event)->data1();
  values.track = event->GetTrackNumber();
  if (RunMarkerProgramDialog(values)) {
    // ApplyProgramChange works on the current document, so it has to be set first.
    if (CMidDoc* doc = owner->GetMidDoc()) SetCurrentMidDoc(doc);
    ApplyProgramChange(*event, values, nullptr);
  }
  return 1;
}

// Applies the values as one undo group and returns the update code sent to the views, or 0 when
// nothing was changed.
int ApplyProgramChange(CMidiEvent& event, const ProgramChangeValues& values, void* sender) {
  auto* program = static_cast<CChannelEvent*>(AsProgramChange(&event));
  CMidiTrack* track = event.GetTrack();
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!program || !track || !doc) return 0;
  // Out-of-range values are limited rather than refused: channel 17 becomes 16, stored as 15.
  const int channel = std::clamp(values.channel, 1, 16) - 1;
  const int number = std::clamp(values.program, 0, 127);
  const int32_t time = std::clamp<int32_t>(values.time, 0, kLatestEventTime);
  const bool timeChanged = time != event.GetTime();
  // Compared after limiting, so values that come out the same leave no undo step and no modified
  // mark.
  if (!timeChanged && channel == event.GetChannel() && number == program->data1()) return 0;
  BeginMidiUndoGroup(nullptr, 0);
  // Has to come before the setters, since it keeps the event's old state.
  event.RecordUndoChange(nullptr);
  event.SetChannel(channel);
  program->set_data1(number);
  if (timeChanged) {
    event.SetTime(time);
    // A new time puts the event back in time order.
    track->ReorderEvent(event.list_position());
  }
  EndMidiUndoGroup(nullptr, 0);
  doc->SetModifiedFlag(true);
  CMidiUpdateHint hint;
  hint.track = event.GetTrackNumber();
  hint.objects.push_back(&event);
  // A change of time is reported as a move, even when channel or program changed with it.
  const int code = timeChanged ? kUpdateEventsMoved : kUpdateEventsChanged;
  doc->NotifyViews(sender, code, &hint);
  return code;
}

// ---- SongDrawing ----

void SongDrawing::DrawRuler(CMidView& view, CMidDC& dc, const RECT& update) {
  const RECT& notes = dc.ExtentRect(CMidDC::kNoteArea);
  // Limited to the note area from side to side, but always with its full height.
  const RECT visible{std::max(update.left, notes.left), notes.top, std::min(update.right, notes.right), notes.bottom};
  ::DrawRuler(view, dc, &view.Trackers(), visible, update);
}

void SongDrawing::DrawGrid(CMidView& view, CMidDC& dc, const RECT& update) {
  DrawMeasureLines(view, dc, update, update);
}

void SongDrawing::DrawTrackEvents(CMidView& view, CMidDC& dc, int track, const RECT& update) {
  CMidDoc* doc = view.GetMidDoc();
  if (!doc || !dc.Context() || view.IsSuspended()) return;
  CMidiSequence& song = doc->sequence;
  // Track 127 stands for the whole song; another number draws that track alone if it exists.
  if (track != 127) {
    if (CMidiTrack* t = song.GetTrack(track)) DrawTrack(view, dc, *t, &view.Trackers(), update);
    return;
  }
  // A negative index or 127 ends the loop, so the number that means the whole song is never drawn
  // as a track.
  for (int n = song.GetFirstTrackIndex(); n >= 0 && n < 127; n = song.GetNextTrackIndex(n))
    if (CMidiTrack* t = song.GetTrack(n)) DrawTrack(view, dc, *t, &view.Trackers(), update);
}

// ---- The document's drawing entry points ----

int CMidDoc::DrawTrackKeyboard(CMidView& view, int track, const RECT& update) {
  if (view.IsSuspended()) return 1;
  const CMidiTrack* t = sequence.GetTrack(track);
  // The view counts channels from 1; 0 falls back to the first channel, so 0 and 1 both give index
  // 0.
  const int channel = std::max(0, view.GetDisplayChannel() - 1);
  int key = t ? t->channel_map(channel) : channel;
  // These two map values name no usable channel here, so the keys take the displayed channel's
  // names.
  if (key == 255 || key == 4095) key = channel;
  CMidDC& dc = view.MidDC();
  view.KeyBoard().DrawKeys(view, dc, &view.Trackers(), update, dc.ExtentRect(CMidDC::kKeyboardArea),
                           dc.ExtentRect(CMidDC::kNoteArea), GetChannelNameSet(key));
  return 1;
}

int CMidDoc::DrawOverviewNames(CMidView& view, const RECT& update, int rowHeight, bool showTrack0) {
  CMidDC& dc = view.MidDC();
  // The labels are laid out in device pixels, so both rectangles are converted and sorted first.
  const RECT clip = SongDeviceRect(dc.LPtoDPRect(update));
  const RECT area = SongDeviceRect(dc.LPtoDPRect(dc.ExtentRect(CMidDC::kKeyboardArea)));
  DrawTrackLabels(view, dc, &view.Trackers(), clip, area, rowHeight, showTrack0);
  return 1;
}

int CMidDoc::DrawOverviewCorner(CMidView& view, const RECT& update) {
  CMidDC& dc = view.MidDC();
  DrawSongTitle(view, dc, &view.Trackers(), SongDeviceRect(dc.LPtoDPRect(update)),
                SongDeviceRect(dc.LPtoDPRect(dc.ExtentRect(CMidDC::kCornerArea))));
  return 1;
}

int CMidDoc::DrawNoteArea(CMidView& view, int track, const RECT& update, bool gridOnly) {
  CMidDC& dc = view.MidDC();
  if (gridOnly) {
    const RECT& notes = dc.ExtentRect(CMidDC::kNoteArea);
    // The far-reaching rectangle must run the same way as the note area's y axis, or its top and
    // bottom would be swapped.
    const bool upward = notes.top > notes.bottom;
    constexpr int32_t kFar = 1073741;
    const RECT all{-kFar, upward ? kFar : -kFar, kFar, upward ? -kFar : kFar};
    DrawMeasureLines(view, dc, update, all);
    return 1;
  }
  // The order makes the layers: key rows at the back, measure lines over them, notes on top.
  view.KeyBoard().DrawKeyRows(dc, update, dc.ExtentRect(CMidDC::kNoteArea));
  DrawMeasureLines(view, dc, update, update);
  if (CMidiTrack* t = sequence.GetTrack(track)) DrawTrack(view, dc, *t, &view.Trackers(), update);
  return 1;
}

int CMidDoc::DrawOverviewBands(CMidView& view, int track, const RECT& update) {
  if (CMidiTrack* t = sequence.GetTrack(track)) DrawTrack(view, view.MidDC(), *t, &view.Trackers(), update);
  return 1;
}

int CMidDoc::DrawOverviewGrid(CMidView& view, const RECT& update) {
  DrawMeasureLines(view, view.MidDC(), update, update);
  return 1;
}

int CMidDoc::DrawRuler(CMidView& view, const RECT& update) {
  CMidDC& dc = view.MidDC();
  const RECT& notes = dc.ExtentRect(CMidDC::kNoteArea);
  const RECT visible{std::max(update.left, notes.left), notes.top, std::min(update.right, notes.right), notes.bottom};
  ::DrawRuler(view, dc, &view.Trackers(), visible, dc.ExtentRect(CMidDC::kRulerArea));
  return 1;
}

MidiDrawingService& TheSongDrawing() {
  // Made at the first call and shared by all callers until the program ends.
  static SongDrawing drawing;
  return drawing;
}
