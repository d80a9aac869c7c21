// The property tool: the playback values of the mark under the mouse edited in the values
// dialog, for that mark or every mark of its kind, and the defaults new marks get.
#include "score/engine/object_properties.h"

#include <algorithm>
#include <cstring>

#include "score/engine/mark_values_dialog.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/tool_value_dialog.h"
#include "platform/ui/modal.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/playback_tables.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_kinds.h"

namespace {

// Finds the record under a point in row 0, sorts it into a kind and fills a request with its
// values, limits and defaults for the values dialog. On OK the result goes first into the
// defaults, if asked, and then either into that one mark or, by a walk of the score with row 3,
// into the marks that match it. Tuplets take a shorter path with their own dialog. The shared
// state is this process-wide object, which holds the defaults of spans and slurs, while those of
// tempo words and dynamics are kept behind getters and setters. Marks are written only between
// opening and closing an undo step, and the change notices follow after it.
MarkPlaybackDefaults theDefaults;

// The two bits have opposite senses: a "cres" record rises when its bit is set, an "acct" record
// when its bit is clear. A byte of 0 therefore means a decrescendo but an accelerando.
constexpr uint8_t kRising = 0x01, kFalling = 0x08;  // "cres" / "acct" byte 20
// The start value sits in the mark's first record and the end value in its continuation, at a
// different offset, so both records are needed to read or write the pair.
constexpr size_t kWordStart = 22, kWordEnd = 16;    // 16-bit values of the start and continuation

// The kinds the dialog edits and how a mark is written.
enum class MarkKind { kNone, kHairpin, kWord, kAccelerando, kRitenuto, kTempo, kDynamic, kSlur, kTuplet };

MarkKind KindOf(const uint8_t* rec) {
  if (TagIs(rec, "dyna")) return MarkKind::kHairpin;
  if (TagIs(rec, "cres")) return MarkKind::kWord;
  if (TagIs(rec, "acct")) return MarkKind::kAccelerando;
  if (TagIs(rec, "ritt")) return MarkKind::kRitenuto;
  if (TagIs(rec, "temp")) return MarkKind::kTempo;
  if (TagIs(rec, "dyns")) return MarkKind::kDynamic;
  if (TagIs(rec, "slur")) return MarkKind::kSlur;
  if (TagIs(rec, "tupl")) return MarkKind::kTuplet;
  return MarkKind::kNone;
}

// Kinds without a direction give false, and for a ritenuto that agrees with its treatment as
// falling.
bool RisingOf(MarkKind kind, const uint8_t* rec) {
  switch (kind) {
    case MarkKind::kHairpin: return rec[span::kValue] & 0x01;
    case MarkKind::kWord: return rec[20] & kRising;
    case MarkKind::kAccelerando: return !(rec[20] & kFalling);
    default: return false;
  }
}

// The defaults pair a mark of a kind and direction reads and writes.
struct DefaultPair {
  // Both pointers stay null for kinds that PairOf does not handle, and Get and Set don't check
  // them, so they may be called only for hairpins, words, accelerandos and ritenutos.
  void* first = nullptr;
  void* second = nullptr;
  // Must match the type of the fields pointed to. Tempo percentages go up to 400, which a byte
  // would cut to 144.
  bool wide = false;  // 16-bit values
  int Get(int i) const {
    void* p = i ? second : first;
    return wide ? *static_cast<uint16_t*>(p) : *static_cast<uint8_t*>(p);
  }
  void Set(int i, int v) const {
    void* p = i ? second : first;
    if (wide)
      *static_cast<uint16_t*>(p) = static_cast<uint16_t>(v);
    else
      *static_cast<uint8_t*>(p) = static_cast<uint8_t>(v);
  }
};

// The pointers lead into theDefaults itself, so Set changes the defaults at once. The start field
// always comes first here, although the struct declares some of its end fields before the start
// ones.
DefaultPair PairOf(MarkKind kind, bool rising) {
  MarkPlaybackDefaults& d = theDefaults;
  switch (kind) {
    case MarkKind::kHairpin:
      return rising ? DefaultPair{&d.hairpinCrescendoStart, &d.hairpinCrescendoEnd}
                    : DefaultPair{&d.hairpinDecrescendoStart, &d.hairpinDecrescendoEnd};
    case MarkKind::kWord:
      return rising ? DefaultPair{&d.crescendoWordStart, &d.crescendoWordEnd}
                    : DefaultPair{&d.decrescendoWordStart, &d.decrescendoWordEnd};
    case MarkKind::kAccelerando:
      return rising ? DefaultPair{&d.accelerandoStart, &d.accelerandoEnd, true}
                    : DefaultPair{&d.descelerandoStart, &d.descelerandoEnd, true};
    case MarkKind::kRitenuto: return DefaultPair{&d.ritenutoStart, &d.ritenutoEnd, true};
    default: return {};
  }
}

// Calls fn(offset, record) with row 3 on every staff of the score.
template <typename Fn>
void ForEveryRecord(CScoreEngine& engine, Fn fn) {
  // Row 3 does the walking, so row 0 stays on the staff of the clicked mark. The number of pages,
  // systems or staves is known only once the level above has been entered, and a level that can't
  // be entered is skipped with what it holds.
  ScoreHeader* header = engine.Bind();
  CCursorGuard guard(&engine, 3, false);
  const int parts = ScoreGetPartCount(header);
  for (int part = 0; part < parts; ++part) {
    if (!CursorEnterPart(header, 3, part)) continue;
    const int pages = CursorGetPageCount(header, 3);
    for (int p = 0; p < pages; ++p) {
      if (!CursorEnterPage(header, 3, p)) continue;
      const int systems = CursorGetSystemCount(header, 3);
      for (int s = 0; s < systems; ++s) {
        if (!CursorEnterSystem(header, 3, s)) continue;
        const int staves = CursorGetStaffCount(header, 3);
        for (int t = 0; t < staves; ++t)
          if (CursorEnterStaff(header, 3, t))
            ForEachRecord(CursorStream(header, 3), 0, [&](int at, uint8_t* rec) {
              // The callback runs before the test for "send", so it sees that record too, once for
              // a staff. The notice walk after a change to the whole score relies on this.
              fn(at, rec);
              return !TagIs(rec, "send");
            });
      }
    }
  }
}

// Writes the dialog's values into one mark of row `row` (its continuation found there).
void WriteMark(CScoreEngine& engine, int row, int at, MarkKind kind, const MarkValuesRequest& r) {
  // The offset counts within the stream on which `row` stands, so row and offset must come from
  // the same staff.
  uint8_t* rec = engine.RecordAt(row, at);
  if (!rec) return;
  // Only the four span kinds below use this tag. The last alternative is just what remains for the
  // others.
  const char* tag = kind == MarkKind::kHairpin ? "dyna" : kind == MarkKind::kWord ? "cres"
                    : kind == MarkKind::kAccelerando ? "acct" : kind == MarkKind::kRitenuto ? "ritt" : "slur";
  switch (kind) {
    case MarkKind::kHairpin:
    case MarkKind::kWord:
    case MarkKind::kAccelerando:
    case MarkKind::kRitenuto: {
      CTaggedMarkCursor cursor(tag, &engine, row, at);
      const int end = cursor.FindContinuation();
      uint8_t* cont = end >= 0 ? engine.RecordAt(row, end) : nullptr;
      // Fetched again after the search, so that no pointer from before the cursor's work is
      // written through.
      rec = engine.RecordAt(row, at);
      // Without a continuation neither end is written, so a span never gets a new start value
      // alone.
      if (!cont) return;
      if (kind == MarkKind::kHairpin) {
        rec[span::kValue19] = static_cast<uint8_t>(r.value1);
        cont[span::kValue19] = static_cast<uint8_t>(r.value2);
      } else {
        Put16(rec, kWordStart, r.value1);
        Put16(cont, kWordEnd, r.value2);
      }
      break;
    }
    // The tempo is the low 16 bits of this field, and the write clears the upper half. Reading for
    // the dialog masks it the same way.
    case MarkKind::kTempo: PutLE32(rec, tempo::kBpm, static_cast<uint32_t>(r.value2 & 0xFFFF)); break;
    case MarkKind::kDynamic: rec[dynamic::kVelocity] = static_cast<uint8_t>(r.value2); break;
    // The second argument is 0 when "None" is ticked and 1 otherwise, so the percentage is passed
    // along in both cases.
    case MarkKind::kSlur: CTaggedMarkCursor("slur", &engine, row, at).SetSlurExtension(r.value2, r.none ? 0 : 1); break;
    default: break;
  }
}

// A tuplet's two numbers in the "Rhythmic Groups" dialog, written into the tuplet and all its
// continuations in one staff step; 1 when changed, 0 on Cancel.
int EditTupletValues(CScoreEngine& engine, int at) {
  // The caller has already found a record at this offset, hence no null test. The two numbers are
  // copied into the dialog, and the record isn't used after it closes.
  const uint8_t* rec = engine.RecordAt(0, at);
  CToolValueDialog dialog(148, rec[tuplet::kNumber], rec[tuplet::kNormal]);
  // Cancel leaves before the undo step is opened, so it adds nothing to undo.
  if (RunModal(dialog) != QDialog::Accepted) return 0;
  ScoreHeader* header = engine.Bind();
  engine.BeginUndoStep(kUndoStaff);
  CTaggedMarkCursor("tupl", &engine, 0, at).SetTupletValues(dialog.First(), dialog.Second());
  engine.EndUndoStep(1);
  NoticeStaffChanged(header, 0);
  engine.NotifyStaffChanged(0, true);
  return 1;
}

}  // namespace

MarkPlaybackDefaults& TheMarkPlaybackDefaults() { return theDefaults; }

void KeepMarkValueOrder(MarkValuesRequest* r, int moved) {
  if (!r) return;
  // Clamping comes before the order test, so a value dragged along is within the limits too. It
  // requires minimum <= maximum.
  r->value1 = std::clamp(r->value1, r->minimum, r->maximum);
  r->value2 = std::clamp(r->value2, r->minimum, r->maximum);
  // Equal values are accepted in both directions. With neither flag set, as for tempo words,
  // dynamics and slurs, only the clamping applies.
  const bool wrong = (r->rising && r->value1 > r->value2) || (r->falling && r->value1 < r->value2);
  if (!wrong) return;
  // The slider just moved wins. Rising with 90 and 70 becomes 90 and 90 if slider 1 moved, and 70
  // and 70 if slider 2 did.
  if (moved == 1)
    r->value2 = r->value1;
  else
    r->value1 = r->value2;
}

// Returns 0 when there was nothing to edit or the dialog was cancelled, 1 after changing one mark
// and 4 after changing the whole score. Marks with their own editor return that editor's result.
int CScoreEngine::EditObjectProperties(int x, int y) {
  ScoreHeader* header = Bind();
  if (!header || !CursorStream(header, 0)) return 0;
  CRecordCursor cursor(this, 0, 0);
  POINT p{};
  cursor.ToStaffCoords(&p, x, y);
  const int at = cursor.FindAtPoint(p.x, p.y, nullptr);
  uint8_t* rec = at >= 0 ? RecordAt(0, at) : nullptr;
  if (!rec) return 0;
  // These four kinds have editors of their own and must be caught first, because KindOf knows none
  // of them and would end the edit.
  if (TagIs(rec, "temk")) return EditMetronomeMark(32, RECT{x, y, x, y});
  if (TagIs(rec, "tril")) return EditTrillProperties(x, y);
  if (TagIs(rec, "vrte")) return EditStemProperties(x, y);
  if (TagIs(rec, "arpg")) return EditArpeggioProperties(x, y);
  const MarkKind kind = KindOf(rec);
  if (kind == MarkKind::kNone) return 0;
  if (kind == MarkKind::kTuplet) return EditTupletValues(*this, at);
  // Kept by value, since it is needed after the dialog both to choose the defaults pair and to
  // pick the matching marks.
  const bool rising = RisingOf(kind, rec);
  MarkValuesRequest r;
  int factory[2] = {0, 0};
  switch (kind) {
    case MarkKind::kHairpin:
    case MarkKind::kWord:
    case MarkKind::kAccelerando:
    case MarkKind::kRitenuto: {
      const char* tag = kind == MarkKind::kHairpin ? "dyna" : kind == MarkKind::kWord ? "cres"
                        : kind == MarkKind::kAccelerando ? "acct" : "ritt";
      const int end = CTaggedMarkCursor(tag, this, 0, at).FindContinuation();
      const uint8_t* cont = end >= 0 ? RecordAt(0, end) : nullptr;
      rec = RecordAt(0, at);
      if (!cont) return 0;
      r.label1 = "Start:";
      r.label2 = "Ending:";
      if (kind == MarkKind::kHairpin) {
        r.value1 = rec[span::kValue19], r.value2 = cont[span::kValue19];
        r.caption = "Hairpin Properties";
        r.applyText = "Apply this velocity range to all Hairpins?";
      } else {
        r.value1 = Get16(rec, kWordStart), r.value2 = Get16(cont, kWordEnd);
      }
      // Velocity limits, which stay for hairpins and words. The tempo kinds replace them with
      // percentages below.
      r.minimum = 10, r.maximum = 127;
      if (kind == MarkKind::kWord) {
        r.caption = rising ? "Crescendo Properties" : "Decrescendo Properties";
        r.applyText = rising ? "Apply this velocity range to all crescendos?" : "Apply this velocity range to all decrescendos?";
      }
      if (kind == MarkKind::kAccelerando || kind == MarkKind::kRitenuto) {
        r.label1 = "Start (in %):";
        r.label2 = "Ending (in %):";
        r.applyText = "Apply this tempo range to all tempo markings of this type? ";
        r.caption = kind == MarkKind::kRitenuto ? "Ritenuto Properties"
                    : rising                    ? "Accelerando Properties"
                                                : "Descelerando Properties";
        // 100 % is the common border: a rising accelerando runs from 100 to 400, the slowing kinds
        // from 35 to 100.
        r.minimum = kind == MarkKind::kAccelerando && rising ? 100 : 35;
        r.maximum = kind == MarkKind::kAccelerando && rising ? 400 : 100;
      }
      const bool up = kind == MarkKind::kRitenuto ? false : rising;
      const bool tempo = kind == MarkKind::kAccelerando || kind == MarkKind::kRitenuto;
      // A rising hairpin gets 50 to 105 and a falling one 105 to 50. A rising accelerando gets 100
      // to 150, a ritenuto 100 to 35. These equal the initial values in MarkPlaybackDefaults and
      // have to be changed together with them.
      factory[0] = tempo ? 100 : up ? 50 : 105;
      factory[1] = tempo ? (up ? 150 : 35) : up ? 105 : 50;
      r.rising = up, r.falling = !up;
      const DefaultPair pair = PairOf(kind, kind == MarkKind::kRitenuto ? false : rising);
      r.default1 = pair.Get(0), r.default2 = pair.Get(1);
      break;
    }
    case MarkKind::kTempo:
      // Kinds with a single value use slider 2 and leave value1 at 0. Their box for applying to
      // the whole score starts ticked.
      r.value2 = static_cast<int>(GetLE32(rec, tempo::kBpm) & 0xFFFF);
      r.hideSlider1 = true, r.applyToAll = true;
      r.minimum = 20, r.maximum = 400;
      r.caption = "Tempo Marking Properties";
      r.applyText = "Apply this tempo setting to all tempo markings of this type? ";
      r.label2 = "Tempo:";
      r.default2 = GetTempoMarkTempo(rec[tempo::kKind]);
      factory[1] = GetDefaultTempoMarkTempo(rec[tempo::kKind]);
      break;
    case MarkKind::kDynamic:
      r.value2 = rec[dynamic::kVelocity];
      r.hideSlider1 = true, r.applyToAll = true;
      r.minimum = 10, r.maximum = 127;
      r.caption = "Dynamic Marking Properties";
      r.applyText = "Apply this volume to all dynamic markings of this type?";
      r.label2 = "Volume";
      r.default2 = GetDynamicVelocity(rec[dynamic::kKind]);
      factory[1] = GetDefaultDynamicVelocity(rec[dynamic::kKind]);
      break;
    case MarkKind::kSlur:
      // One byte holds both settings: 0x99 shows as 25 % with "None" ticked.
      r.value2 = rec[span::kValue19] & 0x7F;
      r.none = rec[span::kValue19] & 0x80;
      r.hideSlider1 = true, r.applyToAll = true, r.showNone = true;
      r.minimum = 10, r.maximum = 50;
      r.caption = "Slur Properties";
      r.applyText = "Apply extended duration (legato) to all slurs?";
      r.label2 = "Extend duration:\n (in %)";
      r.default2 = theDefaults.slurExtension & 0x7F;
      r.defaultNone = theDefaults.slurExtension & 0x80;
      factory[1] = 25;
      break;
    default: return 0;
  }
  r.factory1 = factory[0], r.factory2 = factory[1];
  if (!RunMarkValuesDialog(&r)) return 0;
  // The defaults: the values shown when the future files box is ticked, the factory pair after
  // "Reset Defaults" (the dialog put it into the defaults).
  if (r.futureFiles) r.default1 = r.value1, r.default2 = r.value2;
  // The defaults are stored before an undo step is opened, so they lie outside it.
  if (r.futureFiles || r.defaultsChanged) {
    const uint8_t* now = RecordAt(0, at);
    switch (kind) {
      case MarkKind::kTempo: SetTempoMarkTempo(now[tempo::kKind], r.default2); break;
      case MarkKind::kDynamic: SetDynamicVelocity(now[dynamic::kKind], r.default2); break;
      case MarkKind::kSlur:
        // "None" comes from the tick box when the shown values become the defaults, and from the
        // reset state otherwise. 30 % with "None" is stored as 0x9E.
        theDefaults.slurExtension = static_cast<uint8_t>((std::abs(r.default2) & 0x7F) |
                                                         ((r.futureFiles ? r.none : r.defaultNone) ? 0x80 : 0));
        break;
      default: {
        const DefaultPair pair = PairOf(kind, kind == MarkKind::kRitenuto ? false : rising);
        pair.Set(0, r.default1);
        pair.Set(1, r.default2);
      }
    }
  }
  if (r.applyToAll) {
    const uint8_t* now = RecordAt(0, at);
    // Matters only for tempo words and dynamics, where the filter below compares it. It is copied
    // before the walk starts writing.
    const int subKind = now[16];
    BeginUndoStep(kUndoWholeScore);
    ForEveryRecord(*this, [&](int offset, uint8_t* other) {
      if (KindOf(other) != kind) return;
      // A rising mark passes its values only to rising ones, since the slider order and limits
      // were those of its direction. Ritenutos and slurs have no such split.
      if ((kind == MarkKind::kHairpin || kind == MarkKind::kWord || kind == MarkKind::kAccelerando) &&
          RisingOf(kind, other) != rising)
        return;
      if ((kind == MarkKind::kTempo || kind == MarkKind::kDynamic) && other[16] != subKind) return;
      WriteMark(*this, 3, offset, kind, r);
    });
    EndUndoStep(1);
    // A second walk, after the undo step is closed, gives one notice for each staff while row 3
    // stands on it.
    ForEveryRecord(*this, [&](int, uint8_t* last) {
      if (TagIs(last, "send")) NoticeStaffChanged(header, 3);
    });
    NotifyStaffChanged(0, true);
    return 4;
  }
  // One mark lies within the staff of row 0, so a staff step is enough here.
  BeginUndoStep(kUndoStaff);
  WriteMark(*this, 0, at, kind, r);
  EndUndoStep(1);
  NoticeStaffChanged(header, 0);
  NotifyStaffChanged(0, true);
  return 1;
}
