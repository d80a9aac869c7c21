/*
 * Rewrites notes, curves and signs in place in the record streams of a part's staves.
 * TransposeScore runs the note walk first; the key or clef pass follows, because the walk reads
 * the old signs from the stream, and the stem pass comes last, because it averages the new steps.
 * These passes share inRange_, which barlines update as a staff is walked, and they stop between
 * staves on a cancel. Sign operations can move records, so the walks keep offsets rather than
 * record pointers. CPastedStaffRepositioner respells a single staff with contexts of its own and
 * shares the tie and stem arithmetic.
 */
#include "score/engine/score_transposer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "score/engine/record_walk.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/engine/staff_scanner.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/signs.h"
#include "score/model/staff_respacing.h"
#include "score/model/staff_stream.h"
#include "score/model/system_signs.h"
#include "settings/settings_records.h"
#include "shell/progress_dialog.h"

namespace {

// The two key signature helpers raise this bit just before the staff operation and clear it right
// after.
constexpr uint8_t kPartPlacesKeys = 0x20;      // part options: a transposition places key signatures
constexpr uint8_t kSystemSelectedWhole = 0x80;  // system flags byte
// The guitar chord dialog's remembered display flags and scale in ScoreViewSettings.
constexpr size_t kGuitarDisplayFlags = 106, kGuitarScale = 107;
// Steps grow upward, two to a line space, so a smaller step than this lies below the middle line.
constexpr int kMiddleLine = 132;

// Puts a signature on one signed scale, three flats reading as -3 and two sharps as 2, so that a
// key change is plain addition.
int RecordKey(const uint8_t* kysg) {
  return kysg[key_sig::kType] == key_sig::kFlats ? -kysg[key_sig::kCount] : kysg[key_sig::kCount];
}
// The stored number may be negative, and range tests need its size; ClefChangePass also looks at
// the raw sign.
int MeasureOf(const uint8_t* barline) { return std::abs(static_cast<int>(Get16(barline, barline::kMeasure))); }
int StemVoice(const uint8_t* stem) { return stem[stem::kVoice] & 0x3F; }
// The count sits in the top bits of the flags byte; a stem with a count of 0 is treated as a rest.
int StemNotes(const uint8_t* stem) { return stem[stem::kFlags] >> stem::kNoteCountShift; }
bool IsTie(const uint8_t* rec) { return TagIs(rec, "tieb") || TagIs(rec, "tie-"); }

// The middle of a record's extent as a page point of row 0's staff.
ShortPoint PagePointOf(ScoreHeader* h, const uint8_t* rec) {
  const ShortRect* staff = CursorGetStaffRect(h, 0);
  const ShortRect* r = record::Extent(rec);
  // Extents are relative to the staff's corner: with the staff's left at 100 and an extent from 20
  // to 30, x is 125.
  return ShortPoint{static_cast<int16_t>(staff->left + (r->left + r->right) / 2),
                    static_cast<int16_t>(staff->top + (r->top + r->bottom) / 2)};
}

void MoveExtentY(uint8_t* rec, int dy) {
  Put16(rec, record::kTop, Get16(rec, record::kTop) + dy);
  Put16(rec, record::kBottom, Get16(rec, record::kBottom) + dy);
}

// The vertical move of a tie whose note went from step p to step q, by a line space z.
int TieShift(int z, int p, int q) { return z * ((p - q) >> 1) + ((z + 1) >> 1) * ((p - q) & 1); }

// The line ends a beam or tuplet bracket keeps (both 0: not kept) moved by dy; 0 reads as not kept.
void ShiftStoredLineEnds(uint8_t* rec, int dy) {
  static_assert(beam::kLeftY == tuplet::kLeftY && beam::kRightY == tuplet::kRightY);
  if (Get16(rec, beam::kLeftY) == 0 && Get16(rec, beam::kRightY) == 0) return;
  for (size_t at : {beam::kLeftY, beam::kRightY}) {
    const int y = Get16(rec, at) + dy;
    // An end that lands exactly on 0 is stored as -1, so that two kept ends can never turn into
    // the pair that means not kept: -6 moved by 6 gives -1.
    Put16(rec, at, y == 0 ? -1 : y);
  }
}

// A line space of row 0's staff: (bottom - top + 2) / 4.
int LineSpace(ScoreHeader* h) {
  const ShortRect* r = CursorGetStaffRect(h, 0);
  return r ? (r->bottom - r->top + 2) >> 2 : 0;
}

bool StaffHoldsSelection(ScoreHeader* h) {
  const BlockCursor* c = CursorRow(h, 0);
  if (c && c->systemBlock && (c->systemBlock[0] & kSystemSelectedWhole)) return true;
  bool any = false;
  ForEachRecord(CursorStream(h, 0), 0, [&](int, uint8_t* rec) {
    // The closing "send" record does not count as selected content. The walk ends at the first
    // selected record.
    any = !TagIs(rec, "send") && (rec[record::kFlags] & record::kSelected);
    return !any;
  });
  return any;
}

// The record the walk stands on, found again after a sign operation moved the records: first
// where it is expected, then anywhere in the stream; where it stood when it is gone.
class RecordMark {
 public:
  // Takes a copy of the record's bytes, since a pointer into the stream would not survive the
  // move. It must be made before the sign operation runs.
  RecordMark(uint8_t* s, int at) : at_(at) {
    const uint8_t* rec = StreamRecordAt(s, at);
    bytes_.assign(rec, rec + rec[record::kLength]);
  }
  int Find(uint8_t* s, int expected) const {
    if (Is(s, expected)) return expected;
    // Records are compared by content alone, so among identical ones the first in the stream wins
    // here. That is why the expected offset is tried before the search.
    int found = -1;
    ForEachRecord(s, 0, [&](int offset, uint8_t*) {
      if (Is(s, offset)) found = offset;
      return found < 0;
    });
    return found >= 0 ? found : std::min(at_, StreamSendOffset(s));
  }

 private:
  bool Is(uint8_t* s, int offset) const {
    if (offset < 0 || offset > StreamSendOffset(s)) return false;
    const uint8_t* rec = StreamRecordAt(s, offset);
    return rec[record::kLength] == bytes_.size() && std::memcmp(rec, bytes_.data(), bytes_.size()) == 0;
  }
  int at_;
  std::vector<uint8_t> bytes_;
};

// Sums of note positions by stem or beam, turned into stem directions after a staff.
struct StemVotes {
  std::map<int, std::pair<int, int>> stems;  // stem offset -> (sum, count)
  std::map<int, std::pair<int, int>> beams;  // beam number -> (sum, count)
  std::map<int, int> beamedStems;            // stem offset -> beam number
  // Beam number 0 stands for no beam. Notes under a beam go to the beam's sum, so the whole group
  // gets one answer.
  void Add(int stem, int beam, int position) {
    auto& v = beam ? beams[beam] : stems[stem];
    v.first += position;
    ++v.second;
  }
  // Integer division drops the fraction: steps 128 and 135 sum to 263, average 131 and point up,
  // while 130 and 134 average 132 and point down. An empty vote points up, which also avoids
  // dividing by 0.
  static bool Up(const std::pair<int, int>& v) { return v.second == 0 || v.first / v.second < kMiddleLine; }
  // (stem offset, up) in stream order.
  std::map<int, bool> Directions() const {
    std::map<int, bool> out;
    for (const auto& [stem, v] : stems) out[stem] = Up(v);
    // Runs after the single stems so that a beam's decision overwrites a stem's own. A beamed stem
    // whose beam gathered no notes points up.
    for (const auto& [stem, beam] : beamedStems) {
      const auto it = beams.find(beam);
      out[stem] = it == beams.end() ? true : Up(it->second);
    }
    return out;
  }
};

}  // namespace

CScoreTransposer::CScoreTransposer(CScoreEngine* engine, int part, int from, int to, int oldKey, int newKey,
                                   int staffSelection, int voice, bool adjustStems, bool moveRests,
                                   bool transposeSymbols, int mode, int strategy, int oldClef)
    : engine_(engine),
      header_(engine ? engine->Header() : nullptr),
      part_(part),
      from_(from),
      to_(to),
      oldKey_(oldKey),
      newKey_(newKey),
      staffSelection_(staffSelection),
      voice_(voice),
      adjustStems_(adjustStems),
      moveRests_(moveRests),
      transposeSymbols_(transposeSymbols),
      mode_(mode),
      strategy_(strategy),
      oldClef_(oldClef) {}

// A negative start takes in the whole part whatever the end is; otherwise both ends are included,
// and a negative end leaves the range open.
bool CScoreTransposer::InRange(int measure) const {
  return from_ < 0 || (measure >= from_ && (to_ < 0 || measure <= to_));
}

bool CScoreTransposer::Cancelled() {
  // Progress is stepped on every call, but a failed step counts as a cancel only if a dialog was
  // open when TransposeScore started. Once set, cancelled_ stays set until the next
  // TransposeScore.
  if (!StepProgress() && watchProgress_) cancelled_ = true;
  return cancelled_;
}

template <class Fn>
bool CScoreTransposer::ForEachStaff(bool selectedOnly, Fn fn) {
  ScoreHeader* h = header_;
  CursorLeaveTo(h, 0, kDepthScore);
  // A part that can't be entered is a finished walk with nothing to do, not a cancel, hence true.
  if (!CursorEnterPart(h, 0, part_)) return true;
  for (int page = 0; CursorEnterPage(h, 0, page ? kNextIndex : 0); ++page)
    for (int system = 0; CursorEnterSystem(h, 0, system ? kNextIndex : 0); ++system)
      for (int staff = 0; CursorEnterStaff(h, 0, staff ? kNextIndex : 0); ++staff) {
        // Comes before the staff filters, so skipped staves also step the progress and can notice
        // a cancel.
        if (Cancelled()) return false;
        // No barline has been read yet at this point, so the bit is derived from the start alone:
        // a range from measure 1, or the whole part, is already open before the first barline.
        if (system == 0) inRange_ = from_ < 2;
        if (staffSelection_ >= 0 && engine_->GetStaffId(0, staff) != staffSelection_) continue;
        if (selectedOnly && !StaffHoldsSelection(h)) continue;
        fn();
      }
  return true;
}

template <class Fn>
bool CScoreTransposer::ForEachPassStaff(Fn fn) {
  SetProgressPos(0);
  const int selection = staffSelection_;
  // The selection is put back below even after a cancel, so the next pass sees the caller's choice
  // again.
  if (staffSelection_ == kSelectedStaves) staffSelection_ = kAllStaves;
  const bool walked = ForEachStaff(false, fn);
  staffSelection_ = selection;
  return walked;
}

void CScoreTransposer::Relayout(int column) {
  if (column < 0) return;
  CursorSetChordPosition(header_, 0, column, -1, -1);
  engine_->RelayoutChord(column, 1, 0, 0);
}

void CScoreTransposer::RelayoutColumns(const std::vector<int>& columns) {
  if (columns.empty()) return;
  // The last column of the staff with a stem of each beam group, and for each column whether one of
  // its stems is unbeamed or ends its group here.
  std::map<int, int> lastColumnOf;
  std::map<int, std::vector<int>> groupsOf;
  std::set<int> ownLayout;
  int column = -1, stem = -1;
  bool beamed = false;
  ForEachRecord(CursorStream(header_, 0), 0, [&](int at, uint8_t* rec) {
    if (IsColumnRecordTag(rec) || TagIs(rec, "stem") || TagIs(rec, "send")) {
      // Whether a stem is beamed is known only once the next stem, column or staff end arrives.
      // The column is therefore booked here, before the variable moves on to the new one.
      if (stem >= 0 && !beamed) ownLayout.insert(column);
      stem = TagIs(rec, "stem") ? at : -1;
      beamed = false;
      if (IsColumnRecordTag(rec)) column = at;
    } else if ((TagIs(rec, "beam") || TagIs(rec, "bea~")) && stem >= 0 && !beamed) {
      const int id = GetU16(rec, TagIs(rec, "beam") ? beam::kId : beam_cont::kId);
      beamed = true;
      // Later stems of the group overwrite earlier ones, leaving the last column. For a beam over
      // the columns at 40, 90 and 140 just 140 is booked, and 40 and 90 are skipped unless they
      // also hold an unbeamed stem.
      lastColumnOf[id] = column;
      groupsOf[column].push_back(id);
    }
    return true;
  });
  for (const auto& [id, last] : lastColumnOf) ownLayout.insert(last);
  // The last first: a layout may change the records after its column, never those before it.
  for (auto it = columns.rbegin(); it != columns.rend(); ++it)
    if (ownLayout.count(*it)) Relayout(*it);
}

int CScoreTransposer::TransposeScore(int a, int b, int c) {
  // With nothing to work on the call reports done, since 0 is reserved for a cancel.
  if (!engine_ || !header_ || !CursorRow(header_, 0)) return 1;
  RowGuard keep(header_, 0);
  watchProgress_ = theProgressDlg != nullptr;
  cancelled_ = false;
  // The target side is k and the source side is j; the walk brings both up to date at each sign it
  // meets.
  TransposeContext k, j;
  const int newClef = a;
  // In clef mode the arguments change roles: the octave count takes the place of a, and the clef
  // is kept in newClef for the later ClefChangePass.
  if (mode_ == kClefMode) {
    k.clef = a;
    a = b;
    b = 0;
  }
  k.key = NormalizeKey(a);
  for (TransposeContext* x : {&k, &j}) x->newKey = newKey_, x->mode = mode_, x->oldKey = oldKey_;
  j.clef = oldClef_;
  ComputeInterval(k, j, b, a);
  j.ResetAlterations(j.oldKey);
  k.ResetAlterations(k.newKey);
  // The keys in force from a staff start or a key signature of key d.
  auto takeKey = [&](int d, bool signature) {
    j.key = signature ? NormalizeKey(d) : 0;
    k.key = NormalizeKey(mode_ == kPitchMode ? d : d + a);
    const int change = mode_ == kKeyMode ? a : 0;
    for (TransposeContext* x : {&k, &j}) x->oldKey = d, x->newKey = d + change;
    ComputeInterval(k, j, b, a);
    j.ResetAlterations(j.oldKey);
    k.ResetAlterations(k.newKey);
  };
  // Each chord cursor starts from the values the previous one left, and the last values go back to
  // the settings after the walk, also when it was cancelled.
  uint8_t displayFlags = reinterpret_cast<uint8_t*>(&theScoreViewSettings)[kGuitarDisplayFlags];
  uint8_t scale = reinterpret_cast<uint8_t*>(&theScoreViewSettings)[kGuitarScale];

  SetProgressPos(0);
  const bool walked = ForEachStaff(staffSelection_ == kSelectedStaves, [&] {
    ScoreHeader* h = header_;
    const int z = LineSpace(h);
    const int steps = mode_ == kClefMode ? ClefStepDifference(k.clef, j.clef) + 7 * a : StepShiftForKeyChange(k);
    // One step is half a line space and up is negative, so 2 steps at a space of 8 give -8. Worked
    // out once per staff and applied to slurs, rests and chord symbols; ties use the shift of
    // their own note instead.
    const int dy = -(steps * (z >> 1));
    CStaffContext ctx;
    ctx.Setup(h, 0, nullptr);
    // The columns of the range, laid out again once the staff's notes are all written.
    std::vector<int> pending;
    // Set at a stem and valid for the note records that follow it, up to the next stem.
    bool voiceMatches = false;
    int at = 0;
    for (uint8_t* s = CursorStream(h, 0); s && at <= StreamSendOffset(s); s = CursorStream(h, 0)) {
      uint8_t* rec = StreamRecordAt(s, at);
      if (TagIs(rec, "slur") || TagIs(rec, "slu-")) {
        ShiftCurve(rec, dy, CurveSide::kNone, 0);
      } else if (TagIs(rec, "send")) {
        break;
      } else if (IsColumnRecordTag(rec)) {
        if (inRange_) pending.push_back(at);
      } else if (TagIs(rec, "clef")) {
        j.clef = rec[clef::kValue] & clef::kKindMask;
        ComputeInterval(k, j, b, a);
        // Outside clef mode the notes stay under the clef they have, so the target follows it; in
        // clef mode the target clef is fixed for the whole walk.
        if (mode_ != kClefMode) k.clef = j.clef;
        j.key = 0;
        k.key = NormalizeKey(a);
      } else if (TagIs(rec, "sbeg")) {
        takeKey(0, false);
      } else if (TagIs(rec, "kysg")) {
        takeKey(RecordKey(rec), true);
      } else if (TagIs(rec, "barl")) {
        inRange_ = InRange(MeasureOf(rec));
        // Accidentals last for one measure, so both sides start again from their key at the
        // barline.
        j.ResetAlterations(j.oldKey);
        k.ResetAlterations(k.newKey);
      } else if (TagIs(rec, "stem")) {
        voiceMatches = voice_ < 0 || StemVoice(rec) == voice_;
        if (inRange_ && voiceMatches && moveRests_ && StemNotes(rec) == 0) MoveExtentY(rec, dy);
      } else if (TagIs(rec, "guch") && inRange_) {
        if (mode_ == kKeyMode && transposeSymbols_) {
          CGuitarChordCursor chord(engine_, 0, at, displayFlags, scale);
          TransposeChordSymbol(k.semitoneShift, chord, k.key, c != 0);
          displayFlags = static_cast<uint8_t>(chord.m_nDisplayFlags);
          scale = static_cast<uint8_t>(chord.m_nScale);
          // Renaming the symbol may change the stream, so the pointers are fetched again before
          // the extent is moved.
          s = CursorStream(h, 0);
          rec = StreamRecordAt(s, at);
        }
        MoveExtentY(rec, dy);
      } else if (TagIs(rec, "not~") && inRange_ && voiceMatches) {
        const int p = rec[note::kStep];
        // Step and accidental travel in one word, the step in the low byte and the accidental code
        // in the high one. Step 130 with accidental byte 0x12 goes in as 0x1082; a result of
        // 0x0884 would write step 132 and byte 0x0A, the low two bits being kept from the old
        // byte.
        const int word = SpellNote(k, p | (rec[note::kAccidental] & 0xF8) << 8, j, strategy_);
        const int q = word & 0xFF;
        rec[note::kStep] = static_cast<uint8_t>(q);
        rec[note::kAccidental] = static_cast<uint8_t>((rec[note::kAccidental] & 0x03) | (word >> 8));
        // The ties of the note move with it, to the side away from the middle line; the walk goes on
        // after them.
        const int shift = TieShift(z, p, q);
        const int axis = ctx.GetStepY(q, CStaffContext::kScore);
        const CurveSide side = q < kMiddleLine ? CurveSide::kBelow : CurveSide::kAbove;
        for (int next = at + rec[record::kLength]; next < StreamSendOffset(s) && IsTie(StreamRecordAt(s, next));
             next += StreamRecordAt(s, next)[record::kLength]) {
          ShiftCurve(StreamRecordAt(s, next), shift, side, axis);
          at = next;
        }
      }
      if (!StreamStepRecord(CursorStream(h, 0), &at)) break;
    }
    RelayoutColumns(pending);
  });
  reinterpret_cast<uint8_t*>(&theScoreViewSettings)[kGuitarDisplayFlags] = displayFlags;
  reinterpret_cast<uint8_t*>(&theScoreViewSettings)[kGuitarScale] = scale;
  if (!walked) return 0;
  // Must not run before the walk above, which takes the source key of each stretch from the
  // signatures still in the stream. Pitch mode changes no signs.
  if (mode_ == kKeyMode && !KeyChangePass(a)) return 0;
  if (mode_ == kClefMode && !ClefChangePass(newClef)) return 0;
  if (adjustStems_ && !StemDirectionPass()) return 0;
  return 1;
}

void CScoreTransposer::InsertKeySignatureAt(int key, int x, int* at) {
  const RecordMark mark(CursorStream(header_, 0), *at);
  uint8_t& options = CursorRow(header_, 0)->partBlock[part_block::kOptions];
  options |= kPartPlacesKeys;
  const int inserted = StaffInsertKeySignature(header_, x, key < 0 ? key_sig::kFlats : key_sig::kSharps, std::abs(key));
  options &= static_cast<uint8_t>(~kPartPlacesKeys);
  // The new sign normally pushes the record on by its own size, which is where the search looks
  // first. After a failed insertion the offset stays as it was.
  if (inserted >= 0) *at = mark.Find(CursorStream(header_, 0), *at + key_sig::kSize);
}

void CScoreTransposer::ReplaceKeySignature(int key, int at) {
  uint8_t* rec = StreamRecordAt(CursorStream(header_, 0), at);
  const int type = key < 0 ? key_sig::kFlats : key_sig::kSharps, count = std::min(std::abs(key), 7);
  // An identical signature is left alone, without going through the staff operation.
  if (rec[key_sig::kType] == type && rec[key_sig::kCount] == count) return;
  // The staff operation finds its target by page position, so the point is taken from the old
  // record before anything changes.
  const ShortPoint point = PagePointOf(header_, rec);
  CScoreCursor scan(engine_, 0);
  const int before = scan.GetKeyBefore(at);
  if (before != 0) rec[key_sig::kPreviousType] = before < 0 ? key_sig::kFlats : key_sig::kSharps;
  uint8_t& options = CursorRow(header_, 0)->partBlock[part_block::kOptions];
  options |= kPartPlacesKeys;
  StaffPlaceKeySignature(header_, point, type, count);
  options &= static_cast<uint8_t>(~kPartPlacesKeys);
}

int CScoreTransposer::KeyChangePass(int delta) {
  if (!engine_ || !header_) return 1;
  RowGuard keep(header_, 0);
  bool changed = false;
  const bool walked = ForEachPassStaff([&] {
    ScoreHeader* h = header_;
    CStaffContext ctx;
    ctx.Setup(h, 0, nullptr);
    const int line = ctx.lineSpacing[CStaffContext::kScore];
    // An insertion is armed at one barline and carried out at the next or at the staff end, so
    // that a signature found in between can make it needless. With range 5 to 6, delta 2 and key 1
    // in force, barline 5 arms it, barline 6 inserts key 3 at the remembered x, barline 7 ends the
    // range and arms the restoring, and barline 8 inserts key 1.
    bool pending = false, restore = false;
    int x = 0, keyInForce = 0, g = delta;
    int at = 0;
    for (uint8_t* s = CursorStream(h, 0); s && at <= StreamSendOffset(s); s = CursorStream(h, 0)) {
      uint8_t* rec = StreamRecordAt(s, at);
      bool again = false;
      if (TagIs(rec, "clef")) {
        // An opening clef inside the range also arms an insertion just right of it, which a
        // following signature cancels.
        if (!(rec[clef::kValue] & clef::kChange) && inRange_) pending = true, x = Get16(rec, record::kRight) + line;
      } else if (TagIs(rec, "kysg")) {
        keyInForce = RecordKey(rec);
        // A signature after the range states the key itself, so nothing has to be restored.
        restore = false;
        g = keyInForce + delta;
        if (inRange_) {
          g = WrapKey(g);
          ReplaceKeySignature(g, at);
          // A signature that changes nothing may have gone: the record now here is looked at next.
          again = !TagIs(StreamRecordAt(CursorStream(h, 0), at), "kysg");
          pending = false;
          changed = true;
        }
      } else if (TagIs(rec, "barl")) {
        const int measure = MeasureOf(rec), right = Get16(rec, record::kRight);
        // Both insertions belong to the measure this barline closes, so they must come before
        // inRange_ is updated for the next one.
        if (restore && pending) {
          InsertKeySignatureAt(keyInForce, x, &at);
          changed = true;
          pending = restore = false;
        }
        if (inRange_ && pending) {
          g = WrapKey(g);
          InsertKeySignatureAt(g, x, &at);
          changed = true;
          pending = false;
        }
        const bool was = inRange_;
        inRange_ = InRange(measure);
        if (was && !inRange_) restore = true;
        if (measure == from_ || restore) pending = true, x = right + line;
      } else if (TagIs(rec, "send")) {
        if (inRange_ && pending) {
          g = WrapKey(g);
          // At the staff end a key without sharps or flats needs no sign.
          if (g != 0) {
            InsertKeySignatureAt(g, x, &at);
            changed = true;
          }
        } else if (restore && pending) {
          InsertKeySignatureAt(keyInForce, x, &at);
          changed = true;
        }
        break;
      }
      if (again) continue;
      if (!StreamStepRecord(CursorStream(h, 0), &at)) break;
    }
    if (changed) {
      StaffNormalizeSigns(h, 0);
      SystemAlignKeyTimeSignatures(h);
    }
  });
  return walked ? 1 : 0;
}

void CScoreTransposer::InsertChangeClef(int value, int x, int* at) {
  const RecordMark mark(CursorStream(header_, 0), *at);
  const ShortRect* staff = CursorGetStaffRect(header_, 0);
  // The x of the passes is relative to the staff, while the operation takes a page point.
  const ShortPoint point{static_cast<int16_t>(x + staff->left), staff->top};
  if (StaffInsertClef(header_, point, value) >= 0) *at = mark.Find(CursorStream(header_, 0), *at + clef::kSize);
}

void CScoreTransposer::ReplaceClef(int value, int at) {
  const uint8_t* rec = StreamRecordAt(CursorStream(header_, 0), at);
  if (rec[clef::kValue] == value) return;
  StaffPlaceClef(header_, PagePointOf(header_, rec), value);
}

int CScoreTransposer::ClefChangePass(int c) {
  if (!engine_ || !header_) return 1;
  RowGuard keep(header_, 0);
  const bool walked = ForEachPassStaff([&] {
    ScoreHeader* h = header_;
    CStaffContext ctx;
    ctx.Setup(h, 0, nullptr);
    const int line = ctx.lineSpacing[CStaffContext::kScore];
    int clefInForce = 1, x = 0;
    bool pending = false, ended = false, barlineCheck = true, firstClefCheck = true;
    int at = 0;
    for (uint8_t* s = CursorStream(h, 0); s && at <= StreamSendOffset(s); s = CursorStream(h, 0)) {
      uint8_t* rec = StreamRecordAt(s, at);
      bool again = false;
      if (TagIs(rec, "clef")) {
        const int value = rec[clef::kValue];
        // Follows the old clefs through the range, including change clefs that are about to be
        // removed, and freezes when the range ends. What gets restored is thus the clef that would
        // have been in force there.
        if (!ended) clefInForce = value & clef::kKindMask;
        if (inRange_) {
          if (value & clef::kChange) {
            // After a removal the next record stands at this offset, so the loop looks at it
            // without stepping on.
            again = StaffRemoveSignAtPoint(h, PagePointOf(h, rec)) >= 0;
          } else {
            ReplaceClef(c, at);
            pending = false;
          }
        } else if (ended && firstClefCheck) {
          firstClefCheck = false;
          // The first clef after the range is superfluous when it names the clef the range now
          // has.
          if ((value & clef::kKindMask) == c) again = StaffRemoveSignAtPoint(h, PagePointOf(h, rec)) >= 0;
        }
      } else if (TagIs(rec, "barl")) {
        // Copied out before the insertions below, which may move the record.
        const int measure = Get16(rec, barline::kMeasure), right = Get16(rec, record::kRight);
        if (barlineCheck && ended && pending) {
          if (clefInForce != c) InsertChangeClef(clefInForce | clef::kChange, x, &at);
          pending = ended = false;
        }
        if (inRange_ && pending) {
          if (c != clefInForce) InsertChangeClef(c | clef::kChange, x, &at);
          pending = false;
        }
        s = CursorStream(h, 0);
        const bool was = inRange_;
        inRange_ = InRange(std::abs(measure));
        if (!inRange_ && was) {
          // The range ends here; a clef right after the barline makes the restoring one needless.
          ended = true;
          const int next = at + barline::kSize;
          if (next <= StreamSendOffset(s) && TagIs(StreamRecordAt(s, next), "clef")) barlineCheck = false;
        }
        // A negative stored number still counts for the range through its size, but does not arm
        // an insertion.
        if (measure > 0 && (measure == from_ || ended)) pending = true, x = right + line;
      } else if (TagIs(rec, "send")) {
        if (inRange_ && pending && c != clefInForce) InsertChangeClef(c | clef::kChange, x, &at);
        break;
      }
      if (again) continue;
      if (!StreamStepRecord(CursorStream(h, 0), &at)) break;
    }
  });
  return walked ? 1 : 0;
}

void CScoreTransposer::SetStemDirection(int stemOffset, bool up) {
  const uint8_t* stem = engine_->RecordAt(0, stemOffset);
  if (!stem || !TagIs(stem, "stem")) return;
  const uint8_t other = up ? stem::kDown : stem::kUp;
  // The stem is touched only if it points the opposite way; one with neither direction set is left
  // as it is.
  if ((stem[stem::kFlags] & stem::kDirectionMask) == other) engine_->ForceStemDirection(0, stemOffset, up);
}

int CountMeasureVoices(ScoreHeader* header, int row) {
  uint8_t* s = CursorStream(header, row);
  const int from = CursorGetRecordOffset(header, row);
  if (!s || from < 0) return 0;
  std::set<int> voices;
  ForEachRecord(s, from, [&](int at, uint8_t* rec) {
    // The starting record is passed over because it is often the barline that opens the measure
    // and would end the count at once.
    if (at == from) return true;
    if (TagIs(rec, "barl") || TagIs(rec, "send")) return false;
    if (TagIs(rec, "stem") && StemVoice(rec) <= 3) voices.insert(StemVoice(rec));
    return true;
  });
  return static_cast<int>(voices.size());
}

int CScoreTransposer::StemDirectionPass() {
  if (!engine_ || !header_) return 1;
  RowGuard keep(header_, 0);
  const bool walked = ForEachPassStaff([&] {
    ScoreHeader* h = header_;
    StemVotes votes;
    int stem = -1, beam = 0;
    bool stemCounts = false;
    int at = 0;
    // A measure of more than one voice keeps its stems: from its opening (the staff start or a
    // barline) the walk jumps to its closing barline.
    auto skipSeveralVoices = [&] {
      CursorSeekRecord(h, 0, at);
      // A measure without any counted voice is jumped as well, as it has no stems to turn.
      if (CountMeasureVoices(h, 0) == 1) return false;
      const int from = at;
      ForEachRecord(CursorStream(h, 0), from, [&](int offset, uint8_t* rec) {
        if (offset != from && (TagIs(rec, "barl") || TagIs(rec, "send"))) at = offset;
        return at == from;
      });
      return at != from;
    };
    skipSeveralVoices();
    for (uint8_t* s = CursorStream(h, 0); s && at <= StreamSendOffset(s); s = CursorStream(h, 0)) {
      uint8_t* rec = StreamRecordAt(s, at);
      if (TagIs(rec, "send")) break;
      if (TagIs(rec, "barl")) {
        inRange_ = InRange(MeasureOf(rec));
        // After a jump the offset stands on the closing barline, which must go through this branch
        // again as the opening of the next measure, so the loop continues without stepping.
        if (skipSeveralVoices()) continue;
      } else if (TagIs(rec, "stem")) {
        stemCounts = inRange_ && (voice_ < 0 || StemVoice(rec) == voice_);
        stem = at;
        beam = 0;
      } else if (TagIs(rec, "beam") || TagIs(rec, "bea~")) {
        beam = GetU16(rec, TagIs(rec, "beam") ? beam::kId : beam_cont::kId);
        // Only stems the transposition reached follow their beam.
        if (stem >= 0 && stemCounts) votes.beamedStems[stem] = beam;
      } else if (TagIs(rec, "not~") && stemCounts && stem >= 0) {
        votes.Add(stem, beam, rec[note::kStep]);
      }
      if (!StreamStepRecord(s, &at)) break;
    }
    // Stems are turned after the walk, when the sums of a beam are complete.
    for (const auto& [offset, up] : votes.Directions()) SetStemDirection(offset, up);
  });
  return walked ? 1 : 0;
}

int CPastedStaffRepositioner::Run(bool restem, bool followSelectedClefs, bool keepSourceKey, int limit) {
  ScoreHeader* h = engine_ ? engine_->Header() : nullptr;
  if (!h || !CursorStream(h, 0)) return 0;
  TransposeContext source, target;
  source.InitContext(sourceClef_, sourceKey_);
  // Accidentals of the source by position in the current measure, and those written in the target.
  int remembered[256] = {}, written[256] = {};
  const int z = LineSpace(h);
  int column = -1, changed = 0;
  bool selected = false, columnChanged = false;
  std::vector<int> restemmed, lines;
  // Called when the walk reaches the next column or the staff end, so a changed column is laid out
  // once, after its last note has been rewritten.
  auto relayout = [&] {
    if (column >= 0 && columnChanged) {
      CursorSetChordPosition(h, 0, column, -1, -1);
      engine_->RelayoutChord(column, 1, 0, 0);
    }
    columnChanged = false;
  };
  int stemAt = -1;
  for (int at = 0; uint8_t* s = CursorStream(h, 0);) {
    if (at > StreamSendOffset(s)) break;
    uint8_t* rec = StreamRecordAt(s, at);
    if (TagIs(rec, "send")) {
      relayout();
      break;
    }
    if (IsColumnRecordTag(rec)) {
      relayout();
      column = at;
    } else if (TagIs(rec, "clef")) {
      target.clef = rec[clef::kValue] & clef::kKindMask;
      // The target follows the clefs of the staff, but the source follows one only when it came
      // with the selection or when following is not restricted. The two then differ exactly where
      // notes need respelling.
      if ((rec[record::kFlags] & record::kSelected) || !followSelectedClefs) source.clef = target.clef;
    } else if (TagIs(rec, "kysg")) {
      target.key = NormalizeKey(RecordKey(rec));
      if (!keepSourceKey) source.key = target.key;
    } else if (TagIs(rec, "barl")) {
      // Accidentals hold to the end of their measure.
      std::fill(std::begin(remembered), std::end(remembered), 0);
      std::fill(std::begin(written), std::end(written), 0);
    } else if (TagIs(rec, "stem")) {
      selected = rec[record::kFlags] & record::kSelected;
      stemAt = at;
      lines.clear();
    } else if ((TagIs(rec, "beam") || TagIs(rec, "tupl")) && selected) {
      lines.push_back(at);
    } else if (TagIs(rec, "not~") && selected && (source.clef != target.clef || source.key != target.key)) {
      const int p = rec[note::kStep];
      int code = rec[note::kAccidental] & 0xF8;
      if (code != 0) remembered[p] = code;
      else code = remembered[p];
      int word = target.SpellPitch(source.NotePitch(code << 8 | p));
      int q = word & 0xFF;
      // The bounds lie evenly around the middle line: a limit of 4 allows steps 120 to 144, so 118
      // is respelled 12 half steps higher and 146 lower. The fold is done once, not repeated until
      // the note fits.
      if (limit > 0 && q < (64 - limit) * 2) word = target.SpellPitch(source.NotePitch(code << 8 | p) + 12);
      else if (limit > 0 && q > 2 * limit + 136) word = target.SpellPitch(source.NotePitch(code << 8 | p) - 12);
      q = word & 0xFF;
      int newCode = word >> 8;
      // A note the key writes plain after another accidental on its place in this measure shows the
      // key's own alteration again.
      const int keyAlteration = target.KeyAlteration(q);
      // If a sharp was written on this step and the key leaves the step plain, a later plain note
      // gets a natural. That natural is then remembered, so the next plain note needs none.
      if (newCode == 0 && written[q] != 0 && AccidentalToAlteration(written[q]) != keyAlteration)
        newCode = AlterationToAccidental(keyAlteration);
      if (newCode != 0) written[q] = newCode;
      const int flag = rec[note::kAccidental] & note::kParentheses;
      rec[note::kStep] = static_cast<uint8_t>(q);
      // Parentheses survive only together with an accidental to enclose.
      rec[note::kAccidental] = static_cast<uint8_t>((rec[note::kAccidental] & 0x03) | newCode | (newCode ? flag : 0));
      const int shift = TieShift(z, p, q);
      for (int next = at + rec[record::kLength]; next < StreamSendOffset(s) && IsTie(StreamRecordAt(s, next));
           next += StreamRecordAt(s, next)[record::kLength]) {
        ShiftCurve(StreamRecordAt(s, next), shift, CurveSide::kNone, 0);
        at = next;
      }
      // The beam and bracket lines the group keeps move with its first note.
      for (int line : lines) ShiftStoredLineEnds(StreamRecordAt(s, line), shift);
      lines.clear();
      ++changed;
      columnChanged = true;
      // The notes of a stem come one after another, so comparing with the last entry is enough to
      // avoid duplicates.
      if (restemmed.empty() || restemmed.back() != stemAt) restemmed.push_back(stemAt);
    }
    if (!StreamStepRecord(CursorStream(h, 0), &at)) break;
  }
  if (!restem || restemmed.empty()) return changed;
  // The stems whose notes moved point by their notes, or by their beam's notes.
  StemVotes votes;
  // A second walk is needed because a beam's direction depends on the final steps of its stems.
  // Stems whose notes did not move neither vote nor turn.
  uint8_t* s = CursorStream(h, 0);
  int stem = -1, beam = 0;
  bool counts = false;
  ForEachRecord(s, 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "stem")) {
      stem = at, beam = 0;
      counts = std::find(restemmed.begin(), restemmed.end(), at) != restemmed.end();
    } else if ((TagIs(rec, "beam") || TagIs(rec, "bea~")) && counts) {
      beam = GetU16(rec, TagIs(rec, "beam") ? beam::kId : beam_cont::kId);
      votes.beamedStems[stem] = beam;
    } else if (TagIs(rec, "not~") && counts) {
      votes.Add(stem, beam, rec[note::kStep]);
    }
    return true;
  });
  for (const auto& [offset, up] : votes.Directions()) {
    const uint8_t* r = engine_->RecordAt(0, offset);
    const uint8_t other = up ? stem::kDown : stem::kUp;
    if (r && (r[stem::kFlags] & stem::kDirectionMask) == other) engine_->ForceStemDirection(0, offset, up);
  }
  return changed;
}
