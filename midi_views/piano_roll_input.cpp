// The piano roll's keyboard, step-time keys and mouse gestures.
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "midi/engine/engine_host.h"
#include "midi/engine/midi_player.h"
#include "midi/engine/midi_recorder.h"
#include "midi/model/midi_object.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_view.h"
#include "midi_views/note_drawing.h"

namespace {

// Turns keys and mouse gestures into selection changes, new notes and moves of the play or record
// position. In step time a key first becomes a command number and then goes to OnStepCommand;
// other keys move the selection or drive the transport. A left press chooses the gesture: zoom,
// time jump, tracker drag, new note or rubber band. The fields captured_, shuttling_, bandArmed_
// and bandDrawn_ carry that choice through the moves to the release, which clears them and settles
// the selection and the time position.
constexpr uint32_t kNoteTrackerId = 3;

// A length is a fraction of a whole note. With 1920 ticks, 314 is 3/8, a dotted quarter of 720
// ticks, and 310 is 2/12, a triplet quarter of 320.
struct StepLength {
  unsigned id;
  int numerator, denominator;
};
constexpr StepLength kStepLengths[] = {{310, 2, 12}, {311, 2, 24}, {312, 2, 48}, {313, 3, 4},  {314, 3, 8},
                                       {315, 3, 16}, {316, 1, 1},  {317, 1, 2},  {318, 1, 4},  {319, 1, 8},
                                       {320, 1, 16}, {321, 1, 32}, {322, 1, 64}};

// A drag up or to the left leaves the edges reversed; this puts them in order for drawing and for
// the containment tests.
RECT Normalised(RECT r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

unsigned Buttons(const QMouseEvent* e) { return static_cast<unsigned>(e->buttons()); }

}  // namespace

// Returns 0 for a key with no step command. The keypad is tested first because its digits and
// signs mean something that the main keys do not.
unsigned CMidView::StepCommandOfKey(int key, Qt::KeyboardModifiers modifiers) {
  const bool keypad = modifiers & Qt::KeypadModifier, ctrl = modifiers & Qt::ControlModifier;
  if (keypad) {
    switch (key) {
      case Qt::Key_Slash: return 310;
      case Qt::Key_Asterisk: return 311;
      case Qt::Key_Minus: return 312;
      case Qt::Key_Plus: return 327;
      case Qt::Key_Period:
      // The same physical key, which reports a period or Delete depending on Num Lock.
      case Qt::Key_Delete: return 323;
      case Qt::Key_Enter: return 325;
      default: break;
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
      // Indexed by the digit: 0 is a whole note, 1 a half, 6 a sixty-fourth, and 7 to 9 the dotted
      // lengths 313 to 315.
      static constexpr unsigned kDigits[10] = {316, 317, 318, 319, 320, 321, 322, 313, 314, 315};
      return kDigits[key - Qt::Key_0];
    }
  }
  // Keypad keys without a match above also arrive here, so keypad arrows act like the plain ones.
  switch (key) {
    case Qt::Key_9: return 315;
    case Qt::Key_Delete: return 323;
    // Without Ctrl the arrows go by beat, with Ctrl by measure.
    case Qt::Key_Left: return ctrl ? 326 : 324;
    case Qt::Key_Right: return ctrl ? 327 : 325;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 325;
    default: return 0;
  }
}

void CMidView::OnStepCommand(unsigned id, Qt::KeyboardModifiers modifiers) {
  CMidDoc* doc = GetMidDoc();
  if (!doc) return;
  CMidiRecorder& recorder = doc->recorder();
  if (!recorder.step_mode()) return;
  const bool running = recorder.IsRecording();
  int32_t position = recorder.step_time();
  // A length can be chosen before recording starts. With Shift or Ctrl during recording, the
  // position also moves on by the new length, which leaves a rest.
  for (const StepLength& s : kStepLengths) {
    if (s.id != id) continue;
    recorder.stepNumerator = s.numerator;
    recorder.stepDenominator = s.denominator;
    if (running && (modifiers & (Qt::ShiftModifier | Qt::ControlModifier))) {
      position += static_cast<int32_t>(int64_t{doc->wholeNoteTicks} * s.numerator / s.denominator);
      recorder.set_step_time(position);
      ShowPosition(position);
    }
    return;
  }
  // What remains is undo and moves of the position, which make sense only in a running recording.
  if (!running || id < 323 || id > 327) return;
  SetCurrentMidDoc(doc);
  if (id == 323) {
    doc->sequence.undo().ApplyGroup(&doc->sequence.redo());
    return;
  }
  const CMeasureMap& map = doc->measureMap;
  const int m = map.FindByTick(std::max(0, position));
  if (m < 0) return;
  const int32_t start = map.GetStart(m), length = map.GetLength(m);
  const int beats = map.GetBeats(m);
  const int32_t beat = beats > 0 ? length / beats : 0;
  // Without a usable beat length the moves by beat become moves by measure, which also keeps the
  // divisions below from dividing by zero.
  if (beat == 0 && id == 324) id = 326;
  if (beat == 0 && id == 325) id = 327;
  switch (id) {
    case 324:
      if (position > start) {
        // The -1 makes a position on a beat go to the one before. With start 1920 and beat 480,
        // 2500 gives 2400, and 2400 gives 1920.
        position = start + (position - start - 1) / beat * beat;
      } else if (m > 0) {
        // At the start of a measure it goes to the last beat of the previous one: length 1920 and
        // beat 480 give 1919 / 480 = 3, so 1440.
        const int32_t ps = map.GetStart(m - 1), pl = map.GetLength(m - 1), pb = map.GetBeats(m - 1);
        const int32_t pbeat = pb > 0 ? pl / pb : pl;
        position = pbeat > 0 ? ps + (pl - 1) / pbeat * pbeat : ps;
      }
      break;
    case 325: {
      const int32_t end = start + length;
      // Counts beats back from the measure's end: with end 3840 and beat 480, both 2400 and 2500
      // give 2880, and 3400 gives 3840, the next measure.
      position = end - (end - position - 1) / beat * beat;
      break;
    }
    case 326:
      // Goes to the start of this measure first, and to the previous one only from there. The
      // first measure has none before it.
      position = position > start || m == 0 ? start : map.GetStart(m - 1);
      break;
    default:
      position = start + length;
      break;
  }
  recorder.set_step_time(position);
  ShowPosition(position);
}

void CMidView::keyPressEvent(QKeyEvent* event) {
  CMidDoc* doc = GetMidDoc();
  if (!doc) return View::keyPressEvent(event);
  const int key = event->key();
  // Step time comes first, so keys with a step command do not reach the selection moves below.
  // They are also passed to the monitor, and keyReleaseEvent passes on their release by the same
  // test.
  if (doc->recorder().step_mode()) {
    if (const unsigned id = StepCommandOfKey(key, event->modifiers())) {
      OnStepCommand(id, event->modifiers());
      doc->recorder().ForwardToMonitor(key, static_cast<int>(event->modifiers().toInt()), true);
      return event->accept();
    }
  }
  SetCurrentMidDoc(doc);
  switch (key) {
    case Qt::Key_Space:
      // A recording takes this branch even when paused; a paused player goes to the second test.
      if ((doc->IsPlaying() && !doc->player().paused()) || doc->IsRecording()) doc->PauseOrStop();
      else if (doc->IsTransportIdle()) doc->PlayPauseFromView(this, false);
      break;
    case Qt::Key_Home: doc->sequence.MoveSelection(true, this, 0, 0, true); break;
    case Qt::Key_Left: doc->sequence.MoveSelection(true, this, -doc->snapStep, 0, true); break;
    case Qt::Key_Right: doc->sequence.MoveSelection(true, this, doc->snapStep, 0, true); break;
    case Qt::Key_Up: doc->sequence.MoveSelection(true, this, 0, 1, false); break;
    case Qt::Key_Down: doc->sequence.MoveSelection(true, this, 0, -1, false); break;
    // Goes through the command route, so the key and the menu command 32924 share one handler.
    case Qt::Key_S: OnCmdMsg(32924, Pass::Execute, nullptr); break;
    default: return View::keyPressEvent(event);
  }
  event->accept();
}

void CMidView::keyReleaseEvent(QKeyEvent* event) {
  CMidDoc* doc = GetMidDoc();
  if (doc && doc->recorder().step_mode() && StepCommandOfKey(event->key(), event->modifiers())) {
    doc->recorder().ForwardToMonitor(event->key(), static_cast<int>(event->modifiers().toInt()), false);
    return event->accept();
  }
  View::keyReleaseEvent(event);
}

// ---- Mouse ----

void CMidView::UpdateMouseCursor(int x, int y) {
  // The first match wins: shuttling, then zoom mode, then the corner above the keys, and only then
  // the trackers' own cursor.
  if (shuttling_) return setCursor(Qt::BusyCursor);
  if (ZoomMode()) return setCursor(ZoomAreaAt(x, y) == 0 ? Qt::ArrowCursor : Qt::CrossCursor);
  if (!allTracks_ && x < m_.KeybWidth && y < m_.AxesWidth) return setCursor(Qt::ArrowCursor);
  setCursor(TrackerCursor());
}

void CMidView::mousePressEvent(QMouseEvent* event) {
  CMidDoc* doc = GetMidDoc();
  const int x = event->position().toPoint().x(), y = event->position().toPoint().y();
  if (!doc) return View::mousePressEvent(event);
  SetCurrentMidDoc(doc);
  // Zoom mode takes the whole click: left zooms in, right zooms out, and trackers and selection
  // see nothing of it.
  if (ZoomMode()) {
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
      ZoomClick(x, y, event->button() == Qt::LeftButton);
    return;
  }
  // The time and pitch conversions below need the current mapping in dc_.
  SetupMapping(nullptr);
  if (event->button() == Qt::LeftButton) {
    CMidiRecorder& recorder = doc->recorder();
    const bool stepRecording = recorder.IsRecording() && recorder.step_mode();
    const bool inNotes = x >= m_.KeybWidth && y >= m_.AxesWidth;
    if (inNotes && (doc->shuttleOn || stepRecording)) {
      // With the shuttle on and nothing running, the press starts playback itself; LeftButtonUp
      // ends the shuttling state.
      if (doc->shuttleOn && !doc->IsPlaying() && !doc->IsRecording()) {
        doc->PlayFrom(nullptr, false, false, false);
        shuttling_ = true;
        setCursor(Qt::BusyCursor);
        // Qt lets only visible widgets grab the mouse.
        if (isVisible()) grabMouse();
        captured_ = true;
      }
      const int32_t time = dc_.DPtoLPX(x);
      // INT_MAX stands for "no limit". The start belongs to the range and the end does not. Only
      // the player's jump is held to it, not the recorder's.
      const bool inRange = (doc->playStart == INT_MAX || time >= doc->playStart) &&
                           (doc->playEnd == INT_MAX || time < doc->playEnd);
      if (doc->IsRecording()) recorder.JumpTo(time);
      else if (doc->IsPlaying() && inRange) doc->player().JumpTo(time);
      return;
    }
    // Trackers get the press first; a new note or a rubber band starts only where none of them
    // took it.
    const bool taken = trackers_.OnLeftButtonDown(Buttons(event), x, y);
    // Ctrl on an empty place of a one-track piano roll draws a new note.
    if (!taken && inNotes && (event->modifiers() & Qt::ControlModifier) && viewClass_ == kPianoRoll && !allTracks_) {
      auto note = std::make_unique<CNewNoteTracker>(this);
      // If no note can begin here, the unique_ptr frees the tracker and the press goes on to the
      // rubber band.
      if (note->BeginNote(*this, x, y)) {
        trackers_.Add(std::move(note), false);
        if (isVisible()) grabMouse();
        captured_ = true;
        return;
      }
    }
    if (!taken && inNotes) {
      // Armed but not yet drawn, so a press without a drag can still select the note under it.
      bandArmed_ = true;
      bandDrawn_ = false;
      bandStart_ = POINT{x, y};
      bandRect_ = RECT{x, y, x, y};
    }
    captured_ = true;
    return;
  }
  if (event->button() == Qt::RightButton) {
    if (!(event->modifiers() & Qt::ControlModifier)) doc->sequence.ResetSelection(true, this);
    const int32_t ly = dc_.DPtoLPY(y);
    // In a one-track view the press must lie within the height of the keys; a view of all tracks
    // has no such limit.
    if (allTracks_ || (ly >= CKeyBoard::logYmin && ly < CKeyBoard::logYmax))
      trackers_.OnRightButtonDown(Buttons(event), x, y);
    captured_ = true;
  }
}

void CMidView::mouseMoveEvent(QMouseEvent* event) {
  CMidDoc* doc = GetMidDoc();
  const int x = event->position().toPoint().x(), y = event->position().toPoint().y();
  if (!doc) return;
  if (ZoomMode()) return UpdateMouseCursor(x, y);
  SetupMapping(nullptr);
  if (bandArmed_) {
    if (!(event->buttons() & Qt::LeftButton)) {
      // The release went elsewhere: the band goes with it.
      if (bandDrawn_) DrawDragOutline(Normalised(bandRect_));
      bandArmed_ = bandDrawn_ = false;
      return;
    }
    // Needs two pixels of movement on either axis, so a slightly shaky click does not become a
    // drag.
    if (!bandDrawn_ && (std::abs(x - bandStart_.x) > 1 || std::abs(y - bandStart_.y) >= 2)) {
      bandDrawn_ = true;
      bandRect_ = RECT{bandStart_.x, bandStart_.y, x, y};
      DrawDragOutline(Normalised(bandRect_));
    } else if (bandDrawn_) {
      // Removes the old outline by drawing it again, so bandRect_ may change only after this call.
      DrawDragOutline(Normalised(bandRect_));
      bandRect_.right = x;
      bandRect_.bottom = y;
      DrawDragOutline(Normalised(bandRect_));
    }
    return;
  }
  // The player takes the time while it is paused (scrubbing); the drag that starts scrubbing holds
  // the mouse until the button comes up.
  if ((event->buttons() & Qt::LeftButton) && doc->IsPlaying() && doc->shuttleOn && (captured_ || x > m_.KeybWidth)) {
    const int32_t time = dc_.DPtoLPX(x);
    const bool wasScrubbing = doc->player().scrubbing();
    // Times outside 0 to usedEnd are ignored. The mouse is grabbed once, when scrubbing begins,
    // not on every move.
    if (time >= 0 && time <= doc->usedEnd && doc->player().GoToTime(time, this) && !wasScrubbing) {
      if (isVisible()) grabMouse();
      captured_ = true;
    }
    return;
  }
  trackers_.OnMouseMove(Buttons(event), x, y);
  ShowPointInfo(x, y);
  UpdateMouseCursor(x, y);
}

void CMidView::EndRubberBand(Qt::KeyboardModifiers) {
  CMidDoc* doc = GetMidDoc();
  // Kept before the flags are cleared, since it decides between the two hit tests below.
  const bool dragged = bandDrawn_;
  const RECT band = Normalised(bandRect_);
  if (bandDrawn_) DrawDragOutline(band);
  bandArmed_ = bandDrawn_ = false;
  if (!doc) return;
  CMidiUpdateHint record;
  record.track = -1;
  for (int i = 0; i < trackers_.Count(); ++i) {
    const CMidTracker* t = trackers_.At(i);
    if (t->objectId != kNoteTrackerId || !t->object) continue;
    const RECT& r = t->rect;
    // A drag takes notes that lie wholly inside the band. A click leaves a band of zero size, and
    // takes the notes whose rectangle contains that point.
    const bool inside = dragged ? r.left >= band.left && r.right <= band.right && r.top >= band.top &&
                                      r.bottom <= band.bottom
                                : band.left >= r.left && band.left <= r.right && band.top >= r.top &&
                                      band.top <= r.bottom;
    auto* event = dynamic_cast<CMidiEvent*>(t->object);
    if (!inside || !event) continue;
    // A note's start and end are selected together. Events already selected are passed over, so
    // the hint lists only what changed.
    for (CMidiEvent* e : {event, event->GetEndEvent()}) {
      if (!e || e->IsSelected()) continue;
      e->SetSelected(true, false, this);
      record.objects.push_back(e);
    }
    const int track = event->GetTrackNumber();
    // -1 means no track yet. Events of tracks 2 and 2 give 2; one of track 5 then gives 127, and
    // it stays 127.
    record.track = record.track == -1 || record.track == track ? track : 127;
  }
  if (record.objects.empty()) return;
  doc->NotifyViews(static_cast<View*>(this), kHintSelection, &record);
}

void CMidView::LeftButtonUp(unsigned buttons, Qt::KeyboardModifiers modifiers, int x, int y) {
  CMidDoc* doc = GetMidDoc();
  if (QWidget::mouseGrabber() == this) releaseMouse();
  captured_ = false;
  if (!doc) return;
  SetCurrentMidDoc(doc);
  doc->player().SoundOff();
  if (shuttling_) {
    shuttling_ = false;
    setCursor(Qt::ArrowCursor);
  }
  if (doc->player().preview_note()) doc->player().StopPreviewNote(0, 0);
  const bool ctrl = modifiers & Qt::ControlModifier;
  if (bandArmed_) {
    // Cleared before the band is evaluated, so without Ctrl the band replaces the selection and
    // with Ctrl it adds to it.
    if (!ctrl) doc->sequence.DeselectAll(true, this);
    EndRubberBand(modifiers);
  } else if (!trackers_.OnLeftButtonUp(buttons, x, y) && !ctrl) {
    doc->sequence.DeselectAll(true, this);
  }
  if (x < m_.KeybWidth) return;
  SetupMapping(nullptr);
  const int32_t oldStart = doc->selStart;
  // While events are selected and no range is marked, the click leaves the time position alone.
  if (doc->sequence.selection().GetCount() == 0 || doc->selStart < doc->selEnd) {
    // Snapped first, then held within the song. The inner max keeps the clamp's bounds in order if
    // the length is negative.
    const int32_t time = std::clamp(doc->SnapToGrid(dc_.DPtoLPX(x)), 0, std::max(0, doc->songLength));
    if (modifiers & Qt::ShiftModifier) {
      // Shift extends the range: with 960 to 1920, a click at 480 gives 480 to 1920, and one at
      // 1440 gives 960 to 1440.
      if (time < doc->selStart) doc->sequence.SelectRange(time, doc->selEnd, nullptr, 0xFFFF);
      else doc->sequence.SelectRange(doc->selStart, time, nullptr, 0xFFFF);
    } else if (doc->sequence.selection().GetCount() == 0) {
      // Start equal to end is an empty range, which serves as a plain time position.
      doc->selStart = doc->selEnd = time;
    }
  }
  if (doc->selStart != oldStart) {
    CMidiUpdateHint record;
    record.track = 127;
    doc->NotifyViews(static_cast<View*>(this), kHintEventsRangeChanged, &record);
  }
}

void CMidView::mouseReleaseEvent(QMouseEvent* event) {
  const int x = event->position().toPoint().x(), y = event->position().toPoint().y();
  // The press has already done the zooming, so the release has nothing left to end.
  if (ZoomMode()) return;
  if (event->button() == Qt::LeftButton) {
    LeftButtonUp(Buttons(event), event->modifiers(), x, y);
  } else if (event->button() == Qt::RightButton) {
    if (QWidget::mouseGrabber() == this) releaseMouse();
    captured_ = false;
    if (CMidDoc* doc = GetMidDoc(); doc && !(event->modifiers() & Qt::ControlModifier))
      doc->sequence.ResetSelection(true, this);
    trackers_.OnRightButtonUp(Buttons(event), x, y);
  }
  UpdateMouseCursor(x, y);
}

void CMidView::mouseDoubleClickEvent(QMouseEvent* event) {
  const int x = event->position().toPoint().x(), y = event->position().toPoint().y();
  // Qt sends a double click in place of the second press, so fast clicking in zoom mode would lose
  // every other step without this.
  if (ZoomMode()) return mousePressEvent(event);
  if (event->button() == Qt::LeftButton) trackers_.OnLeftDoubleClick(Buttons(event), x, y);
}
