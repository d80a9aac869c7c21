/*
 * Draws notes as boxes and turns mouse gestures on them into edits of the song. A note is handled
 * through its note-off event, whose partner is the note-on: NoteBox derives the logical box, and
 * DrawNote paints it and attaches a CNoteTracker with the same device rectangle. The tracker snaps
 * the pointer during a drag, and ApplyDrag converts the final rectangle back to pitch, velocity
 * and times. CNewNoteTracker uses the same path for a note that does not exist yet. Edits record
 * undo first, then change the events, restore the track order, merge overlaps and finally notify
 * the views.
 */
#include "midi_views/note_drawing.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "midi/engine/midi_player.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "midi_views/keyboard_strip.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_view.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/key_state.h"

namespace {

// Device y may grow opposite to logical y, so a mapped box can arrive with its edges swapped; hit
// tests and size checks need them in order.
RECT NoteDeviceRect(RECT r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// Logical rectangles here keep the larger y as top.
bool NoteMeetsLogical(const RECT& a, const RECT& b) {
  const int32_t aLow = std::min(a.top, a.bottom), aHigh = std::max(a.top, a.bottom);
  const int32_t bLow = std::min(b.top, b.bottom), bHigh = std::max(b.top, b.bottom);
  // Rectangles that merely touch count as meeting, so a note on the border of the update area is
  // drawn.
  return a.left <= b.right && b.left <= a.right && aLow <= bHigh && bLow <= aHigh;
}

bool NoteCtrlHeld() { return HeldModifiers() & Qt::ControlModifier; }
bool NoteShiftHeld() { return HeldModifiers() & Qt::ShiftModifier; }

// The device x of the grid point nearest to a device x.
int SnapDeviceXToGrid(CMidView& view, int x) {
  CMidDoc* doc = view.GetMidDoc();
  if (!doc) return x;
  CMidDC& dc = view.MidDC();
  // Snapping takes place in logical time, so the step stays a musical one at any zoom.
  return dc.LPtoDPX(doc->SnapToGrid(dc.DPtoLPX(x)));
}

// The player's preview of a pitch on the channel-map entry of the track's channel.
void SoundNote(CMidView& view, const CMidiEvent& note, int pitch, int velocity) {
  CMidDoc* doc = view.GetMidDoc();
  const CMidiTrack* track = note.GetTrack();
  if (!doc || !track || pitch <= 0) return;
  // The entry packs the port above the low four bits: 37 means port 2, channel 5. The value 4095
  // marks no mapping, and the event's own channel on port 0 is used.
  const int entry = track->channel_map(note.GetChannel());
  const int port = entry == 4095 ? 0 : entry >> 4;
  const int channel = entry == 4095 ? note.GetChannel() : entry & 15;
  // The velocity is kept at 1 or more, because in MIDI a note-on with velocity 0 means note-off.
  doc->player().PlayPreviewNote(channel, std::clamp(pitch, 0, 127), std::clamp(velocity, 1, 127), port, false);
}

CNoteEvent* NoteOfObject(CMidiObject* object) { return AsNoteEvent(dynamic_cast<CMidiEvent*>(object)); }

}  // namespace


int VelocityFromHeight(int32_t height) { return std::clamp<int32_t>(height, 1, 127); }

// Tells a walk over time-ordered events whether to go on. Since notes are drawn at their note-off,
// the walk has to pass the right edge while notes begun before it are open. With the edge at 100
// and a note from 90 to 500, an event at 300 still answers true. The note-off at 500 answers
// false, so it has to be handled before the walk stops.
bool NoteWalk::Count(const CMidiEvent& event, const RECT& visible) {
  const int32_t time = event.GetTime();
  if (event.IsNote()) {
    if (event.IsNoteOn()) {
      if (time <= visible.right) ++open;
    } else if (open > 0) {
      --open;
    }
  }
  return open > 0 || time <= visible.right;
}

// Computes the logical box of a whole tie chain from one note-off; false means there is nothing to
// draw. The box starts at the chain's first note, whose velocity also sets the height, and ends at
// this note-off.
bool NoteBox(const CNoteEvent& off, RECT* box) {
  if (!off.IsNoteOff() || off.GetPitch() == 0) return false;
  auto* on = AsNoteEvent(off.GetPartner());
  if (!on) return false;
  if (off.GetFlagBit1() && off.GetTieNeighbour(0)) return false;
  const CNoteEvent* first = CNoteEvent::FirstOfTieChain(on);
  if (!first) first = on;
  const int32_t start = first->GetOwnTime();
  // Keeps the box at least one tick wide, even for a note of no length.
  const int32_t end = std::max(start + 1, off.GetOwnTime());
  // Each key is 128 units high, with pitch 60 at 0 to 127. Pitch 72 has its centre at 12 * 128 +
  // 64 = 1600, and velocity 100 reaches 50 units to either side of it.
  const int32_t centre = (off.GetPitch() - 60) * 128 + 64;
  const int32_t half = std::max(1, first->GetVelocity() / 2);
  *box = RECT{start, centre + half, end, centre - half};
  return true;
}

// The style and the tracker list are each optional: without a style nothing is painted, and
// without a list no tracker is attached or updated.
void DrawNote(CMidView& view, CMidDC& dc, TrackerList* trackers, CNoteEvent& off, const RECT& visible,
              const NoteDrawStyle* style) {
  RECT box{};
  if (!NoteBox(off, &box) || !NoteMeetsLogical(box, visible)) return;
  const bool selected = off.IsSelected();
  // Mapped once for the drawing and the tracker.
  const RECT mapped = dc.LPtoDPRect(box);
  if (style && dc.Context()) {
    DrawContext* context = dc.Context();
    // The selected pen and brush each fall back to the normal one when the style does not provide
    // them.
    const DcPen* oldPen = context->SelectPen(selected && style->selectedPen ? style->selectedPen : style->pen);
    const DcBrush* oldBrush = context->SelectBrush(selected && style->selected ? style->selected : style->normal);
    dc.DrawMappedRectangle(mapped);
    context->SelectBrush(oldBrush);
    context->SelectPen(oldPen);
  }
  if (!trackers) return;
  const RECT device = NoteDeviceRect(mapped);
  const CNoteEvent* on = AsNoteEvent(off.GetPartner());
  // True when the note-on is not the first of its chain; ApplyDrag must then merge the chain
  // before it edits.
  const bool chain = on && CNoteEvent::FirstOfTieChain(const_cast<CNoteEvent*>(on)) != on;
  // A tracker already attached for this view is updated in place, so repainting does not pile up
  // trackers for one note.
  auto* tracker = dynamic_cast<CNoteTracker*>(FindTracker(off, &view));
  if (!tracker) {
    tracker = static_cast<CNoteTracker*>(trackers->Add(std::make_unique<CNoteTracker>(&view), false));
  }
  const uint32_t id = CNoteTracker::kId;
  tracker->SetObject(&id, &off, &device);
  tracker->SetStyle(static_cast<uint16_t>(CNoteTracker::kStyle | (selected ? CMidTracker::kSelected : 0)), 0, 0);
  tracker->tieChain = chain;
}

// ---- CNoteTracker ----

int CNoteTracker::MaxHeight() const {
  if (!view) return 1;
  // The limit is the height of one key row in device units, and at least one pixel when zoomed far
  // out.
  return std::max(1, std::abs(view->MidDC().LPtoDPSizeY(CKeyBoard::kKeyUnits)));
}

// Starts a gesture on the note and settles the selection. A forced handle skips the preview sound
// and the selection changes, and just records the starting key.
int CNoteTracker::OnButtonDown(CMidView* owner, unsigned buttons, int x, int y, int forcedHandle) {
  if (!owner) return kNotConcerned;
  const ViewMapping& m = owner->Mapping();
  if (x < m.KeybWidth || y < m.AxesWidth) return kNotConcerned;
  CNoteEvent* off = NoteOfObject(object);
  const int answer = CMidTracker::OnButtonDown(owner, buttons, x, y, forcedHandle);
  if (answer == kNotConcerned || !off) return answer;
  // The rectangle before the drag; ApplyDrag compares with it to find out which edges and whether
  // the height changed.
  before_ = rect;
  const POINT origin = TrackerDragStart();
  // Mouse moves are snapped too, so the starting point must lie on the grid for their difference
  // to be whole grid steps.
  SetTrackerDragStart(POINT{SnapDeviceXToGrid(*owner, origin.x), origin.y});
  CNoteEvent* on = AsNoteEvent(off->GetPartner());
  const CNoteEvent* first = on ? CNoteEvent::FirstOfTieChain(on) : nullptr;
  if (forcedHandle == 0 && first) SoundNote(*owner, *off, first->GetPitch(), first->GetVelocity());
  if (forcedHandle != 0) {
    startKey_ = soundingKey_ = off->GetPitch();
    return answer;
  }
  CMidDoc* doc = owner->GetMidDoc();
  const bool ctrl = NoteCtrlHeld();
  // Ctrl on a selected note takes it out of the selection, and the gesture ends here so that no
  // drag follows.
  if (ctrl && off->IsSelected()) {
    off->SetSelected(false, true, nullptr);
    flags &= ~kSelected;
    CancelGesture();
    return kHandled;
  }
  // A plain press on an unselected note replaces the selection; on a selected one it leaves the
  // others selected, and Ctrl adds to them.
  if (!ctrl && !off->IsSelected() && doc) doc->sequence.ResetSelection(true, nullptr);
  if (!off->IsSelected()) off->SetSelected(true, true, nullptr);
  startKey_ = soundingKey_ = off->GetPitch();
  const int centre = (rect.top + rect.bottom) / 2;
  grabOffset_ = y - centre;
  return answer;
}

int CNoteTracker::OnMouseMove(CMidView* owner, unsigned buttons, int x, int y, int handle) {
  if (!owner || buttons == 0 || (!IsDragging() && !IsArmed())) return CMidTracker::OnMouseMove(owner, buttons, x, y, handle);
  CMidDC& dc = owner->MidDC();
  const POINT origin = TrackerDragStart();
  const bool shift = NoteShiftHeld();
  // The low twelve bits name the handle; higher bits may carry flags such as kCornerByFirstMove.
  const int h = this->handle & 0xFFF;
  if (h == kInside) {
    // The box's centre follows the key row under the pointer, keeping where it was grabbed.
    const int centre = (rect.top + rect.bottom) / 2;
    const int32_t keyNow = CKeyBoard::KeyFromLogY(dc.DPtoLPY(y - grabOffset_));
    const int32_t keyThen = CKeyBoard::KeyFromLogY(dc.DPtoLPY(centre));
    int32_t base = 0, baseThen = 0;
    CKeyBoard::GetKeyLogRange(keyNow, &base, nullptr);
    CKeyBoard::GetKeyLogRange(keyThen, &baseThen, nullptr);
    // Replaces the pointer's y by a distance of whole key rows from the drag's origin, so the base
    // class moves the box from key to key and not by pixels.
    y = origin.y + dc.LPtoDPY(base) - dc.LPtoDPY(baseThen);
    const int note = keyNow + CKeyBoard::kFirstNote;
    // Sounds once per key reached, not on every mouse move.
    if (note != soundingKey_) {
      if (CMidiEvent* off = NoteOfObject(object); off && off->GetPartner())
        SoundNote(*owner, *off, note, off->GetPartner()->GetVelocity());
      soundingKey_ = note;
    }
    // Without Shift, moving to another key holds the time, so a transposition does not shift the
    // note by accident.
    if (!shift && keyNow != keyThen) x = origin.x;
  } else if (h >= kTopLeft && h <= kBottomLeft && !shift) {
    // Without Shift a corner changes the time alone; the height, and with it the velocity, stays.
    y = origin.y;
  }
  x = SnapDeviceXToGrid(*owner, x);
  return CMidTracker::OnMouseMove(owner, buttons, x, y, handle);
}

int CNoteTracker::OnButtonUp(CMidView* owner, unsigned buttons, int x, int y) {
  // Taken before the base class handles the release, which ends the gesture.
  const bool dragged = IsDragging();
  const int dragHandle = handle & 0xFFF;
  const int answer = CMidTracker::OnButtonUp(owner, buttons, x, y);
  if (answer == kNotConcerned || !owner) return answer;
  CNoteEvent* off = NoteOfObject(object);
  CMidDoc* doc = owner->GetMidDoc();
  if (!off || !doc || off->GetTrackNumber() == kNoTrack) return answer;
  // A click without a drag selects this note, clearing the rest unless Ctrl is held.
  if (!dragged) {
    if (!NoteCtrlHeld()) doc->sequence.ResetSelection(true, nullptr);
    off->SetSelected(false, false, nullptr);
    off->SetSelected(true, true, nullptr);
    doc->sequence.SelectRange(kNoTime, kNoTime, nullptr, kKindAll);
    return answer;
  }
  if (dragRect.right > dragRect.left && dragRect.bottom > dragRect.top) ApplyDrag(*owner, dragRect, dragHandle);
  return answer;
}

// Turns a device rectangle into a note edit. With newTrack it inserts a note there on newChannel;
// otherwise it changes the tracked note, or with Ctrl held leaves it and inserts a copy.
void CNoteTracker::ApplyDrag(CMidView& owner, const RECT& device, int dragHandle, CMidiTrack* newTrack,
                             int newChannel) {
  CMidDoc* doc = owner.GetMidDoc();
  const bool isNew = newTrack != nullptr;
  CNoteEvent* off = isNew ? nullptr : NoteOfObject(object);
  CMidiTrack* track = isNew ? newTrack : off ? off->GetTrack() : nullptr;
  if (!doc || !track) return;
  SetCurrentMidDoc(doc);
  CMidDC& dc = owner.MidDC();
  BeginMidiUndoGroup(nullptr, 0);
  CNoteEvent* on = nullptr;
  if (!isNew) {
    // Must come before the partner is fetched, because merging can change which note-on belongs to
    // this note-off.
    if (tieChain) off->MergeTieChain();
    on = AsNoteEvent(off->GetPartner());
    if (!on) {
      // The group opened above has to be closed on this early exit as well.
      EndMidiUndoGroup(nullptr, 0);
      return;
    }
  }
  const bool copy = !isNew && NoteCtrlHeld();
  const bool shift = NoteShiftHeld();
  RECT logical = dc.DPtoLPRect(device);
  if (logical.top < logical.bottom) std::swap(logical.top, logical.bottom);

  // Velocity: the height when it was drawn or changed.
  int velocity = isNew ? doc->defaultVelocity : on->GetVelocity();
  const int32_t height = logical.top - logical.bottom;
  if (isNew) {
    if (shift) velocity = VelocityFromHeight(height);
  } else if (device.bottom - device.top != before_.bottom - before_.top) {
    // Derived from the box when its height changed, and not otherwise: velocity 101 is drawn 2 *
    // 50 = 100 units high, so reading back an untouched box would lose a step.
    velocity = VelocityFromHeight(height);
  }
  velocity = std::clamp(velocity, 1, 127);
  const int pitch = CKeyBoard::KeyFromLogY((logical.top + logical.bottom) / 2) + CKeyBoard::kFirstNote;

  // Times.
  const int32_t oldStart = on ? on->GetTime() : 0, oldEnd = off ? off->GetTime() : 0;
  const int32_t length = isNew ? logical.right - logical.left : oldEnd - oldStart;
  int32_t start = oldStart, end = oldEnd;
  // An edge that did not move keeps its exact tick; converting it from pixels would round or snap
  // it.
  const bool leftMoved = copy || isNew || device.left != before_.left;
  const bool rightMoved = copy || isNew || device.right != before_.right;
  if (leftMoved) start = std::max(0, doc->SnapToGrid(dc.DPtoLPX(device.left)));
  if (rightMoved) {
    // Moving the whole note keeps its length and snaps just the start: a note of 230 ticks moved
    // to 480 ends at 710, even off the grid.
    end = dragHandle == kInside ? start + length : doc->SnapToGrid(dc.DPtoLPX(device.right));
    if (isNew) end = std::max(end, doc->SnapToGrid(start + length));
  }
  // Copying by dragging an edge outward creates just the added part. For a note from 480 to 960
  // whose left edge goes to 240, the new note runs from 240 to 480.
  if (copy && dragHandle == kLeftEdge && start < oldStart) end = oldStart;
  if (copy && dragHandle == kRightEdge && end > oldEnd) start = oldEnd;
  // Guarantees a positive length: one tick for an existing note, one snap step for a new one. With
  // a step of 120, a new note at 960 ends at 1080.
  if (end <= start) end = start + std::max<int32_t>(1, isNew ? doc->snapStep : 1);

  CMidiUpdateHint hint;
  hint.track = isNew ? track->number() : off->GetTrackNumber();
  int code = kUpdateTrackRange;
  CNoteEvent* liveOn = on;
  if (copy || isNew) {
    CNoteEvent proto(true, isNew ? 255 : on->GetVoice());
    proto.SetChannel(isNew ? newChannel : on->GetChannel());
    proto.SetPitch(pitch);
    proto.SetVelocity(velocity);
    proto.set_delta(start);
    MidiMergeRecord merge;
    merge.track = track;
    merge.duration = end - start;
    const ListPos pos = proto.MergeIntoTrack(merge);
    liveOn = pos ? AsNoteEvent(track->GetEventAt(pos)) : nullptr;
    // The merge may have moved the note past others: find it by its time and pitch.
    if (liveOn && (liveOn->GetPitch() != pitch || liveOn->GetTime() != start)) liveOn = nullptr;
    code = kUpdateEventsInserted;
  } else {
    // The span before the edit, passed on so that the views can also redraw the place the note has
    // left.
    const RECT oldExtent = on->GetTimeSpan();
    on->RecordUndoChange(nullptr);
    off->RecordUndoChange(nullptr);
    on->SetVelocity(velocity);
    on->SetPitch(pitch);
    off->SetPitch(pitch);
    if (start != oldStart || end != oldEnd) {
      on->SetTime(start);
      off->SetTime(end);
      // A new time does not move an event within the list, so both ends are put back in order
      // before overlaps are looked for.
      track->ReorderEvent(on->list_position());
      track->ReorderEvent(off->list_position());
      code = kUpdateEventsMoved;
      hint.extents.push_back(oldExtent);
    }
    // The merge may remove the note; clearing the pointer keeps it out of the selection and the
    // hint below.
    if (track->MergeOverlappingNotes(on->list_position(), nullptr) == kUpdateEventsRemoved) liveOn = nullptr;
  }
  doc->SetModifiedFlag(true);
  if (liveOn) {
    liveOn->SetSelected(true, false, nullptr);
    hint.objects.push_back(liveOn);
    if (liveOn->GetPartner()) hint.objects.push_back(liveOn->GetPartner());
  }
  EndMidiUndoGroup(nullptr, 0);
  doc->sequence.SelectRange(start, start, nullptr, kKindAll);
  // The views are told after the undo group is closed and the selection is final, so they redraw
  // the finished state.
  doc->NotifyViews(nullptr, code, &hint);
  if (doc->IsLinked()) doc->sequence.WriteVelocitiesToScore(hint.track);
}

// Returns 1 for a hit on a complete note even if the dialog is cancelled, since the double click
// has been used up.
int CNoteTracker::OnLeftDoubleClick(CMidView* owner, unsigned, int x, int y) {
  CNoteEvent* off = NoteOfObject(object);
  if (!owner || !off || !IsHit(x, y)) return 0;
  CNoteEvent* on = AsNoteEvent(off->GetPartner());
  if (!on) return 0;
  NoteDialogValues values;
  values.start = on->GetTime();
  values.length = off->GetTime() - values.start;
  values.channel = on->GetChannel() + 1;
  values.pitch = on->GetPitch();
  values.velocity = on->GetVelocity();
  values.releaseVelocity = off->GetVelocity();
  values.note = on;
  values.track = on->GetTrackNumber();
  if (CMidDoc* doc = owner->GetMidDoc()) SetCurrentMidDoc(doc);
  if (RunNoteEventDialog(values)) {
    // Repeated after the modal dialog, during which another document may have become current;
    // ApplyNoteDialog works on the current one.
    if (CMidDoc* doc = owner->GetMidDoc()) SetCurrentMidDoc(doc);
    ApplyNoteDialog(*on, values, nullptr);
  }
  return 1;
}

// Applies the dialog's values to the note pair as one undo step. Returns the update code sent to
// the views, or 0 when the note is incomplete or nothing changed.
int ApplyNoteDialog(CNoteEvent& on, const NoteDialogValues& values, void* sender) {
  CNoteEvent* off = AsNoteEvent(on.GetPartner());
  CMidiTrack* track = on.GetTrack();
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!off || !track || !doc) return 0;
  const int32_t start = std::clamp<int32_t>(values.start, 0, kLatestEventTime);
  // Added in 64 bits, so a huge length is cut to the latest allowed time and does not overflow.
  const int32_t end = std::clamp<int64_t>(int64_t{start} + std::max<int32_t>(1, values.length), 1, kLatestEventTime);
  const int channel = std::clamp(values.channel, 1, 16) - 1;
  const int pitch = std::clamp(values.pitch, 0, 127), velocity = std::clamp(values.velocity, 1, 127);
  const int release = std::clamp(values.releaseVelocity, 0, 127);
  const bool timeChanged = start != on.GetTime() || end != off->GetTime();
  // Compared after clamping, so an OK without a real change leaves no undo entry and does not mark
  // the document modified.
  if (!timeChanged && channel == on.GetChannel() && pitch == on.GetPitch() && velocity == on.GetVelocity() &&
      release == off->GetVelocity())
    return 0;
  CMidiUpdateHint hint;
  hint.track = on.GetTrackNumber();
  if (timeChanged) hint.extents.push_back(on.GetTimeSpan());
  BeginMidiUndoGroup(nullptr, 0);
  on.RecordUndoChange(nullptr);
  off->RecordUndoChange(nullptr);
  on.SetChannel(channel);
  off->SetChannel(channel);
  on.SetPitch(pitch);
  off->SetPitch(pitch);
  on.SetVelocity(velocity);
  off->SetVelocity(release);
  if (timeChanged) {
    on.SetTime(start);
    off->SetTime(end);
    track->ReorderEvent(on.list_position());
    track->ReorderEvent(off->list_position());
  }
  const bool removed = track->MergeOverlappingNotes(on.list_position(), sender) == kUpdateEventsRemoved;
  EndMidiUndoGroup(nullptr, 0);
  // After a removal neither event may go into the hint, where the views would look at them.
  if (!removed) {
    hint.objects.push_back(&on);
    hint.objects.push_back(off);
  }
  doc->SetModifiedFlag(true);
  const int code = timeChanged ? kUpdateEventsMoved : kUpdateEventsChanged;
  doc->NotifyViews(sender, code, &hint);
  return code;
}

// ---- CNewNoteTracker ----

bool CNewNoteTracker::BeginNote(CMidView& owner, int x, int y) {
  CMidDoc* doc = owner.GetMidDoc();
  // A new note needs one definite track and channel, so views of all tracks or without a display
  // channel refuse it.
  if (!doc || owner.ShowsAllTracks() || owner.GetDisplayChannel() <= 0) return false;
  const ViewMapping& m = owner.Mapping();
  if (x < m.KeybWidth || y < m.AxesWidth) return false;
  CMidDC& dc = owner.MidDC();
  const int left = SnapDeviceXToGrid(owner, x);
  const int key = CKeyBoard::KeyFromLogY(dc.DPtoLPY(y));
  int32_t base = 0;
  CKeyBoard::GetKeyLogRange(key, &base, nullptr);
  // Half of the 128 units of a key, the same centre line that NoteBox uses.
  const int centre = dc.LPtoDPY(base + 64);
  const int half = std::max(1, std::abs(dc.LPtoDPSizeY(doc->defaultVelocity / 2)));
  const bool above = y < centre;
  // Starts with no width at the snapped time, reaching from the key's centre line toward the side
  // that was pressed, by half the default velocity.
  rect = above ? RECT{left, centre - half, left, centre} : RECT{left, centre, left, centre + half};
  before_ = rect;
  SetStyle(kStyle, 0, 0);
  handle = kCornerByFirstMove | (above ? kTopEdge : kBottomEdge);
  // Armed without a button press on an existing box, so the next mouse move is treated as the
  // start of a drag.
  flags |= kArmed;
  SetTrackerDragStart(POINT{left, y});
  dragRect = rect;
  startKey_ = soundingKey_ = key + CKeyBoard::kFirstNote;
  grabOffset_ = 0;
  return true;
}

int CNewNoteTracker::OnButtonUp(CMidView* owner, unsigned buttons, int x, int y) {
  const bool dragged = IsDragging();
  const int answer = CMidTracker::OnButtonUp(owner, buttons, x, y);
  if (answer == kNotConcerned || !owner) return answer;
  CMidDoc* doc = owner->GetMidDoc();
  const RECT r = dragRect;
  // A press without a drag, or a box without area, creates nothing.
  if (dragged && doc && r.right > r.left && r.bottom > r.top) {
    const int track = owner->ShowsAllTracks() ? kNoTrack : owner->GetDisplayTrack();
    if (CMidiTrack* t = doc->sequence.GetTrack(track)) ApplyDrag(*owner, r, kNone, t, owner->GetDisplayChannel() - 1);
  }
  // Spent: it takes no more presses until the next paint removes it.
  SetStyle(0, 0, 0);
  rect = RECT{-32768, -32768, -32768, -32768};
  return answer;
}
