/*
 * Paints a box for each listed track and one for the song title, and lays a tracker over each box
 * so that it answers the mouse. Painting comes first: it moves a box's existing tracker or adds
 * one, and that tracker's rect is later the starting box when a drag ends. A drag compares old and
 * new box and zooms the view, while clicks go on to the sequence, a dialog or a new view. The
 * properties dialog works on a copy of the settings, which is written back to the track inside one
 * undo group. Without a tracker list the boxes are only drawn.
 */
#include "midi_views/track_labels.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "midi/model/midi_track.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_view.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/key_state.h"

namespace {

constexpr int kNameNumberAndText = 6;
constexpr uint32_t kLabelText = DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX;

// Strict comparisons make boxes that only share an edge, and empty boxes, not meet: rows 0 to 20
// and 20 to 40 compare 20 < 20 and fail.
bool LabelMeets(const RECT& a, const RECT& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

void LabelFont(DcFont& font, int height, int weight) {
  LOGFONT lf;
  // A negative LOGFONT height asks for the character height instead of the cell height. At least 1
  // is kept because 0 would select a default size.
  lf.lfHeight = -std::max(1, height);
  lf.lfWeight = weight;
  lf.lfCharSet = 0;
  std::strncpy(lf.lfFaceName, "Times New Roman", sizeof lf.lfFaceName - 1);
  font.CreateFontIndirect(lf);
}

// The box shrunk by a fifth of its height across and a tenth of it down.
RECT LabelTextBox(const RECT& box) {
  // A box 100 wide and 20 high gives h = 20, so the text box runs from 4 to 96 across and from 2
  // to 18 down.
  const int h = box.bottom - box.top;
  return RECT{box.left + h / 5, box.top + h / 10, box.right - h / 5, box.bottom - h / 10};
}

// A box with one line of text, vertically centred, black on the box's brush.
void LabelBox(DrawContext& context, const DcPen& pen, const DcBrush& brush, const DcFont& font, const RECT& box,
              const std::string& text) {
  // The former pen, brush and font are put back at the end, because the callers' font is a local
  // object that must not stay selected after it is destroyed.
  const DcPen* oldPen = context.SelectPen(&pen);
  const DcBrush* oldBrush = context.SelectBrush(&brush);
  const DcFont* oldFont = context.SelectFont(&font);
  context.SetBkMode(TRANSPARENT);
  const COLORREF oldColor = context.SetTextColor(0);
  context.Rectangle(box.left, box.top, box.right, box.bottom);
  RECT inner = LabelTextBox(box);
  context.DrawText(text, &inner, kLabelText);
  context.SetTextColor(oldColor);
  context.SelectFont(oldFont);
  context.SelectBrush(oldBrush);
  context.SelectPen(oldPen);
}

// Shift gives 4, Control 8 and both together 12, the form in which TrackRowClick receives them.
int LabelKeyFlags() {
  const Qt::KeyboardModifiers m = HeldModifiers();
  return ((m & Qt::ShiftModifier) ? 4 : 0) | ((m & Qt::ControlModifier) ? 8 : 0);
}

}  // namespace


std::string GetSongTitle(const CMidDoc& doc) {
  const QString title = const_cast<CMidDoc&>(doc).Title();
  const QFileInfo info(title);
  // The extra 1 removes the dot: "song.mid" has 8 characters and a suffix of 3, so 4 stay. Only
  // the last suffix goes, and a title without one stays whole.
  const QString base = info.suffix().isEmpty() ? title : title.left(title.size() - info.suffix().size() - 1);
  return base.left(80).toStdString();
}

void DrawTrackLabels(CMidView& view, CMidDC& dc, TrackerList* trackers, const RECT& clip, const RECT& labelArea,
                     int rowHeight, bool showTrack0) {
  CMidDoc* doc = view.GetMidDoc();
  if (!doc || rowHeight <= 0) return;
  DcFont font;
  // One font serves all rows: two fifths of the row height, so 20 for a row of 50, but no more
  // than the label width.
  LabelFont(font, std::min<int>(labelArea.right - labelArea.left, rowHeight * 2 / 5), 400);
  const CMidiSequence& song = doc->sequence;
  int top = labelArea.top;
  for (int n = song.GetFirstTrackIndex(); n >= 0 && n < 127; n = song.GetNextTrackIndex(n)) {
    // Skipping before `top` moves leaves no gap where track 0 would have been.
    if (n == 0 && !showTrack0) continue;
    const RECT row{labelArea.left, top, labelArea.right, top + rowHeight};
    if (LabelMeets(row, clip)) DrawTrackLabel(view, dc, trackers, clip, font, n, row, labelArea.right - labelArea.left);
    // Rows outside the clip move the position too, so a track's place does not depend on which
    // part is being repainted.
    top += rowHeight;
  }
}

void DrawTrackLabel(CMidView& view, CMidDC& dc, TrackerList* trackers, const RECT& clip, const DcFont& font,
                    int track, const RECT& row, int labelWidth) {
  CMidDoc* doc = view.GetMidDoc();
  const CMidiTrack* t = doc ? doc->sequence.GetTrack(track) : nullptr;
  if (!t || !LabelMeets(row, clip)) return;
  // Only the top and bottom of `row` are used; the box starts at x 0 whatever the row's left edge
  // is.
  const RECT box{0, row.top, labelWidth, row.bottom};
  // Without a draw context nothing is painted, but the tracker is still placed below.
  if (DrawContext* context = dc.Context()) {
    static const DcPen kBlack(PS_SOLID, 1, 0);
    static const DcBrush kWhite(0x00FFFFFF);
    LabelBox(*context, kBlack, kWhite, font, box, t->GetName(kNameNumberAndText).substr(0, 80));
  }
  if (!trackers) return;
  // The label's tracker is found by its track among the view's trackers: a track is no drawn object.
  for (int i = 0; i < trackers->Count(); ++i)
    if (auto* r = dynamic_cast<CTrackRowTracker*>(trackers->At(i)); r && r->Track() == track) {
      // Moving the tracker found keeps one per track, however often the label is painted.
      r->rect = box;
      return;
    }
  auto tracker = std::make_unique<CTrackRowTracker>(&view, track);
  const uint32_t id = CTrackRowTracker::kId;
  tracker->SetObject(&id, nullptr, &box);
  tracker->SetStyle(CTrackRowTracker::kStyle, 0, 0);
  // The list takes ownership of the new tracker here.
  trackers->Add(std::move(tracker), false);
}

void DrawSongTitle(CMidView& view, CMidDC& dc, TrackerList* trackers, const RECT& clip, const RECT& title) {
  CMidDoc* doc = view.GetMidDoc();
  if (!doc || !LabelMeets(title, clip)) return;
  if (DrawContext* context = dc.Context()) {
    DcFont font;
    LabelFont(font, std::min<int>(title.right - title.left, (title.bottom - title.top) * 2 / 3), 700);
    static const DcPen kFrame(PS_SOLID, 3, 0x00FF7F00);
    static const DcBrush kFill(0x00A0E0A0);
    LabelBox(*context, kFrame, kFill, font, title, GetSongTitle(*doc));
  }
  if (!trackers) return;
  for (int i = 0; i < trackers->Count(); ++i)
    if (auto* s = dynamic_cast<CSequenceTracker*>(trackers->At(i))) {
      // The type alone identifies the title's tracker, so a repaint moves the first one found and
      // adds no second.
      s->rect = title;
      return;
    }
  auto tracker = std::make_unique<CSequenceTracker>(&view);
  const uint32_t id = CSequenceTracker::kId;
  tracker->SetObject(&id, nullptr, &title);
  tracker->SetStyle(CSequenceTracker::kStyle, 0, 0);
  trackers->Add(std::move(tracker), false);
}

// ---- Trackers ----

int ZoomToLabelBox(CMidView& view, const RECT& before, const RECT& after) {
  const int oldWidth = before.right - before.left, newWidth = after.right - after.left;
  // Both widths must be positive because the old one divides below. A box moved sideways without a
  // change of width leaves the time scale alone.
  const bool across = oldWidth > 0 && newWidth > 0 && oldWidth != newWidth;
  // Unlike the width, a mere vertical move counts here, since it selects another pitch range.
  const bool upDown = after.bottom > after.top && (after.top != before.top || after.bottom != before.bottom);
  if (!across && !upDown) return 0;
  view.SetupMapping(nullptr);
  const ViewMapping m = view.Mapping();
  const CMidDC& dc = view.MidDC();
  const RECT client = view.ClientRect();
  // The time held in place is the one halfway between KeybWidth and the right edge: 60 and 1060
  // give pixel 560.
  const int32_t xAnchor = dc.DPtoLPX((m.KeybWidth + client.right) / 2);
  int32_t xExtent = m.WindXExt, yExtent = m.WindYExt, yAnchor = m.WindYOrg;
  // The product is formed in 64 bits so that it cannot overflow. An extent of 4000 with a box
  // narrowed from 200 to 100 becomes 2000.
  if (across) xExtent = static_cast<int32_t>(std::clamp<int64_t>(int64_t{m.WindXExt} * newWidth / oldWidth, 1, INT32_MAX));
  if (upDown) {
    // The pitch range of the box fills the note area.
    const int32_t top = dc.DPtoLPY(after.top), bottom = dc.DPtoLPY(after.bottom);
    // Logical y grows upward, so the top edge has the larger value: 7200 and 4800 give an extent
    // of 2400 and a centre of 6000.
    yExtent = std::max(1, top - bottom);
    yAnchor = bottom + (top - bottom) / 2;
  }
  // The view's limits keep every extent above 0.
  view.SetZoom(xExtent, yExtent, xAnchor, yAnchor);
  // If the zoom left another vertical origin than the box's centre, the origin is set directly and
  // the scroll bar follows. A view showing all tracks is left out.
  if (upDown && !view.ShowsAllTracks() && view.Mapping().WindYOrg != yAnchor) {
    view.SetWindYOrgLinked(yAnchor);
    view.UpdateVertScroll(false, true);
  }
  view.NotifyMappingChange(kHintSyncScroll);
  view.update();
  return 1;
}

int CTrackRowTracker::OnButtonUp(CMidView* owner, unsigned buttons, int x, int y) {
  // The drag state and the old box are read before the base handler runs, so they describe the
  // gesture whatever that handler changes.
  const bool dragged = IsDragging();
  const RECT before = rect;
  const int answer = CMidTracker::OnButtonUp(owner, buttons, x, y);
  if (answer == kNotConcerned || !owner) return answer;
  // A drag that zooms nothing, such as a purely sideways move, goes on as a row click with
  // `dragged` set.
  if (dragged && ZoomToLabelBox(*owner, before, dragRect)) return 1;
  if (CMidDoc* doc = owner->GetMidDoc()) {
    SetCurrentMidDoc(doc);
    doc->sequence.TrackRowClick(track_, LabelKeyFlags(), dragged);
  }
  return answer;
}

int CTrackRowTracker::OnRightButtonUp(CMidView* owner, unsigned, int x, int y) {
  if (!owner || !IsHit(x, y)) return 0;
  CMidDoc* doc = owner->GetMidDoc();
  if (!doc) return 0;
  // The dialog may delete the track and with it this tracker: nothing of it is touched after.
  RunTrackProperties(*doc, track_, nullptr);
  return 1;
}

int CTrackRowTracker::OnLeftDoubleClick(CMidView* owner, unsigned, int x, int y) {
  if (!owner || !IsHit(x, y)) return 0;
  CMidDoc* doc = owner->GetMidDoc();
  if (!doc) return 0;
  const int track = track_;
  doc->OpenMidiView(true, MidiDocView::kPianoRoll, track);
  return 1;
}

int CSequenceTracker::OnButtonUp(CMidView* owner, unsigned buttons, int x, int y) {
  const bool dragged = IsDragging();
  const RECT before = rect;
  const int answer = CMidTracker::OnButtonUp(owner, buttons, x, y);
  // A plain release keeps the base handler's answer, while a finished drag answers 1 whether or
  // not the view zoomed.
  if (answer == kNotConcerned || !owner || !dragged) return answer;
  ZoomToLabelBox(*owner, before, dragRect);
  return 1;
}

int CSequenceTracker::OnRightButtonUp(CMidView* owner, unsigned, int x, int y) {
  if (!owner || !IsHit(x, y)) return 0;
  if (CMidDoc* doc = owner->GetMidDoc()) doc->OnOptionsFileSettings();
  return 1;
}

// A double click takes the same path as a right click, hit test included.
int CSequenceTracker::OnLeftDoubleClick(CMidView* owner, unsigned buttons, int x, int y) {
  return OnRightButtonUp(owner, buttons, x, y);
}

// ---- Track Properties ----

int RunTrackProperties(CMidDoc& doc, int track, void* sender) {
  CMidiSequence& song = doc.sequence;
  CMidiTrack* t = song.GetTrack(track);
  if (!t) return 0;
  TrackPropertiesValues values;
  values.name = t->GetName(4).substr(0, 128);
  values.flag0 = t->flags() & 0x1;
  values.flag1 = t->flags() & 0x2;
  values.track = track;
  const std::string oldName = values.name;
  // Cancel leaves before the undo group is opened, so it adds nothing to undo.
  if (!RunTrackPropertiesDialog(values)) return 0;
  SetCurrentMidDoc(&doc);
  // From here on each way out has to close the group: the failed creation, the deletion and the
  // normal end do so separately.
  BeginMidiUndoGroup(nullptr, 0);
  int target = track;
  CMidiUpdateHint hint;
  switch (values.action) {
    case 1:
    case 2: {
      const int made = song.EnsureTrack(true, kNoTrack, false, true);
      CMidiTrack* copy = made == kNoTrack ? nullptr : song.GetTrack(made);
      if (!copy) {
        EndMidiUndoGroup(nullptr, 0);
        return 0;
      }
      // The source is looked up again by number, so the pointer taken before the track was added
      // is not relied on.
      if (values.action == 2) copy->CopyFrom(*song.GetTrack(track));
      // The settings below now go to the new track and leave the original as it was.
      target = made;
      hint.track = made;
      doc.NotifyViews(sender, kUpdateTrackAdded, &hint);
      break;
    }
    case 3:
      // A deleted track has no settings to receive, so this path returns early, and the 1 tells
      // the caller that the track is gone.
      song.DeleteTrack(track, true, true);
      EndMidiUndoGroup(nullptr, 0);
      doc.SetModifiedFlag(true);
      return 1;
    case 4: doc.OpenMidiView(true, MidiDocView::kPianoRoll, track); break;
    case 5: doc.OpenMidiView(true, MidiDocView::kEventList, track); break;
    default: break;
  }
  CMidiTrack* settings = song.GetTrack(target);
  if (settings) {
    // The name was cut to 128 characters for the dialog, so writing it back unedited could shorten
    // a longer one. A new track gets it in any case.
    if (values.name != oldName || target != track) settings->SetName(values.name, true);
    uint16_t flags = settings->flags();
    flags = static_cast<uint16_t>(values.flag0 ? (flags | 0x1) : (flags & ~0x1));
    // This bit follows the track number, not the dialog: set on track 0 and cleared on others.
    flags = static_cast<uint16_t>(target == 0 ? (flags | 0x2) : (flags & ~0x2));
    settings->set_flags(flags);
    // The range from `target` to `target` limits the transposition to this one track.
    if (values.transpose != 0)
      song.TransposeAndShift(values.transpose, 0, target, target, kKindAll, 0, 0, kLatestEventTime, false);
  }
  EndMidiUndoGroup(nullptr, 0);
  doc.SetModifiedFlag(true);
  hint.track = target;
  doc.NotifyViews(sender, kUpdateTrackChanged, &hint);
  return 0;
}
