// A score part mixed from several source score parts, rebuilt measure by measure: each target
// system gets as many merged measures as fit its width, barlines at the planned widths, and the
// requested voices of every source measure copied between them.
#include "score/tools/measure_merge.h"

#include <algorithm>
#include <cstdlib>

#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/engine/engine_entry_points.h"
#include "score/engine/measure_locator.h"
#include "score/engine/record_walk.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_setup.h"
#include "score/engine/staff_paste.h"
#include "score/engine/staff_scanner.h"
#include "score/model/barlines.h"
#include "score/model/block_cursor.h"
#include "score/model/part_staves.h"
#include "score/model/record_fields.h"
#include "score/model/signs.h"
#include "score/model/staff_stream.h"
#include "score/model/system_signs.h"
#include "score/tools/structure_requests.h"

namespace {

// Target and source use separate cursor rows, so reading a source does not move the place being
// filled, even when both are in one score.
constexpr int kTargetRow = 0, kSourceRow = 3;
// Stands for "no time signature". A time value holds one number in its low byte and the other
// above it; 1024 would unpack to 0 and 4.
constexpr int kNoMergeTime = 1024;
constexpr uint8_t kBeamUp = 0x02, kBeamDown = 0x04;  // note byte 15: beam again from this note

// The identifier of a staff of the source part's StaffTable, -1 when there is none.
int StaffIdOf(CEMFScore* score, int part, int staff) {
  // Moves row 3 to the part, so a caller that stood on a source measure has to enter it again
  // afterwards.
  ScoreHeader* h = score->Bind();
  if (!(CursorEnterPart(h, kSourceRow, part) & 0xFFFF)) return -1;
  const uint8_t* table = CursorGetStaffTable(h, kSourceRow);
  if (!table || staff < 0 || staff >= staff_table::Count(table)) return -1;
  return staff_table::Entry(const_cast<uint8_t*>(table), staff)[staff_table::kId];
}

bool IsBarline(const uint8_t* rec) { return rec && TagIs(rec, "barl"); }
// The x of a record within its staff: its x offset plus its extent's left.
int RecordX(const uint8_t* rec) { return Get16(rec, record::kXOffset) + record::Extent(rec)->left; }

// The i-th (from 0) barline of the stream, the last one when there are fewer; -1 when none.
int NthBarline(uint8_t* stream, int i) {
  // The walk stops once i barlines have gone by: for i = 2 it passes the first two and stops on
  // the third. If it runs out earlier, found still holds the last one met.
  int found = -1, seen = 0;
  ForEachRecord(stream, 0, [&](int at, uint8_t* rec) {
    if (!IsBarline(rec)) return true;
    found = at;
    return seen++ < i;
  });
  return found;
}

// The record after `from` that closes a measure: the next barline, else "send".
int NextBarlineOrEnd(uint8_t* stream, int from) {
  // The walk starts on the record at from itself, which is skipped; otherwise a barline there
  // would be returned as its own end.
  int found = -1;
  ForEachRecord(stream, from, [&](int at, uint8_t* rec) {
    if (at == from) return true;
    if (IsBarline(rec) || TagIs(rec, "send")) found = at;
    return found < 0;
  });
  return found;
}

// The barline of the stream standing at staff x, -1 when none.
int BarlineAtX(uint8_t* stream, int x) {
  // Matches x exactly. FillSystem uses it to find one system barline in each staff, where its
  // offset in the stream differs.
  int found = -1;
  ForEachRecord(stream, 0, [&](int at, uint8_t* rec) {
    if (IsBarline(rec) && Get16(rec, barline::kX) == x) found = at;
    return found < 0;
  });
  return found;
}

// Row 0 on staff 0 of the last system of the part's last page.
bool EnterLastSystem(ScoreHeader* h, int part) {
  CursorLeaveTo(h, kTargetRow, kDepthScore);
  if (!(CursorEnterPart(h, kTargetRow, part) & 0xFFFF)) return false;
  const int pages = CursorGetPageCount(h, kTargetRow);
  if (pages <= 0 || !(CursorEnterPage(h, kTargetRow, pages - 1) & 0xFFFF)) return false;
  const int systems = CursorGetSystemCount(h, kTargetRow);
  return systems > 0 && (CursorEnterSystem(h, kTargetRow, systems - 1) & 0xFFFF) &&
         (CursorEnterStaff(h, kTargetRow, 0) & 0xFFFF);
}

// The barline that closes the first valid source measure at the cursor's current number; null
// when none (its stream stands on the source's row 3 while it is used).
const uint8_t* FirstClosingBarline(const MergeCursor& cursor) {
  for (const MergeStaff& staff : cursor.staffs)
    for (const VoiceSource& v : staff.sources) {
      // Sources without a measure here are passed over, as are offsets beyond the stream's end. A
      // measure closed by "send" has no barline to offer, so the search goes on to the next
      // source.
      if (!v.valid || v.current.number != cursor.current) continue;
      uint8_t* stream = v.current.Enter();
      if (!stream || v.current.endOffset < 0 || v.current.endOffset > StreamSendOffset(stream)) continue;
      const uint8_t* rec = StreamRecordAt(stream, v.current.endOffset);
      if (IsBarline(rec)) return rec;
    }
  return nullptr;
}

// Collapses a barline's extent to the insertion point (staff coordinates) so that placing it lays
// it out afresh.
void CollapseBarline(uint8_t* stream, int offset, ShortPoint page) {
  uint8_t* bar = StreamRecordAt(stream, offset);
  const ShortRect* staff = StreamRect(stream);
  // The extent's x is relative to the record's own x offset, its y only to the staff's top. With
  // page x 500, staff left 100 and offset 30, left and right both become 370.
  const int x = page.x - staff->left - Get16(bar, record::kXOffset), y = page.y - staff->top;
  record::Extent(bar)->Assign(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x),
                              static_cast<int16_t>(y));
}

}  // namespace

// Commits what was inserted into the store directly. An edit that was rolled back counts as a
// failure too. Callers bind the score and enter their system again afterwards.
bool CommitStructureEdit(CEMFDoc& doc) {
  CEMFScore work(doc.GetStore(), nullptr);
  if (!doc.BeginScoreEdit(work)) return false;
  return doc.CommitScoreEdit(work, 0, nullptr) && !doc.m_bEditRolledBack;
}

// ---- MeasureCursor ----

uint8_t* MeasureCursor::Enter() const {
  // The source cursors share row 3, so a stream is entered anew for each use and is good only
  // until another cursor moves the row.
  if (!score || !found) return nullptr;
  ScoreHeader* h = score->Bind();
  if (!CursorSeekStaff(h, kSourceRow, part, page, system, staffInSystem, 0, false)) return nullptr;
  return CursorStream(h, kSourceRow);
}

bool MeasureCursor::Seek(int n) {
  // A measure rest covers several numbers with one place in the stream. From number 5 with span 4,
  // seeking 7 gives number 7 with span 2 and leaves the offsets alone, without a search.
  if (found && number <= n && n < number + span) {
    span -= n - number;
    number = n;
    return n > 0;
  }
  // Cleared before the search, so a failed seek leaves number 0, which the merge reads as "no such
  // measure".
  found = 0;
  number = 0;
  span = 1;
  staffInSystem = -1;
  const int id = score && n > 0 ? StaffIdOf(score, part, staff) : -1;
  if (id < 0) return false;
  ScoreHeader* h = score->Bind();
  CursorSeekStaff(h, kSourceRow, part, 0, 0, 0, 0, false);
  CMeasureLocator locator(score, kSourceRow);
  if (locator.Locate(n, part, 0, 0, id) != n) return false;
  if (!CursorSeekStaff(h, kSourceRow, part, locator.page, locator.system, 0, 0, false)) return false;
  // The locator gives page and system, but the staff's index can differ between systems, so it is
  // looked up by identifier.
  const int at = score->FindStaffById(kSourceRow, id);
  if (at < 0 || !(CursorEnterStaff(h, kSourceRow, at) & 0xFFFF)) return false;
  span = locator.GetMeasuresLeft();
  number = n;
  page = locator.page;
  system = locator.system;
  staffInSystem = at;
  // Without an opening barline the measure starts at the stream's first record.
  startOffset = std::max(locator.openOffset, 0);
  endOffset = locator.closeOffset;
  found = 1;
  return true;
}

int MeasureCursor::GetWidth() const {
  uint8_t* stream = Enter();
  if (!stream || endOffset < 0) return 0;
  const uint8_t* open = StreamRecordAt(stream, startOffset);
  // A measure without an opening barline is measured from the staff's left edge, and one without a
  // closing barline to its right edge. Barlines at 120 and 320 give 200.
  const int start = IsBarline(open) ? RecordX(open) : 0;
  const uint8_t* close = StreamRecordAt(stream, endOffset);
  if (IsBarline(close)) return RecordX(close) - start;
  const ShortRect* r = StreamRect(stream);
  return r->right - r->left - start;
}

int MeasureCursor::ContentBytes() const {
  uint8_t* stream = Enter();
  if (!stream || endOffset <= startOffset) return 0;
  // The opening record's own length is left out: offsets 40 and 200 with a 32-byte barline leave
  // 128 bytes of content.
  return endOffset - startOffset - StreamRecordAt(stream, startOffset)[record::kLength];
}

// ---- VoiceSource, MergeStaff ----

void VoiceSource::Init(CEMFDoc* doc, int scorePart, int sourceStaff, int sourceVoice, int slot) {
  document = doc;
  part = scorePart;
  staff = sourceStaff;
  voice = sourceVoice;
  index = slot;
  valid = false;
  CEMFScore* score = OpenSourceScore(doc);
  // Both cursors point at the same score, part and staff, so SeekMeasure can swap them freely.
  current = next = MeasureCursor{};
  current.score = next.score = score;
  current.part = next.part = part;
  current.staff = next.staff = staff;
  if (!score || part < 0 || staff < 0) return;
  const int id = StaffIdOf(score, part, staff);
  if (id >= 0) endNumber = CSystemLocator(score, kSourceRow).FindLastSystemWithStaff(id, part);
  SeekMeasure(1);
}

void VoiceSource::SeekMeasure(int n) {
  valid = false;
  if (!current.score) return;
  // The next measure is usually the one asked for: take it over instead of a new search.
  if (next.found && next.number <= n && n < next.number + next.span) std::swap(current, next);
  if (!current.Seek(n)) return;
  valid = true;
  // Looks ahead past the whole span: a rest at 5 with span 4 has its next measure at 9. If there
  // is none, next.number is 0.
  next.Seek(current.number + current.span);
}

void MergeStaff::Init(const PartRequest& request) {
  document = request.sourceDocument;
  part = request.sourcePart;
  staff = request.sourceStaff;
  oneSource = true;
  // Slot 0 is the requested staff itself, with voice -1; requested voice k sits in slot k + 1.
  // FinishRebuiltPart relies on this shift.
  sources.assign(request.voices.size() + 1, VoiceSource{});
  sources[0].Init(document, part, staff, -1, -1);
  for (size_t k = 0; k < request.voices.size(); ++k) {
    const VoiceRequest& v = request.voices[k];
    sources[k + 1].Init(v.sourceDocument, v.sourcePart, v.sourceStaff, v.sourceVoice, static_cast<int>(k));
    if (v.sourceVoice >= 0 && v.sourceVoice < 4) voiceFlags[v.sourceVoice] = 1;
    // One voice taken from elsewhere clears oneSource for the staff, and FillSystem then copies no
    // measures into it.
    if (v.sourceDocument != document || v.sourcePart != part || v.sourceStaff != staff) oneSource = false;
  }
  content = false;
  endNumber = 0;
  for (const VoiceSource& v : sources) {
    content |= v.valid;
    endNumber = std::max(endNumber, v.endNumber);
  }
}

bool MergeStaff::SeekMeasure(int n) {
  content = false;
  // Each source is moved even after one proved valid, so that they stay on the same measure.
  for (VoiceSource& v : sources) {
    v.SeekMeasure(n);
    content |= v.valid;
  }
  return content;
}

int MergeStaff::MeasureWidth(int a, int b) const {
  int width = 0;
  for (const VoiceSource& v : sources) {
    // Answers for measure a only where the source's following measure is b. A rest running on to 9
    // while the merge goes on at 6 therefore adds no width.
    if (!v.valid || v.current.number != a) continue;
    int following = v.next.number;
    // The source has no later measure, so the successor is taken from the closing barline's
    // number, or as a + 1 when no barline closes it.
    if (following == 0 && b > 0) {
      following = a + 1;
      if (uint8_t* stream = v.current.Enter(); stream && v.current.endOffset >= 0) {
        const uint8_t* close = StreamRecordAt(stream, v.current.endOffset);
        if (IsBarline(close)) following = std::abs(Get16(close, barline::kMeasure));
      }
    }
    if (following != b) continue;
    // A nearly empty measure gives 0 for the whole staff, whatever widths other sources offered;
    // if no staff has a width, PlanSystem uses its default.
    if (v.current.ContentBytes() < kEmptyMeasureBytes) return 0;
    width = std::max(width, v.current.GetWidth());
  }
  return width;
}

const VoiceSource* MergeStaff::FirstValid() const {
  // Slot 0 comes first, so the staff's own source is preferred to those of its voices.
  for (const VoiceSource& v : sources)
    if (v.valid) return &v;
  return nullptr;
}

// ---- MergeCursor ----

MergeCursor::MergeCursor(const ScorePartRequest& request) {
  staffs.resize(request.parts.size());
  for (size_t i = 0; i < request.parts.size(); ++i) {
    staffs[i].Init(request.parts[i]);
    end = std::max(end, staffs[i].endNumber);
  }
  Recompute();
  currentMeasure = current;
  more = current > 0;
}

void MergeCursor::Recompute() {
  // Finds the measure the sources stand on and the nearest one after it. With one source at 5 in a
  // rest up to 9 and another at 5 followed by 6, current is 5 and next is 6. Without a valid
  // source current falls back to 1 and next to 0.
  int smallest = 0, following = 0;
  for (const MergeStaff& s : staffs)
    for (const VoiceSource& v : s.sources) {
      if (!v.valid) continue;
      if (v.current.number > 0 && (smallest == 0 || v.current.number < smallest)) smallest = v.current.number;
      if (v.next.number > 0 && (following == 0 || v.next.number < following)) following = v.next.number;
    }
  current = smallest > 0 ? smallest : 1;
  for (const MergeStaff& s : staffs)
    for (const VoiceSource& v : s.sources)
      if (v.valid && v.current.number > current && (following == 0 || v.current.number < following))
        following = v.current.number;
  next = following;
}

int MergeCursor::Advance(int step) {
  const int target = currentMeasure + step;
  // end is exclusive. Here the sources are not moved, only the position, and 0 tells the caller
  // that the merge is over.
  if (target >= end) {
    currentMeasure = target;
    return 0;
  }
  more = false;
  for (MergeStaff& s : staffs) more |= s.SeekMeasure(target);
  Recompute();
  // They differ when no source has the target measure, since Recompute then falls back to 1. The
  // position still moves on and the result is 1, so a gap gives empty measures instead of ending
  // the merge.
  if (target == current) {
    currentMeasure = current;
  } else {
    currentMeasure = target;
    more = false;
  }
  return 1;
}

// ---- The assembler's merge ----

int ScoreAssembler::PlanSystem(const MergeCursor& cursor, int width, int height, std::vector<MeasureSlot>* plan) const {
  // Planning runs ahead on a copy; FillSystem later takes the same steps with the real cursor.
  MergeCursor copy = cursor;
  plan->clear();
  // Decides the rescaling below. In a system 1000 wide, slots summing to 800 are stretched, so one
  // of 200 becomes 250; a sum of 500 or less keeps its widths.
  long sum = 0;
  bool finished = false;
  for (;;) {
    MeasureSlot slot;
    for (const MergeStaff& s : copy.staffs) slot.width = std::max(slot.width, s.MeasureWidth(copy.current, copy.next));
    // The shortest span sets the step: rests of 4 in each staff are taken as one slot, but a
    // single ordinary measure among them makes it 1.
    slot.step = 1024;
    for (const MergeStaff& s : copy.staffs)
      for (const VoiceSource& v : s.sources)
        if (v.valid) slot.step = std::min(slot.step, v.current.span);
    // An empty measure gets four staff heights of room. The step must be set as well, because
    // without a valid source it would still be 1024.
    if (slot.width == 0) {
      slot.width = 4 * height;
      slot.step = 1;
    }
    plan->push_back(slot);
    sum += slot.width;
    if (sum > width) break;
    if (!copy.Advance(slot.step)) {
      finished = true;
      break;
    }
  }
  // The slot that overflowed goes to the next system, unless it is the only one: a system takes at
  // least one measure, or the merge would not get on.
  if (sum > width && plan->size() > 1) {
    sum -= plan->back().width;
    plan->pop_back();
  }
  // Measures that fill more than half the system are stretched (or squeezed) to fill it.
  if (sum > 0 && 2 * sum > width)
    for (MeasureSlot& slot : *plan) slot.width = static_cast<int>((2L * slot.width * width + sum) / (2 * sum));
  return finished ? 0 : 1;
}

void ScoreAssembler::InsertSystemStartSigns(const MergeCursor& cursor, bool firstSystem) {
  CEMFScore& score = *document->GetScore();
  ScoreHeader* h = score.Bind();
  // Kept because the inserts and seeks below move row 0; each staff is sought again from these
  // indexes.
  const int part = CursorGetPartIndex(h, kTargetRow), page = CursorGetPageIndex(h, kTargetRow),
            system = CursorGetSystemIndex(h, kTargetRow);
  int lastRight = 0;
  for (size_t j = 0; j < cursor.staffs.size(); ++j) {
    const MergeStaff& staff = cursor.staffs[j];
    // Past the end of its sources a staff keeps the clef and key it had (not a treble clef).
    int clef = staff.clef, key = staff.key, time = kNoMergeTime;
    const VoiceSource* v = staff.FirstValid();
    if (v && v->current.Enter()) {
      // Row 3 stands in the source part, on the measure's staff.
      CEMFScore* source = v->current.score;
      // This leaves row 3 at the part, hence the second Enter before the scan.
      const int id = StaffIdOf(source, v->part, v->staff);
      v->current.Enter();
      CScoreCursor scan(source, kSourceRow);
      clef = scan.GetClefAtMeasure(v->current.number, id);
      key = scan.GetKeyAtMeasure(v->current.number, id);
      time = scan.GetTimeSignatureValue(v->current.endOffset);
      // Remembered for later systems in which the staff has no source measure.
      staff.clef = clef;
      staff.key = key;
    }
    h = score.Bind();
    if (!CursorSeekStaff(h, kTargetRow, part, page, system, static_cast<int>(j), 0, false)) continue;
    const ShortRect r = *CursorGetStaffRect(h, kTargetRow);
    // A quarter of the staff's height, used as the gap between signs: a height of 80 gives 20.
    const int q = std::max(1, (r.bottom - r.top) / 4);
    const int at = StaffInsertClef(h, ShortPoint{static_cast<int16_t>(r.left + q), r.top}, clef);
    if (at >= 0) score.PlaceClef(at, q, kTargetRow);
    uint8_t* stream = CursorStream(h, kTargetRow);
    if (at >= 0 && stream) lastRight = Get16(StreamRecordAt(stream, at), record::kXOffset) + record::Extent(StreamRecordAt(stream, at))->right;
    // The sign of the key chooses flats or sharps and its size the count, so -3 inserts three
    // flats. Key 0 inserts nothing.
    if (key != 0) {
      const int k = StaffInsertKeySignature(h, lastRight + q, key < 0 ? kKeyFlats : kKeySharps, std::abs(key));
      if (k >= 0 && (stream = CursorStream(h, kTargetRow)))
        lastRight = Get16(StreamRecordAt(stream, k), record::kXOffset) + record::Extent(StreamRecordAt(stream, k))->right;
    }
    // The score part's opening time signature goes into every staff of its first system.
    if (firstSystem && j + 1 == cursor.staffs.size() && time != kNoMergeTime)
      SystemInsertTimeSignature(h, ShortPoint{static_cast<int16_t>(r.left + lastRight + q),
                                              static_cast<int16_t>((r.top + r.bottom) / 2)},
                                time & 0xFF, time >> 8, 0);
  }
  CursorSeekStaff(score.Bind(), kTargetRow, part, page, system, 0, 0, false);
}

int ScoreAssembler::CopyMeasure(int start, int end, int step, const MergeStaff& staff) {
  CEMFScore& target = *document->GetScore();
  ScoreHeader* h = target.Bind();
  uint8_t* stream = CursorStream(h, kTargetRow);
  // A bad range gives 0, while a staff with no source measure gives 1, as there is nothing to
  // copy. Start has to be a barline or "sbeg", end a barline or "send".
  if (!stream || start < 0 || end <= start || end > StreamSendOffset(stream) || staff.sources.empty()) return 0;
  const uint8_t* open = StreamRecordAt(stream, start);
  const uint8_t* close = StreamRecordAt(stream, end);
  if (!(IsBarline(open) || TagIs(open, "sbeg")) || !(IsBarline(close) || TagIs(close, "send"))) return 0;
  const VoiceSource* v = staff.FirstValid();
  if (!v) return 1;
  const int from = v->current.startOffset, to = v->current.endOffset;
  if (from == -1 && to == -1) return 1;
  if (from < 0 || to <= from) return 0;
  uint8_t* source = v->current.Enter();
  if (!source || !(IsBarline(StreamRecordAt(source, from)) || TagIs(StreamRecordAt(source, from), "sbeg"))) return 0;
  // The room in the target, not the source's width, is passed on; a missing barline at either side
  // is replaced by the staff's edge.
  const int width = (IsBarline(close) ? RecordX(close) : StreamRect(stream)->right - StreamRect(stream)->left) -
                    (IsBarline(open) ? RecordX(open) : 0);
  return StaffCopyMeasuresFrom(v->current.score, source, from, to, from, &target, start, std::max(width, 1),
                               std::max(step, 1), staff.voiceFlags);
}

int ScoreAssembler::FillSystem(MergeCursor& cursor, const std::vector<MeasureSlot>& plan) {
  CEMFScore& score = *document->GetScore();
  ScoreHeader* h = score.Bind();
  if (plan.empty() || cursor.staffs.empty()) return 0;
  const int part = CursorGetPartIndex(h, kTargetRow), page = CursorGetPageIndex(h, kTargetRow),
            system = CursorGetSystemIndex(h, kTargetRow);
  // The system's signs and barlines are numbered once, when it is filled, instead of the whole
  // part after each one (no score edit is committed in between, so the header stays).
  MeasureNumberingDeferral numbering(score.Bind());
  InsertSystemStartSigns(cursor, page == 0 && system == 0);
  int result = 1;
  // Running distance of the closing barline from the staff's left edge.
  int sum = 0;
  for (size_t i = 0; i < plan.size(); ++i) {
    h = score.Bind();
    if (!CursorSeekStaff(h, kTargetRow, part, page, system, 0, 0, false)) return 0;
    const ShortRect staffRect = *CursorGetStaffRect(h, kTargetRow);
    int opening = -1;
    // Only the first slot inserts its opening barline. For slot i it is barline i, which the
    // previous slot inserted as its closing one.
    if (i == 0) {
      const uint8_t* source = cursor.more ? FirstClosingBarline(cursor) : nullptr;
      const int type = source ? source[barline::kType] : static_cast<int>(kBarSingle);
      const ShortPoint at{staffRect.left, staffRect.top};
      opening = SystemInsertBarline(h, at, type);
      if (opening >= 0) {
        CollapseBarline(CursorStream(h, kTargetRow), opening, at);
        score.PlaceBarline(opening);
        numbering.Flush();  // the endings read the numbers
        score.NumberEndings();
      }
    } else {
      opening = NthBarline(CursorStream(h, kTargetRow), static_cast<int>(i));
    }
    if (opening < 0) {
      // The slot is dropped, but its step is still taken, so that plan and cursor stay together.
      result = cursor.Advance(plan[i].step);
      continue;
    }
    // The closing barline at the running position, with the source's type and ending marks.
    sum += plan[i].width;
    // Kept one unit inside the staff: with edges 100 and 1100 and widths summing to 1000, x is
    // 1099 and not 1100.
    const int x = std::min(staffRect.left + sum, staffRect.right - 1);
    const uint8_t* source = cursor.more ? FirstClosingBarline(cursor) : nullptr;
    // Type and ending marks are copied out before the insertion, as source points into a stream
    // that may move when the target is edited.
    const int type = source ? source[barline::kType] : static_cast<int>(kBarSingle);
    const int ending = source ? source[barline::kEnding] : 0, endingCount = source ? source[barline::kEndingCount] : 0;
    h = score.Bind();
    CursorSeekStaff(h, kTargetRow, part, page, system, 0, 0, false);
    const ShortPoint at{static_cast<int16_t>(x), staffRect.top};
    const int closing = SystemInsertBarline(h, at, type);
    if (closing >= 0) {
      CollapseBarline(CursorStream(h, kTargetRow), closing, at);
      if (ending || endingCount) score.SetBarlineEnding(closing, ending, endingCount);
      score.PlaceBarline(closing);
    }
    // The measure between the two barlines of each staff.
    h = score.Bind();
    CursorSeekStaff(h, kTargetRow, part, page, system, 0, 0, false);
    uint8_t* first = CursorStream(h, kTargetRow);
    // Read after placing, from staff 0; the other staves find their opening barline by this x.
    const int openingX = first ? Get16(StreamRecordAt(first, NthBarline(first, static_cast<int>(i))), barline::kX) : 0;
    for (size_t j = 0; j < cursor.staffs.size(); ++j) {
      if (!CursorSeekStaff(h, kTargetRow, part, page, system, static_cast<int>(j), 0, false)) continue;
      uint8_t* stream = CursorStream(h, kTargetRow);
      const int start = BarlineAtX(stream, openingX);
      const int end = start < 0 ? -1 : NextBarlineOrEnd(stream, start);
      const MergeStaff& staff = cursor.staffs[j];
      if (end > start && staff.content && staff.oneSource) CopyMeasure(start, end, plan[i].step, staff);
      // Copying can move the score's data, so the header is fetched again before the next staff.
      h = score.Bind();
    }
    result = cursor.Advance(plan[i].step);
  }
  CursorSeekStaff(score.Bind(), kTargetRow, part, page, system, 0, 0, false);
  return result;
}

int ScoreAssembler::FinishRebuiltPart(int part, const MergeCursor& cursor) {
  int maps[kMaxStaves][4];
  for (auto& m : maps) std::fill(std::begin(m), std::end(m), -1);
  bool any = false;
  for (size_t i = 0; i < cursor.staffs.size() && i < kMaxStaves; ++i) {
    const MergeStaff& staff = cursor.staffs[i];
    if (!staff.oneSource) continue;
    any = true;
    // Target voice n takes the voice of slot n + 1. Requested voices 2 and 0 give 2, 0, -1, -1.
    // CopyMeasure passes only flags of the wanted voices, so their order is applied here.
    for (size_t n = 0; n < 4 && n + 1 < staff.sources.size(); ++n) maps[i][n] = staff.sources[n + 1].voice;
  }
  if (!any) return 1;
  CEMFScore& score = *document->GetScore();
  ScoreHeader* h = score.Bind();
  PartReorderVoices(h, kTargetRow, part, maps);
  // Notes marked for beaming are beamed again from there.
  CursorLeaveTo(h, kTargetRow, kDepthScore);
  if (!(CursorEnterPart(h, kTargetRow, part) & 0xFFFF)) return 1;
  for (int g = 0; g < CursorGetPageCount(h, kTargetRow); ++g)
    for (int s = 0; CursorSeekStaff(h, kTargetRow, part, g, s, 0, 0, false); ++s)
      for (int st = 0; CursorSeekStaff(h, kTargetRow, part, g, s, st, 0, false); ++st) {
        // Handles one marked note per pass and then scans again from its offset, since beaming may
        // change the stream behind it.
        for (int at = 0; at >= 0;) {
          int note = -1;
          ForEachRecord(CursorStream(h, kTargetRow), at, [&](int offset, uint8_t* rec) {
            if (TagIs(rec, "not~") && (rec[note::kMarks] & (kBeamUp | kBeamDown))) note = offset;
            return note < 0;
          });
          if (note < 0) break;
          uint8_t* rec = StreamRecordAt(CursorStream(h, kTargetRow), note);
          const int direction = (rec[note::kMarks] & kBeamUp) ? 1 : -1;
          // The marks must go before the next pass, which starts on this same note and would
          // otherwise find it again without end.
          rec[note::kMarks] &= static_cast<uint8_t>(~(kBeamUp | kBeamDown));
          ScoreBeamNotes(h, note, -1, direction, nullptr);
          h = score.Bind();
          at = note;
        }
      }
  return 1;
}

int ScoreAssembler::BuildScorePartByMeasures(const ScorePartRequest& request) {
  CEMFScore* score = document ? document->GetScore() : nullptr;
  if (!score) return 0;
  ScoreHeader* h = score->Bind();
  // Row 0 must already stand in the part to be built; its index is kept because the commits below
  // lose the position.
  const int part = CursorGetPartIndex(h, kTargetRow);
  if (part < 0) return 0;
  if (!ScoreInsertPage(document->GetStore(), h, PrepareAppend(h, kDepthPage)) ||
      !ScoreInsertSystem(document->GetStore(), h, PrepareAppend(h, kDepthSystem), nullptr) || !SystemBuildStaves(h))
    return 0;
  if (!CommitStructureEdit(*document)) return 0;
  if (!EnterLastSystem(score->Bind(), part)) return 0;
  MergeCursor cursor(request);
  // Without measures to merge, the part still gets one system with its edge barlines and opening
  // signs.
  if (cursor.currentMeasure >= cursor.end) {
    score->PlaceStaffEdgeBarlines();
    InsertSystemStartSigns(cursor, true);
  } else {
    std::vector<MeasureSlot> plan;
    for (;;) {
      h = score->Bind();
      const ShortRect r = *CursorGetStaffRect(h, kTargetRow);
      PlanSystem(cursor, r.right - r.left, r.bottom - r.top, &plan);
      // Each round plans and fills one system. Another is appended only while measures remain, so
      // no empty system is left at the end.
      if (!FillSystem(cursor, plan) || cursor.currentMeasure >= cursor.end) break;
      h = score->Bind();
      if (!EnterLastSystem(h, part) ||
          !ScoreInsertSystem(document->GetStore(), h, PrepareAppend(h, kDepthSystem), nullptr) || !SystemBuildStaves(h))
        return 0;
      if (!CommitStructureEdit(*document) || !EnterLastSystem(score->Bind(), part)) return 0;
    }
  }
  // FillSystem numbers one system at a time; this numbers the finished part as a whole.
  PartRenumberMeasures(score->Bind(), part);
  FinishRebuiltPart(part, cursor);
  return 1;
}
