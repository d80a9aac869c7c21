// Scans of a staff, a system, a part or the whole score: stem durations, velocities, measure
// ranges of a selection, glissando checks, text styles and the signature unification test.
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/model/block_cursor.h"
#include "score/model/glissando.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/score_store.h"
#include "score/model/staff_stream.h"

namespace {

constexpr uint8_t kBlockSelected = 0x80;  // part, page, system and stream flags byte

// Calls fn() with `row` entered on every staff of every system of the row's current page.
template <typename Fn>
void ForEachPageStaff(ScoreHeader* header, int row, Fn fn) {
  // The row is left wherever the walk ends; callers hold a `CCursorGuard` to get their position
  // back.
  const int systems = CursorGetSystemCount(header, row);
  for (int s = 0; s < systems; ++s) {
    if (!CursorEnterSystem(header, row, s)) continue;
    const int staves = CursorGetStaffCount(header, row);
    for (int t = 0; t < staves; ++t)
      if (CursorEnterStaff(header, row, t)) fn(s, t);
  }
}

// Calls fn() with `row` entered on every staff of every page of the row's current part.
template <typename Fn>
void ForEachPartStaff(ScoreHeader* header, int row, Fn fn) {
  const int pages = CursorGetPageCount(header, row);
  for (int p = 0; p < pages; ++p)
    if (CursorEnterPage(header, row, p)) ForEachPageStaff(header, row, fn);
}

// The same over every part of the score.
template <typename Fn>
void ForEachScoreStaff(ScoreHeader* header, int row, Fn fn) {
  const int parts = ScoreGetPartCount(header);
  for (int part = 0; part < parts; ++part)
    if (CursorEnterPart(header, row, part)) ForEachPartStaff(header, row, fn);
}

// Visits the notes of row 0's current staff; fn(note) returns whether it changed the note.
template <typename Fn>
bool ChangeStaffNotes(ScoreHeader* header, int row, Fn fn) {
  // The flag is set inside the walk, not used to end it, so `fn` still sees the notes after the
  // first change.
  bool changed = false;
  ForEachRecord(CursorStream(header, row), 0, [&](int, uint8_t* rec) {
    if (TagIs(rec, "not~") && fn(rec)) changed = true;
    return true;
  });
  return changed;
}

}  // namespace

// The result is a fraction of a whole note and isn't reduced. A quarter with one dot in a 3:2
// tuplet goes from 1/4 to 3/8 to 6/24. Without a stream, or with an offset outside it, the given
// measure length comes back.
StemDuration CScoreEngine::GetStemDuration(int row, int stemOffset, int numerator, int denominator) {
  uint8_t* stream = CursorStream(Bind(), row);
  if (!stream || stemOffset < 0 || stemOffset > StreamSendOffset(stream)) return {numerator, denominator};
  const uint8_t* stem = StreamRecordAt(stream, stemOffset);
  const int byte16 = stem[stem::kDuration];
  StemDuration d{1, 4};
  // The low seven bits count the measures, at least one: a count of 2 in 3/4 gives 6/4.
  if (byte16 & stem::kMeasureRest) {
    d = {numerator * std::max(1, byte16 & 0x7F), denominator};
  } else {
    // A code outside 1..9 (a damaged file) is clamped as the tick durations are; 0 is a quarter.
    int code = byte16 & 0x0F;
    if (code == 0) code = 4;
    code = std::clamp(code, 1, 9);
    const bool rest = stem[stem::kFlags] < 16;
    // Code 2 is a whole note for a stem with notes, but a rest with that code fills the measure,
    // so in 3/4 it lasts 3/4. From code 2 on, each code halves the length: 4 gives 1/4 and 5 gives
    // 1/8.
    if (code == 1)
      d = {2, 1};
    else if (code == 2 && rest)
      d = {numerator, denominator};
    else
      d = {1, 1 << (code - 2)};
    // The cap keeps the denominator small: the shortest code gives 128, and eight dots bring it to
    // 32768.
    const int dots = std::min(stem[stem::kDots] & stem::kDotMask, 8);
    const int base = d.numerator;
    for (int i = 0; i < dots; ++i) {
      // Each dot doubles the fraction's terms and adds the base once more: from 1/4, one dot gives
      // 3/8 and two give 7/16.
      d.numerator = base + 2 * d.numerator;
      d.denominator *= 2;
    }
  }
  // The tuplets that follow the stem (past its beam records) scale the duration.
  ForEachRecord(stream, stemOffset, [&](int at, uint8_t* rec) {
    // Only tuplet records directly behind the stem and its beams count, since the first record of
    // another kind ends the walk. Several tuplets in a row multiply.
    if (at == stemOffset || TagIs(rec, "beam") || TagIs(rec, "bea~")) return true;
    int actual = 0, normal = 0;
    if (TagIs(rec, "tupl")) {
      actual = rec[tuplet::kNumber];
      normal = rec[tuplet::kNormal];
    } else if (TagIs(rec, "tup~")) {
      actual = rec[tuplet_cont::kNumber];
      normal = rec[tuplet_cont::kNormal];
    } else {
      return false;
    }
    // A zero on either side is passed over, as it would turn the fraction into 0 or its
    // denominator into 0.
    if (actual > 0 && normal > 0) {
      d.denominator *= actual;
      d.numerator *= normal;
    }
    return true;
  });
  return d;
}

bool CScoreEngine::ResetVelocities() {
  ScoreHeader* header = Bind();
  CCursorGuard guard(this, 0, true);
  bool any = false;
  ForEachScoreStaff(header, 0, [&](int, int) {
    const bool changed = ChangeStaffNotes(header, 0, [](uint8_t* n) {
      // A note counts as unchanged only when both bytes hold the default, so staves that need no
      // change raise no notice.
      if (n[note::kByte13] == note::kDefaultVelocity && n[note::kVelocity] == note::kDefaultVelocity) return false;
      n[note::kByte13] = n[note::kVelocity] = note::kDefaultVelocity;
      return true;
    });
    if (changed) NoticeStaffChanged(header, 0);
    any = any || changed;
  });
  return any;
}

// Works in two walks: the first finds the lowest and highest velocity of the whole score, the
// second pulls the notes toward the middle of the two. The middle has to be known before any note
// changes. The negated test also turns away a factor that is not a number.
bool CScoreEngine::CompressVelocities(double factor) {
  if (!(factor > 0.0 && factor < 1.0)) return false;
  ScoreHeader* header = Bind();
  CCursorGuard guard(this, 0, true);
  int lowest = 127, highest = 0;
  ForEachScoreStaff(header, 0, [&](int, int) {
    ChangeStaffNotes(header, 0, [&](uint8_t* n) {
      lowest = std::min<int>(lowest, n[note::kVelocity]);
      highest = std::max<int>(highest, n[note::kVelocity]);
      // Returning false marks the note as untouched; this walk only measures.
      return false;
    });
  });
  // Covers a score without notes too, where the limits keep their starting values 127 and 0.
  if (lowest >= highest) return false;
  const int middle = (lowest + highest) >> 1;
  bool any = false;
  ForEachScoreStaff(header, 0, [&](int, int) {
    const bool changed = ChangeStaffNotes(header, 0, [&](uint8_t* n) {
      const int v = n[note::kVelocity];
      // With limits 40 and 100 the middle is 70. At a factor of 0.5 a velocity of 100 moves by
      // trunc(-14.5) = -14 to 86, and one of 40 moves by trunc(15.5) = 15 to 55.
      const int moved = std::clamp(v + static_cast<int>(std::trunc(factor * (middle - v) + 0.5)), 0, 127);
      if (moved == v) return false;
      n[note::kVelocity] = static_cast<uint8_t>(moved);
      return true;
    });
    if (changed) NoticeStaffChanged(header, 0);
    any = any || changed;
  });
  return any;
}

// Covers the systems of the page `row` stands on. The result packs the last measure into the high
// 16 bits and the first into the low ones, so measures 3 to 5 give 0x50003; 0 means that nothing
// is selected.
int CScoreEngine::GetSelectedMeasureRange(int row) {
  ScoreHeader* header = Bind();
  CCursorGuard guard(this, row, true);
  int low = INT_MAX, high = INT_MIN, carried = 1;
  const int systems = CursorGetSystemCount(header, row);
  for (int s = 0; s < systems; ++s) {
    if (!CursorEnterSystem(header, row, s)) continue;
    const BlockCursor* cursor = CursorRow(header, row);
    const bool systemSelected = cursor->systemBlock && (cursor->systemBlock[0] & kBlockSelected);
    // The staves of a system run side by side, so each starts from the measure the previous system
    // ended with, not from where the staff above stopped.
    const int start = carried;
    const int staves = CursorGetStaffCount(header, row);
    for (int t = 0; t < staves; ++t) {
      if (!CursorEnterStaff(header, row, t)) continue;
      int m = start;
      ForEachRecord(CursorStream(header, row), 0, [&](int, uint8_t* rec) {
        if (TagIs(rec, "send")) return false;
        // The number is taken over before the selection test, so a selected barline counts for the
        // measure it opens.
        if (TagIs(rec, "barl")) m = std::abs(Get16(rec, barline::kMeasure));
        if (systemSelected || (rec[record::kFlags] & record::kSelected)) {
          low = std::min(low, m);
          high = std::max(high, m);
        }
        return true;
      });
      carried = m;
    }
    // In a selected system every record counts, its closing barline too, and that one carries the
    // number of the measure after it.
    if (systemSelected && high != INT_MIN) high -= 1;
  }
  return high < low ? 0 : (high << 16) | low;
}

// Reads the one staff `row` stands on without moving the row. Unlike in `GetSelectedMeasureRange`,
// a selected barline adds nothing here; only records between barlines do.
int CScoreEngine::GetStaffMeasureRange(int row) {
  int low = INT_MAX, high = INT_MIN, m = 1;
  ForEachRecord(CursorStream(Bind(), row), 0, [&](int, uint8_t* rec) {
    if (TagIs(rec, "send")) return false;
    if (TagIs(rec, "barl")) {
      m = std::abs(Get16(rec, barline::kMeasure));
    } else if (rec[record::kFlags] & record::kSelected) {
      low = std::min(low, m);
      high = std::max(high, m);
    }
    return true;
  });
  return high < low ? 0 : (high << 16) | low;
}

// The scope says how far the walk reaches from row 0's position: 32 the score, 64 its part, 128
// its page and 256 its system. Other values do nothing.
void CScoreEngine::CheckGlissandos(int scope) {
  ScoreHeader* header = Bind();
  CCursorGuard guard(this, 0, true);
  const auto check = [&](int, int) { CheckStaffGlissandos(0); };
  switch (scope) {
    case 32: ForEachScoreStaff(header, 0, check); break;
    case 64: ForEachPartStaff(header, 0, check); break;
    case 128: ForEachPageStaff(header, 0, check); break;
    case 256: {
      const int staves = CursorGetStaffCount(header, 0);
      for (int t = 0; t < staves; ++t)
        if (CursorEnterStaff(header, 0, t)) check(0, t);
      break;
    }
    default: break;
  }
}

// First looks for a second time signature over the top staves, then for keys that differ from one
// system to the next. Both walks stop looking at records once the answer is true.
bool CScoreEngine::NeedsSignatureUnification() {
  ScoreHeader* header = Bind();
  CCursorGuard guard(this, 3, false);
  // One count of time signatures and barlines over the first staff of every system.
  int times = 0, barlines = 0;
  bool needed = false;
  const int parts = ScoreGetPartCount(header);
  for (int part = 0; part < parts && !needed; ++part) {
    if (!CursorEnterPart(header, 3, part)) continue;
    const int pages = CursorGetPageCount(header, 3);
    for (int p = 0; p < pages && !needed; ++p) {
      if (!CursorEnterPage(header, 3, p)) continue;
      const int systems = CursorGetSystemCount(header, 3);
      for (int s = 0; s < systems && !needed; ++s) {
        if (!CursorEnterSystem(header, 3, s) || !CursorEnterStaff(header, 3, 0)) continue;
        ForEachRecord(CursorStream(header, 3), 0, [&](int, uint8_t* rec) {
          if (TagIs(rec, "tmsg") && ++times >= 2) needed = true;
          // A time signature is expected before the second barline. If none came by then, the
          // missing one is counted as present, so that the next one found already makes two.
          if (TagIs(rec, "barl") && ++barlines == 2 && times == 0) times = 1;
          return !needed;
        });
      }
    }
  }
  // Per part, each staff identifier keeps its key from the first system on.
  struct StoredKey {
    // The key the staff is expected to show, with kind and count 0 while none is known.
    int kind = 0, count = 0;
    bool firstSystem = true;
  };
  for (int part = 0; part < parts && !needed; ++part) {
    if (!CursorEnterPart(header, 3, part)) continue;
    std::map<int, StoredKey> keys;
    ForEachPartStaff(header, 3, [&](int, int t) {
      // The walk over the staves can't be broken off, so the remaining calls return at once.
      if (needed) return;
      // Entries go by staff identifier rather than index, so a staff is compared with itself even
      // where it has another place in the system.
      StoredKey& key = keys[GetStaffId(3, t)];
      int bars = 0;
      bool anyKey = false;
      ForEachRecord(CursorStream(header, 3), 0, [&](int, uint8_t* rec) {
        if (TagIs(rec, "barl")) ++bars;
        if (!TagIs(rec, "kysg")) return true;
        anyKey = true;
        const int kind = rec[key_sig::kType], count = rec[key_sig::kCount];
        // Past the second barline a key is a change within the music and becomes the expected one.
        // Before that it must repeat the stored key: 2 sharps stored and 3 at the head of the next
        // system give true. Only the first system may fill an empty entry.
        if (bars >= 2) {
          key.kind = kind;
          key.count = count;
        } else if (key.firstSystem && key.kind == 0 && key.count == 0) {
          key.kind = kind;
          key.count = count;
        } else if (key.kind != kind || key.count != count) {
          needed = true;
        }
        return !needed;
      });
      // A staff that should carry a key but shows none in this system differs as well.
      if (!anyKey && key.count != 0) needed = true;
      key.firstSystem = false;
    });
  }
  return needed;
}

// Texts refer to styles by index, so closing the gap in the list means renumbering them. With
// style 5 removed, its texts fall back to style 0 and those of style 7 move to 6. Built-in styles
// and indices past the end are refused with 0.
int CScoreEngine::RemoveTextStyle(int style) {
  CTextStyleList& styles = TextStyles();
  const int count = styles.GetSize();
  if (style < text_style::kBuiltInCount || style >= count) return 0;
  ScoreHeader* header = Bind();
  {
    CCursorGuard guard(this, 3, false);
    ForEachScoreStaff(header, 3, [&](int, int) {
      ForEachRecord(CursorStream(header, 3), 0, [&](int at, uint8_t* rec) {
        if (!TagIs(rec, "text")) return true;
        CTextCursor text(this, 3, at);
        const int own = text.GetStyleIndex(false);
        if (own == style)
          text.SetStyleIndex(0);
        else if (own > style)
          text.SetStyleIndex(own - 1);
        return true;
      });
    });
  }
  for (int i = style; i + 1 < count; ++i) styles[i] = styles[i + 1];
  styles.SetSize(count - 1);
  return 1;
}

// A text counts as selected when it or any block around it is: the part, page, system and staff
// flags are passed down level by level. With `testOnly` nothing is changed and the first hit ends
// the search.
bool CScoreEngine::ApplyTextStyleToSelection(int style, bool testOnly) {
  ScoreHeader* header = Bind();
  CCursorGuard guard(this, 3, false);
  int count = 0;
  const int parts = ScoreGetPartCount(header);
  for (int part = 0; part < parts; ++part) {
    if (!CursorEnterPart(header, 3, part)) continue;
    // The pointer is to the row's own cursor, so the page and system blocks read through it below
    // are those entered last.
    const BlockCursor* c = CursorRow(header, 3);
    const bool partSelected = c->partBlock && (c->partBlock[0] & kBlockSelected);
    const int pages = CursorGetPageCount(header, 3);
    for (int p = 0; p < pages; ++p) {
      if (!CursorEnterPage(header, 3, p)) continue;
      const bool pageSelected = partSelected || (c->pageBlock && (c->pageBlock[0] & kBlockSelected));
      const int systems = CursorGetSystemCount(header, 3);
      for (int s = 0; s < systems; ++s) {
        if (!CursorEnterSystem(header, 3, s)) continue;
        const bool systemSelected = pageSelected || (c->systemBlock && (c->systemBlock[0] & kBlockSelected));
        const int staves = CursorGetStaffCount(header, 3);
        for (int t = 0; t < staves; ++t) {
          if (!CursorEnterStaff(header, 3, t)) continue;
          uint8_t* stream = CursorStream(header, 3);
          const bool staffSelected = systemSelected || (stream && (stream[stream::kFlags] & kBlockSelected));
          bool done = false;
          ForEachRecord(stream, 0, [&](int at, uint8_t* rec) {
            if (!TagIs(rec, "text") || !(staffSelected || (rec[record::kFlags] & record::kSelected))) return true;
            ++count;
            if (testOnly) {
              // Returning false ends only the walk of this stream; the flag carries the stop out
              // through the staff loops.
              done = true;
              return false;
            }
            CTextCursor(this, 3, at).SetStyleIndex(style);
            return true;
          });
          if (done) return true;
        }
      }
    }
  }
  return count > 0;
}

// The column's extent only ever grows: an edge already further out than that of `rect` stays.
// Returns 0 for a null pointer or a record that isn't a column.
int UnionIntoChordRect(uint8_t* column, const RECT& rect) {
  if (!column || !IsColumnRecordTag(column)) return 0;
  ShortRect* e = record::Extent(column);
  e->Assign(std::min<int>(e->left, rect.left), std::min<int>(e->top, rect.top), std::max<int>(e->right, rect.right),
            std::max<int>(e->bottom, rect.bottom));
  return 1;
}

// Reports whether the staff at `address` has stems that count by themselves, and which staves its
// glissandos link to. A stem that opens its voice with a `kMarkBelow` that doesn't survive its
// check doesn't count. `previous` and `next` hold 0xFFFFFFFF unless a link is found.
int CScoreEngine::CheckStaffLinks(int row, uint32_t address, uint32_t* previous, uint32_t* next) {
  if (previous) *previous = 0xFFFFFFFFu;
  if (next) *next = 0xFFFFFFFFu;
  ScoreHeader* header = Bind();
  CCursorGuard guard(this, row, true);
  if (!SeekAddress(address, row)) return 0;
  struct Voice {
    int first = -1, last = -1;
    bool firstUncounted = false;
  };
  Voice voices[4];
  bool counts = false;
  // Looks the record up afresh each time, because the check made in `survives` may have altered
  // the mark.
  const auto mark = [&](int offset) {
    const uint8_t* s = RecordAt(row, offset);
    return s ? s[stem::kGlissando] & stem::kMarkBits : 0;
  };
  const auto survives = [&](int offset, int wanted) {
    StemCheckGlissando(this, row, offset);
    return mark(offset) == wanted;
  };
  // The offsets are collected first, so the glissando checks run after the walk over the stream
  // has ended.
  std::vector<int> stems;
  ForEachRecord(CursorStream(header, row), 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "stem")) stems.push_back(at);
    return !TagIs(rec, "send");
  });
  for (int at : stems) {
    const uint8_t* s = RecordAt(row, at);
    if (!s) continue;
    const int v = s[stem::kVoice] & 0x3F;
    // There are four voice slots; a stem with a higher voice number is passed over.
    if (v > 3) continue;
    Voice& voice = voices[v];
    if (voice.first < 0) {
      voice.first = at;
      if (mark(at) == stem::kMarkBelow) {
        if (survives(at, stem::kMarkBelow)) {
          if (previous) FindStaffInPreviousSystem(address, previous, true, -1);
          counts = true;
        } else {
          voice.firstUncounted = true;
        }
      } else {
        counts = true;
      }
    } else {
      // A second stem in a voice is enough for the staff to count, whatever became of the first.
      counts = true;
    }
    voice.last = at;
  }
  for (Voice& voice : voices) {
    if (voice.last < 0 || mark(voice.last) != stem::kMarkAbove) continue;
    if (!survives(voice.last, stem::kMarkAbove)) continue;
    // A lone stem whose opening mark was dropped counts after all when its mark to the next staff
    // holds.
    if (voice.firstUncounted && voice.last == voice.first) counts = true;
    if (next) FindStaffInNextSystem(address, next, true, -1);
    break;
  }
  return counts ? 1 : 0;
}

// Goes through row 0's part and returns the number of columns handled. A selected system ends the
// work with 0x7FFFFFFF; columns of earlier staves have had their stems selected by then.
int CScoreEngine::SelectChordsOfSelectedStems() {
  ScoreHeader* header = Bind();
  CCursorGuard guard(this, 0, true);
  int columns = 0;
  bool wholeSystem = false;
  ForEachPartStaff(header, 0, [&](int, int) {
    if (wholeSystem) return;
    const BlockCursor* c = CursorRow(header, 0);
    if (c->systemBlock && (c->systemBlock[0] & kBlockSelected)) {
      wholeSystem = true;
      return;
    }
    std::vector<int> chosen;
    int column = -1;
    ForEachRecord(CursorStream(header, 0), 0, [&](int at, uint8_t* rec) {
      if (IsColumnRecordTag(rec)) column = at;
      // The stems of a column follow it in the stream, so comparing with the last entry is enough
      // to list each column once.
      if (TagIs(rec, "stem") && (rec[record::kFlags] & record::kSelected) && column >= 0 &&
          (chosen.empty() || chosen.back() != column))
        chosen.push_back(column);
      return !TagIs(rec, "send");
    });
    for (int at : chosen) CChordCursor(this, 0, at).SelectStems();
    columns += static_cast<int>(chosen.size());
  });
  return wholeSystem ? 0x7FFFFFFF : columns;
}

// 0 can stand for "no note" because a note found here lies behind its column and so never has
// offset 0. The outputs are written only when a note is found, and `stemOut` gets the last stem
// before it.
int CScoreEngine::GetColumnFirstNote(int row, int columnOffset, int* stemOut, int* noteOut) {
  const uint8_t* column = RecordAt(row, columnOffset);
  if (!column || !IsColumnRecordTag(column)) return 0;
  int stem = 0, found = 0;
  ForEachRecord(CursorStream(Bind(), row), columnOffset, [&](int at, uint8_t* rec) {
    if (at == columnOffset) return true;
    if (IsColumnRecordTag(rec) || TagIs(rec, "send")) return false;
    if (TagIs(rec, "stem")) stem = at;
    if (TagIs(rec, "not~")) found = at;
    return found == 0;
  });
  if (found && stemOut) *stemOut = stem;
  if (found && noteOut) *noteOut = found;
  return found;
}

// Extents are relative to their staff, so row 0's staff origin is added to reach page coordinates.
int CScoreEngine::GetRecordPageRect(int offset, RECT* out) {
  const uint8_t* rec = RecordAt(0, offset);
  if (!rec || !out) return 0;
  const ShortRect* e = record::Extent(rec);
  const POINT o = GetStaffOrigin(0);
  *out = RECT{e->left + o.x, e->top + o.y, e->right + o.x, e->bottom + o.y};
  return 1;
}
