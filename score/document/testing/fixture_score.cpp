/*
 * Builds small scores in memory for tests by writing records straight into the staff streams, at
 * positions worked out here. A builder resets the identifier counter, sets up page, part and
 * systems, puts cursor row 0 on a staff and lets a StaffWriter append that staff's records from
 * left to right. Writers act on whatever staff row 0 stands on, so a staff is finished before the
 * cursor moves on. A failure inside a writer is remembered in one flag for the builder to test.
 * One builder then has the engine lay its score out again.
 */
#include "score/document/testing/fixture_score.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "score/document/emf_score.h"
#include "score/engine/engine_services.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_setup_tables.h"
#include "score/model/barlines.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/engine/tie_shape.h"
#include "score/model/chord_edit_services.h"
#include "score/model/text_area.h"
#include "score/model/block_cursor.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/record_kinds.h"
#include "score/model/score.h"
#include "score/model/span_cursors.h"
#include "score/model/staff_definitions.h"
#include "score/model/staff_stream.h"

namespace {

constexpr int kHeight = 80;  // staff height: line spacing 20, one step 10
constexpr int kStemLength = 70;
constexpr int kStaffLeft = 250, kStaffRight = 2330;
// Records use staff coordinates, with x counted from the staff's left edge, so a barline at kWidth
// - 4, four units wide, ends flush with the right edge at 2080.
constexpr int kWidth = kStaffRight - kStaffLeft;
constexpr int kTreble = 1, kBass = 2;  // clef types
constexpr int kUp = 1, kDown = -1;

// Steps count upwards while y counts downwards from the top line. Step 136 is the top line at y 0,
// 132 the middle line at 40 and 128 the bottom line at 80; a step above the staff, such as 138,
// gives -20.
int StepY(int step) { return (136 - step) * kHeight / 8; }
SIZE Head() { return GetScaledGlyphSize(13, kHeight); }

// A group a stem belongs to: its identifier, size and the stem's index in it.
struct Member {
  int id = 0;
  // Zero means the stem belongs to no group; the writer tests the count and not the identifier.
  int count = 0;
  int index = 0;
};

struct Chord {
  int x = 0;  // left of the note heads
  std::vector<int> steps;
  int code = 4;  // duration code
  int direction = kUp;
  bool flag = false;
  Member beam;
  Member triplet;
  int beamY = 0;       // beamed: the stem's beam-side end
  int beamCounts = 0;  // beam lines leaving the stem to the left (high nibble) and right
  int tieOut = 0;      // tie identifier starting at the first note
  int tieIn = 0;       // tie identifier ending at the first note
  POINT tieFrom{}, tieTo{};
  std::string lyric;  // verse line: link code byte and syllable
  int stemLength = kStemLength;

  Chord& Flag() {
    flag = true;
    return *this;
  }
  Chord& Beamed(Member m, int y, int counts) {
    beam = m;
    beamY = y;
    beamCounts = counts;
    return *this;
  }
  Chord& Triplet(Member m) {
    triplet = m;
    return *this;
  }
  // The link code becomes the style byte of the verse line. The string is therefore not empty even
  // for an empty syllable, so a note under a running extender still gets its line.
  Chord& Lyric(int linkCode, const char* syllable) {
    lyric = std::string(1, static_cast<char>(linkCode)) + syllable;
    return *this;
  }
};

Chord Notes(int x, std::vector<int> steps, int code, int direction) {
  Chord c;
  c.x = x;
  c.steps = std::move(steps);
  c.code = code;
  c.direction = direction;
  return c;
}

// Appends records to the staff that cursor row 0 stands on, before its "send".
class StaffWriter {
 public:
  explicit StaffWriter(ScoreHeader* header) : h_(header) {}

  // Looks the record up in the cursor's current stream on each call. Keep offsets across appends
  // and fetch the pointer again afterwards, because growing the stream may change where the bytes
  // lie.
  uint8_t* Rec(int offset) { return StreamRecordAt(CursorStream(h_, 0), offset); }

  int Append(int kind, RECT extent) {
    const int offset = AppendBare(kind);
    if (offset >= 0) {
      uint8_t* rec = Rec(offset);
      Put16(rec, record::kExtent, extent.left);
      Put16(rec, record::kExtent + 2, extent.top);
      Put16(rec, record::kExtent + 4, extent.right);
      Put16(rec, record::kExtent + 6, extent.bottom);
    }
    return offset;
  }
  // The cursor goes back to the staff's start and is walked to the "send" record, so the new
  // record is inserted in front of it and takes over its old offset. That offset is returned and
  // stays right as long as nothing is inserted earlier in the stream.
  int AppendBare(int kind) {
    const int send = StreamSendOffset(CursorStream(h_, 0));
    CursorRewindStaff(h_, 0);
    if (CursorSeekRecord(h_, 0, send) != send) return Fail();
    if (!CursorInsertRecord(h_, 0, RecordKindTable[kind].length, kind)) return Fail();
    return send;
  }

  void Clef(int type) {
    const int symbol = type == kTreble ? 24 : 25;
    const int top = type == kTreble ? -24 : 0;
    const SIZE g = GetScaledGlyphSize(symbol, kHeight);
    const int at = Append(kKindClef, {10, top, 10 + g.cx, top + g.cy});
    if (at >= 0) Rec(at)[16] = static_cast<uint8_t>(type);
  }
  void Key(int clef, int sharps) {
    const int at = Append(kKindKysg, {80, -20, 80 + 25 * sharps, 60});
    if (at < 0) return;
    Rec(at)[20] = 16;
    Rec(at)[21] = static_cast<uint8_t>(sharps);
    Rec(at)[22] = static_cast<uint8_t>(clef);
  }
  void Time(int beats, int unit) {
    const int at = Append(kKindTmsg, {130, 0, 165, kHeight});
    if (at < 0) return;
    Rec(at)[18] = static_cast<uint8_t>(beats);
    Rec(at)[19] = static_cast<uint8_t>(unit);
  }
  // A barline joined to the staff below (down) or above (up); ending as the record stores it.
  void Barline(int x, int measure, int type, bool joinDown, int ending = 0) {
    // A joined line runs down towards the next staff: with a gap of 260 it spans 0 to 240. An
    // unjoined one starts 20 below the top line and ends at the bottom line, 80.
    const int at = Append(kKindBarl, {x, joinDown ? 0 : 20, x + 4, joinDown ? staffGap_ - 20 : kHeight});
    if (at < 0) return;
    uint8_t* b = Rec(at);
    Put16(b, 18, x);
    Put16(b, 20, measure);
    b[22] = static_cast<uint8_t>(type);
    b[24] = static_cast<uint8_t>(ending);
  }
  void Rest(int x, int code, int top) {
    // A rest is a column with one stem and no note records after it. Code 2 gives symbol 44, 5
    // gives 47, and codes outside 2 to 5 fall to 48.
    const int symbol = code == 2 ? 44 : code == 3 ? 45 : code == 4 ? 46 : code == 5 ? 47 : 48;
    const SIZE g = GetScaledGlyphSize(symbol, kHeight);
    const RECT box{x, top, x + g.cx, top + g.cy};
    const int column = Append(kKindVrte, {box.left, box.top, box.right + 2, box.bottom});
    if (column < 0) return;
    Rec(column)[16] = 1;
    const int stem = Append(kKindStem, box);
    if (stem >= 0) Rec(stem)[16] = static_cast<uint8_t>(code);
  }
  // A one-stem chord group; returns the stem's offset.
  int Add(const Chord& c) {
    const RECT r = StemRect(c);
    const int column = Append(kKindVrte, {c.x, r.top, c.x + Head().cx + 2, r.bottom});
    if (column < 0) return -1;
    // The column record comes first and holds the number of stems that follow; SelectColumn uses
    // that count to find where the column stops.
    Rec(column)[16] = 1;
    if (!c.lyric.empty()) Put16(Rec(column), 22, Lyric(c.lyric));
    return AddStem(c, 1);
  }
  // A column of two voices, the upper one's stem first; returns the upper stem's offset.
  int AddVoices(const Chord& upper, const Chord& lower) {
    // One column box covers both voices, from the higher top to the lower bottom. An up stem on
    // 134 and a down stem on 129 give 20 - 70 = -50 to 70 + 70 = 140.
    const RECT a = StemRect(upper), b = StemRect(lower);
    const int column = Append(kKindVrte, {upper.x, std::min(a.top, b.top), upper.x + Head().cx + 2,
                                          std::max(a.bottom, b.bottom)});
    if (column < 0) return -1;
    Rec(column)[16] = 2;
    const int stem = AddStem(upper, 1);
    return stem >= 0 && AddStem(lower, 2) >= 0 ? stem : -1;
  }
  // The stem record of a chord of the voice with its group records and notes.
  int AddStem(const Chord& c, int voice) {
    // Record order matters: the stem, then its beam and triplet records, then the notes, with a
    // tie record after the note it belongs to. FinishCaseStem finds a stem's notes by walking
    // forward from the stem until the next stem, column or barline.
    const SIZE head = Head();
    const bool up = c.direction == kUp;
    const RECT r = StemRect(c);
    const int top = r.top, bottom = r.bottom;
    const int stem = Append(kKindStem, {c.x, top, c.x + head.cx, bottom});
    if (stem < 0) return -1;
    uint8_t* s = Rec(stem);
    s[16] = static_cast<uint8_t>(c.code);
    // The high nibble is the number of notes, so at most 15 fit; 0x08 is up, 0x04 down, 0x02
    // beamed, 0x01 flagged. A flagged single note with its stem up is 0x19, a beamed pair with its
    // stem down 0x26.
    s[18] = static_cast<uint8_t>((c.steps.size() << 4) | (up ? 0x08 : 0x04) | (c.beam.count ? 0x02 : 0) |
                                 (c.flag ? 0x01 : 0));
    s[19] = static_cast<uint8_t>(voice);
    s[20] = static_cast<uint8_t>(c.beamCounts);
    if (c.beam.count) BeamMember(c, top, bottom);
    if (c.triplet.count) TripletMember(c);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const int note = AppendBare(kKindNote);
      if (note < 0) return -1;
      uint8_t* n = Rec(note);
      n[9] = static_cast<uint8_t>(c.steps[i]);
      n[10] = static_cast<uint8_t>(up ? upHeadSide_ : 0x80);
      n[13] = n[14] = 85;
      if (i == 0 && c.tieOut) {
        n[11] = 0x80;
        Tie(kKindTieb, c.tieOut, c.tieFrom, c.tieTo);
      }
      if (i == 0 && c.tieIn) {
        // The note is fetched again because a tie start may just have been appended after it, and
        // the bit is added without clearing the start bit.
        Rec(note)[11] |= 0x08;
        Tie(kKindTieEnd, c.tieIn, c.tieFrom, c.tieTo);
      }
    }
    return stem;
  }
  // The stem's extent as a chord asks for it: from its heads to a stem length, or to the beam.
  static RECT StemRect(const Chord& c) {
    // The steps must not be empty, since the lowest and highest are read from the list. An up stem
    // on 130 has its top at 60 - 70 = -10 and its bottom half a head below 60; a down stem on 132
    // ends at 40 + 70 = 110.
    const SIZE head = Head();
    const auto [low, high] = std::minmax_element(c.steps.begin(), c.steps.end());
    const bool up = c.direction == kUp;
    int top = up ? StepY(*high) - c.stemLength : StepY(*high) - head.cy / 2;
    int bottom = up ? StepY(*low) + head.cy / 2 : StepY(*low) + c.stemLength;
    if (c.beam.count) (up ? top : bottom) = c.beamY;
    return RECT{c.x, top, c.x + head.cx, bottom};
  }
  // A key signature at x; a change from another key names the previous one.
  int KeyAt(int x, int clef, int type, int count, int previousType = 0, int naturals = 0) {
    const int at = Append(kKindKysg, {x, -20, x + 25 * std::max(count, 1), 60});
    if (at < 0) return -1;
    uint8_t* k = Rec(at);
    Put16(k, 16, x);
    k[18] = static_cast<uint8_t>(previousType);
    k[19] = static_cast<uint8_t>(naturals);
    k[20] = static_cast<uint8_t>(type);
    k[21] = static_cast<uint8_t>(count);
    k[22] = static_cast<uint8_t>(clef);
    return at;
  }
  // A curve pair ("slur" and its "slu-" end) through four points.
  void Slur(int id, std::initializer_list<POINT> points) {
    // Four points are read, so the list must hold four. They are stored as x and y words from byte
    // 22 to byte 37.
    const POINT* p = points.begin();
    const RECT box = Bounds(points);
    const int at = Append(kKindSlur, box);
    if (at < 0) return;
    Put16(Rec(at), 16, id);
    for (int i = 0; i < 4; ++i) {
      Put16(Rec(at), 22 + 4 * i, p[i].x);
      Put16(Rec(at), 24 + 4 * i, p[i].y);
    }
    // SlurEnd writes the end record later, after the chord the slur ends on, with the same
    // identifier and box. One pair is remembered, so a slur must be ended before the next begins.
    pendingSlurEnd_ = {id, box};
  }
  void SlurEnd() {
    const int at = Append(kKindSlurEnd, pendingSlurEnd_.second);
    if (at >= 0) Put16(Rec(at), 16, pendingSlurEnd_.first);
  }
  void Dynamic(int x, int y, int kind, int velocity) {
    const int at = Append(kKindDyns, {x, y, x + 40, y + 40});
    if (at < 0) return;
    Rec(at)[16] = static_cast<uint8_t>(kind);
    Rec(at)[17] = static_cast<uint8_t>(velocity);
  }
  // A crescendo (opening right) or diminuendo hairpin and its end record.
  void Hairpin(int id, RECT box, bool crescendo) {
    const int at = Append(kKindDyna, box);
    if (at < 0) return;
    Put16(Rec(at), 16, id);
    Rec(at)[18] = crescendo ? 1 : 0;
    const int end = Append(kKindDynaEnd, {box.right, box.top, box.right + 4, box.bottom});
    if (end >= 0) Put16(Rec(end), 16, id);
  }

  void SetStaffGap(int gap) { staffGap_ = gap; }
  // The side bits of the notes of up stems (0x40: heads left of the stem line).
  void SetUpHeadSide(int bits) { upHeadSide_ = bits; }
  bool ok() const { return ok_; }

 private:
  // The flag is not cleared again, so one test of ok() after a staff catches a failure anywhere in
  // it.
  int Fail() {
    ok_ = false;
    return -1;
  }
  static RECT Bounds(std::initializer_list<POINT> points) {
    // Starts inside out, so the first point replaces all four sides.
    RECT r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const POINT& p : points)
      r = {std::min<int>(r.left, p.x), std::min<int>(r.top, p.y), std::max<int>(r.right, p.x),
           std::max<int>(r.bottom, p.y)};
    return r;
  }
  // A "bea~" or "tup~" of a group's further stem.
  uint8_t* Continuation(int kind, const Member& m) {
    const int at = AppendBare(kind);
    if (at < 0) return nullptr;
    uint8_t* r = Rec(at);
    Put16(r, 8, m.id);
    r[10] = static_cast<uint8_t>(m.count);
    r[11] = static_cast<uint8_t>(m.index);
    return r;
  }
  // The beam record follows its first stem; the others carry a continuation.
  void BeamMember(const Chord& c, int top, int bottom) {
    if (c.beam.index == 0) {
      // The beam starts with zero width at the first stem, since its right end is not known until
      // the last stem arrives.
      const int at = Append(kKindBeam, {c.x, std::min(top, c.beamY), c.x, std::max(bottom, c.beamY)});
      if (at < 0) return;
      uint8_t* b = Rec(at);
      Put16(b, 16, c.beam.id);
      b[18] = static_cast<uint8_t>(c.beam.count);
      b[19] = static_cast<uint8_t>(std::max(c.code - 3, 2));  // the level: beam lines + 1
      // Eighths, code 5, give 2, sixteenths 3 and code 8 gives 5; codes below 5 are held at 2.
      beams_[c.beam.id] = {at, c.beamY};
      return;
    }
    const auto open = beams_.find(c.beam.id);
    // The continuation is appended before the other tests can return, so the order inside this
    // condition matters. What follows runs for the last stem and needs the group's first stem to
    // have been added to this same writer.
    if (!Continuation(kKindBeamCont, c.beam) || c.beam.index + 1 < c.beam.count || open == beams_.end()) return;
    // The last stem closes the beam's extent and stores the line's two ends.
    const int beamStart_ = open->second.first, beamFirstY_ = open->second.second;
    // Middle stems do not widen the box: left comes from the first stem, right from the last, and
    // top and bottom from those two and their beam ends.
    uint8_t* first = Rec(beamStart_);
    Put16(first, record::kExtent + 4, c.x + Head().cx);
    Put16(first, record::kExtent + 2, std::min<int>(Get16(first, record::kTop), std::min(top, c.beamY)));
    Put16(first, record::kExtent + 6, std::max<int>(Get16(first, record::kBottom), std::max(bottom, c.beamY)));
    Put16(first, 20, beamFirstY_);
    Put16(first, 22, c.beamY);
  }
  void TripletMember(const Chord& c) {
    if (c.triplet.index == 0) {
      const int at = Append(kKindTupl, {c.x, c.beamY - 45, c.x, c.beamY - 25});
      if (at < 0) return;
      uint8_t* t = Rec(at);
      Put16(t, 16, c.triplet.id);
      t[18] = static_cast<uint8_t>(c.triplet.count);
      t[24] = 3;
      t[25] = 2;
      t[29] = 0x80;  // above the notes
      // One start is remembered, so the three stems of a triplet must be added before another
      // triplet begins on this writer.
      tripletStart_ = at;
      return;
    }
    uint8_t* t = Continuation(kKindTupCont, c.triplet);
    if (!t) return;
    t[12] = 3;
    t[13] = 2;
    // The last stem widens the box to its own right edge and raises the top if its beam end is
    // higher. In the fixture the beam ends -10 and -38 move the top from -55 to -83.
    if (c.triplet.index + 1 == c.triplet.count && tripletStart_ >= 0) {
      uint8_t* first = Rec(tripletStart_);
      Put16(first, record::kExtent + 4, c.x + Head().cx);
      Put16(first, record::kExtent + 2, std::min<int>(Get16(first, record::kTop), c.beamY - 45));
    }
  }
  void Tie(int kind, int id, POINT from, POINT to) {
    // The two inner points lie a quarter of the span in from the ends and 18 higher. A tie from
    // (100, 20) to (200, 20) gets (125, 2) and (175, 2).
    const POINT mid1{from.x + (to.x - from.x) / 4, from.y - 18}, mid2{to.x - (to.x - from.x) / 4, to.y - 18};
    const int at = Append(kind, Bounds({from, mid1, mid2, to}));
    if (at < 0) return;
    uint8_t* t = Rec(at);
    Put16(t, 16, id);
    const POINT p[4] = {from, mid1, mid2, to};
    for (int i = 0; i < 4; ++i) {
      Put16(t, 22 + 4 * i, p[i].x);
      Put16(t, 24 + 4 * i, p[i].y);
    }
  }
  // Adds a verse line to the text area (growing the stream when needed); its key.
  int Lyric(const std::string& line) {
    const std::string text = "\x04" + line;
    // The stream is grown until the text fits with 64 bytes to spare, before anything is added; a
    // stream that cannot grow fails the writer.
    while (GetU16(CursorStream(h_, 0), stream::kFree) < text.size() + 64)
      if (!StreamGrow(h_, 0)) return Fail();
    const int key = TextAreaAdd(CursorStream(h_, 0), text.c_str(), static_cast<int>(text.size()), 1);
    return key ? key : Fail();
  }

  ScoreHeader* h_;
  bool ok_ = true;
  int staffGap_ = 260;
  int upHeadSide_ = 0;
  std::map<int, std::pair<int, int>> beams_;  // open beams: identifier to record offset and first y
  int tripletStart_ = -1;
  std::pair<int, RECT> pendingSlurEnd_{0, {}};
};

constexpr int kHyphen = 12, kPlain = 13, kOneDash = 14, kExtender = 15;

// Score-level set-up: one staff kind, an A4 page at 300 dpi, one piano part with two staves.
bool SetUpScore(CEMFScore& score, const char* title, const char* composer, int tempo) {
  // Staff kinds, page and instrument are written before the part is inserted, and the part's staff
  // table before the page. Row 0 must stand on the new part after the insert, since its block is
  // reached through rows[0].
  ScoreHeader* h = score.GetHeader();
  Put16(h->staffKinds, 0, 1);
  Put16(h->staffKinds, 2, 5);
  Put16(h->staffKinds, 4, kHeight);
  Put16(h->staffKinds, 6, 0);  // line spacing from the height
  uint8_t* f = h->pageFormat;
  Put16(f, page_format::kSetMarker, 1);
  Put16(f, page_format::kSetup, 1);
  Put16(f, page_format::kDpi, 300);
  Put16(f, page_format::kWidth, 2480);
  Put16(f, page_format::kHeight, 3508);
  Put16(f, page_format::kTopMargin, 150);
  Put16(f, page_format::kBottomMargin, 150);
  Put16(f, page_format::kLeftMargin, kStaffLeft - 50);
  Put16(f, page_format::kRightMargin, 2480 - kStaffRight);
  std::snprintf(h->title, sizeof h->title, "%s", title);
  std::snprintf(h->composer, sizeof h->composer, "%s", composer);
  h->tempo = static_cast<int16_t>(tempo);
  h->tempoBeat = 4;
  uint8_t* instruments = h->instruments;
  Put16(instruments, instrument_table::kCount, 1);
  uint8_t* piano = instrument_table::Entry(instruments, 0);
  Put16(piano, instrument_table::kNumber, 1);
  std::strcpy(reinterpret_cast<char*>(piano + instrument_table::kName), "Piano");
  std::strcpy(reinterpret_cast<char*>(piano + instrument_table::kShortName), "Pno.");

  if (!ScoreInsertPart(score.GetStore(), h, kNextIndex, "Piano", "Pno.")) return false;
  uint8_t* part = h->rows[0].partBlock;
  part[part_block::kHeadingOptions] = 3;  // title and composer
  Put16(part, part_block::kHeadingY, 330);
  uint8_t* table = part + part_block::kStaffTable;
  Put16(table, staff_table::kSet, 1);
  Put16(table, staff_table::kCount, 2);
  for (int i = 0; i < 2; ++i) {
    uint8_t* e = staff_table::Entry(table, i);
    e[staff_table::kId] = static_cast<uint8_t>(i + 1);
    Put16(e, staff_table::kDistance, 180);
    Put16(e, staff_table::kGroups, i == 0 ? 0x200 : 0x400);  // one brace over both
  }
  return ScoreInsertPage(score.GetStore(), h, kNextIndex) != 0;
}

// Adds a system whose treble staff's top line lies at `top`, the bass staff `gap` below it.
bool AddSystem(CEMFScore& score, int top, int gap) {
  ScoreHeader* h = score.GetHeader();
  ShortRect rect{};
  // With top 700 and gap 260 the treble staff spans 700 to 780, the bass staff 960 to 1040 and the
  // system 700 to 1040.
  rect.Assign(kStaffLeft, top, kStaffRight, top + gap + kHeight);
  if (!ScoreInsertSystem(score.GetStore(), h, kNextIndex, &rect) || !SystemBuildStaves(h)) return false;
  // Both indexes are read before the loop, because seeking a staff moves the cursor they are read
  // from.
  const int page = CursorGetPageIndex(h, 0), system = CursorGetSystemIndex(h, 0);
  for (int i = 0; i < 2; ++i) {
    if (!CursorSeekStaff(h, 0, 0, page, system, i, 0, false)) return false;
    const int y = top + i * gap;
    CursorGetStaffRect(h, 0)->Assign(kStaffLeft, y, kStaffRight, y + kHeight);
  }
  CursorGetSystemRect(h, 0)->Assign(kStaffLeft, top, kStaffRight, top + gap + kHeight);
  return true;
}

// Works on page 0, so it serves the one-page scores; the dense score seeks with its own page
// number.
bool OnStaff(ScoreHeader* h, int system, int staff) { return CursorSeekStaff(h, 0, 0, 0, system, staff, 0, false); }

// A tie's two ends beside the heads of notes at x1 and x2 on a step, on the side away from the stems.
void TieEnds(Chord* from, Chord* to, int step, int id) {
  // Both chords need their final x before either is added, because the record at the tie's start
  // already holds the position of its end. The ends lie half a head and 4 units above the centre
  // of the heads.
  const SIZE head = Head();
  const int y = StepY(step) - head.cy / 2 - 4;
  from->tieOut = to->tieIn = id;
  from->tieFrom = to->tieFrom = {from->x + head.cx + 4, y};
  from->tieTo = to->tieTo = {to->x - 4, y};
}

}  // namespace

bool BuildFixtureScore(CEMFScore& score) {
  // A fixed start for the counter keeps record identifiers the same from one build to the next.
  SetRecordIdCounter(100);
  if (!SetUpScore(score, "Evening Song", "Test Composer", 96)) return false;
  ScoreHeader* h = score.GetHeader();
  constexpr int kGap = 260;
  if (!AddSystem(score, 700, kGap) || !AddSystem(score, 1400, kGap)) return false;
  const SIZE head = Head();

  // System 1, treble: three measures with lyrics, a slur into measure 2, a tie into measure 3.
  if (!OnStaff(h, 0, 0)) return false;
  // This writer is done with when row 0 moves to another staff; used after that, it would append
  // to the new staff.
  StaffWriter t(h);
  t.SetStaffGap(kGap);
  Put16(CursorStream(h, 0), 16, 100);  // the lyric line's top, under the staff and above the dynamics
  t.Barline(0, -1, 0x81, true);  // the line joining the system's staves
  t.Clef(kTreble);
  t.Key(kTreble, 1);
  t.Time(4, 4);
  t.Dynamic(215, 170, 5, 65);  // p
  t.Add(Notes(230, {130}, 4, kUp).Lyric(kPlain, "Sing"));
  t.Hairpin(NewRecordId(), {370, 175, 690, 205}, true);
  t.Add(Notes(370, {131}, 4, kUp).Lyric(kPlain, "a"));
  // The beam lies at 40 + 70 = 110, one stem length below step 132. The note on 133 is a step
  // higher, so its stem is 10 units longer.
  const int beam1 = NewRecordId(), beam1Y = StepY(132) + kStemLength;
  t.Add(Notes(510, {132}, 5, kDown).Beamed({beam1, 2, 0}, beam1Y, 0x01).Lyric(kOneDash, "hap"));
  t.Add(Notes(600, {133}, 5, kDown).Beamed({beam1, 2, 1}, beam1Y, 0x10).Lyric(kPlain, "py"));
  // The slur's start stands before the chord it starts on, as the slur tool inserts it.
  const int slur = NewRecordId();
  t.Slur(slur, {{700 + head.cx / 2, StepY(134) - 18},
                {760, StepY(134) - 45},
                {820, StepY(135) - 50},
                {856 + head.cx / 2, StepY(135) - 18}});
  t.Add(Notes(700, {134}, 4, kDown).Lyric(kExtender, "song"));
  t.Barline(826, 2, 0x81, true);
  t.Dynamic(841, 170, 7, 85);  // mf
  t.Add(Notes(856, {135}, 4, kDown).Lyric(kExtender, ""));
  t.SlurEnd();
  t.Add(Notes(1006, {134}, 4, kDown).Lyric(kPlain, "of"));
  // The tie crosses the barline at 1452, so the two chords are built and joined first and then
  // added on either side of it.
  Chord tiedFrom = Notes(1156, {132}, 3, kDown).Lyric(kPlain, "praise");
  Chord tiedTo = Notes(1482, {132}, 4, kDown);
  TieEnds(&tiedFrom, &tiedTo, 132, NewRecordId());
  t.Add(tiedFrom);
  t.Barline(1452, 3, 0x81, true);
  t.Add(tiedTo);
  // Tied quarter, eighth rest, flagged eighth and half fill the four beats: 1 + 0.5 + 0.5 + 2.
  t.Rest(1600, 5, 20);
  t.Add(Notes(1660, {131}, 5, kUp).Flag().Lyric(kHyphen, "to"));
  t.Add(Notes(1810, {130}, 3, kUp).Lyric(kPlain, "day"));
  t.Barline(kWidth - 4, -4, 0x81, true);
  if (!t.ok()) return false;

  // System 1, bass.
  if (!OnStaff(h, 0, 1)) return false;
  StaffWriter b(h);
  b.Barline(0, -1, 0x81, false);
  b.Clef(kBass);
  b.Key(kBass, 1);
  b.Time(4, 4);
  b.Add(Notes(230, {128, 132}, 3, kUp));
  b.Rest(530, 4, 10);
  b.Add(Notes(680, {132}, 4, kDown));
  b.Barline(826, 2, 0x81, false);
  b.Add(Notes(856, {135}, 4, kDown));
  b.Add(Notes(1006, {134}, 4, kDown));
  b.Add(Notes(1156, {133}, 4, kDown));
  b.Add(Notes(1306, {132}, 4, kDown));
  b.Barline(1452, 3, 0x81, false);
  b.Add(Notes(1482, {131}, 3, kUp));
  b.Rest(1782, 3, 25);
  b.Barline(kWidth - 4, -4, 0x81, false);
  if (!b.ok()) return false;

  // System 2, treble: |: a triplet | first ending :| second ending ||.
  if (!OnStaff(h, 1, 0)) return false;
  StaffWriter t2(h);
  t2.SetStaffGap(kGap);
  t2.Barline(0, -4, 0x81, true);
  t2.Clef(kTreble);
  t2.Key(kTreble, 1);
  t2.Barline(140, 4, 0x88, true);
  const int beam2 = NewRecordId(), triplet = NewRecordId();
  // The beam slopes from -10 to -38, which is 8 units more than the 20-unit rise of the notes.
  const int y0 = StepY(130) - kStemLength, y2 = StepY(132) - kStemLength - 8;
  // The first column stands clear of the repeat dots, as the barline's laid-out extent keeps it.
  auto lineY = [&](int x) { return y0 + (y2 - y0) * (x - 205) / (305 - 205); };
  t2.Add(Notes(205, {130}, 5, kUp).Beamed({beam2, 3, 0}, lineY(205), 0x01).Triplet({triplet, 3, 0}));
  // lineY(255) is halfway, -10 - 14 = -24, so the middle stem meets the sloping beam; 0x11 stands
  // for one line to either side.
  t2.Add(Notes(255, {131}, 5, kUp).Beamed({beam2, 3, 1}, lineY(255), 0x11).Triplet({triplet, 3, 1}));
  t2.Add(Notes(305, {132}, 5, kUp).Beamed({beam2, 3, 2}, lineY(305), 0x10).Triplet({triplet, 3, 2}));
  t2.Add(Notes(365, {133}, 4, kDown));
  t2.Add(Notes(500, {134}, 3, kDown));
  t2.Barline(785, 5, 0x81, true, 0x01);  // first ending starts
  t2.Add(Notes(820, {133}, 4, kDown));
  t2.Add(Notes(975, {132}, 4, kDown));
  t2.Add(Notes(1130, {131}, 3, kUp));
  t2.Barline(1430, -5, 0x89, true, 0x12);  // repeat; first ending ends, second starts
  t2.Add(Notes(1465, {132}, 4, kDown));
  t2.Add(Notes(1620, {131}, 4, kUp));
  t2.Add(Notes(1775, {130}, 3, kUp));
  t2.Barline(kWidth - 4, 0, 0x84, true);
  if (!t2.ok()) return false;

  // System 2, bass.
  if (!OnStaff(h, 1, 1)) return false;
  StaffWriter b2(h);
  b2.Barline(0, -4, 0x81, false);
  b2.Clef(kBass);
  b2.Key(kBass, 1);
  b2.Barline(140, 4, 0x88, false);
  b2.Add(Notes(205, {128, 132}, 2, kUp));
  b2.Barline(785, 5, 0x81, false);
  b2.Add(Notes(820, {131}, 3, kUp));
  b2.Add(Notes(1130, {132}, 3, kDown));
  b2.Barline(1430, -5, 0x89, false);
  b2.Add(Notes(1465, {132}, 3, kDown));
  b2.Add(Notes(1775, {128}, 3, kUp));
  b2.Barline(kWidth - 4, 0, 0x84, false);
  if (!b2.ok()) return false;

  CursorLeavePart(h, 0);
  return true;
}

namespace {

// Page `page` of the dense score: its systems and their records.
bool AddDensePage(CEMFScore& score, int page, int systems) {
  ScoreHeader* h = score.GetHeader();
  // A measure is (2080 - 200) / 4 = 470 wide. A system is 280 high and the pitch 340, which leaves
  // 60 between systems.
  constexpr int kGap = 200, kPitch = 340, kMeasure = (kWidth - 200) / 4;
  static const char* const kSyllables[] = {"la", "li", "lo", "lu"};
  for (int s = 0; s < systems; ++s)
    if (!AddSystem(score, 640 + s * kPitch, kGap)) return false;
  for (int s = 0; s < systems; ++s) {
    // Measures before this system. With 3 systems a page, the first system of page 1 starts after
    // 12, and its first inner barline gets 12 + 0 + 2 = 14, the number of the measure to its
    // right.
    const int measure = (page * systems + s) * 4;
    if (!CursorSeekStaff(h, 0, 0, page, s, 0, 0, false)) return false;
    StaffWriter t(h);
    t.SetStaffGap(kGap);
    t.Barline(0, -1, 0x81, true);
    t.Clef(kTreble);
    t.Key(kTreble, 1);
    if (s == 0) t.Time(4, 4);
    for (int m = 0; m < 4; ++m) {
      const int x0 = 200 + m * kMeasure + 20;
      for (int beat = 0; beat < 4; ++beat) {
        const int id = NewRecordId();
        const int bx = x0 + beat * (kMeasure - 20) / 4;
        for (int k = 0; k < 4; ++k) {
          // The remainder keeps the steps within 129 to 133: beat 3 with k 2 wraps round to 129.
          // The beam is set one stem length above 133, so no stem is shorter than that.
          const int step = 129 + (beat + k) % 5;
          Chord c = Notes(bx + k * 25, {step}, 6, kUp)
                        .Beamed({id, 4, k}, StepY(133) - kStemLength, k == 0 ? 0x02 : k == 3 ? 0x20 : 0x22);
          if (k == 0) c.Lyric(beat == 3 ? kPlain : kHyphen, kSyllables[beat]);
          t.Add(c);
        }
      }
      t.Slur(NewRecordId(), {{x0, -15}, {x0 + 100, -40}, {x0 + 300, -40}, {x0 + 400, -15}});
      t.SlurEnd();
      // The last line is moved 4 to the left so that it ends at the staff's edge: 200 + 4 * 470 -
      // 4 = 2076.
      t.Barline(200 + (m + 1) * kMeasure - (m == 3 ? 4 : 0), measure + m + 2, 0x81, true);
    }
    if (!t.ok()) return false;

    if (!CursorSeekStaff(h, 0, 0, page, s, 1, 0, false)) return false;
    StaffWriter b(h);
    b.Barline(0, -1, 0x81, false);
    b.Clef(kBass);
    b.Key(kBass, 1);
    if (s == 0) b.Time(4, 4);
    for (int m = 0; m < 4; ++m) {
      const int x0 = 200 + m * kMeasure + 20;
      for (int beat = 0; beat < 4; ++beat)
        b.Add(Notes(x0 + beat * (kMeasure - 20) / 4, {128, 130 + beat % 3, 132}, 4, kUp));
      b.Barline(200 + (m + 1) * kMeasure - (m == 3 ? 4 : 0), measure + m + 2, 0x81, false);
    }
    if (!b.ok()) return false;
  }
  return true;
}

}  // namespace

bool BuildDenseScore(CEMFScore& score, int systems, int pages) {
  SetRecordIdCounter(100);
  if (!SetUpScore(score, "Study", "Test Composer", 120)) return false;
  ScoreHeader* h = score.GetHeader();
  // Eight systems end at 640 + 7 * 340 + 280 = 3300, above the bottom margin at 3508 - 150 = 3358;
  // a ninth would run off the page.
  systems = std::clamp(systems, 1, 8);
  pages = std::clamp(pages, 1, static_cast<int>(part_block::kMaxPages));
  for (int page = 0; page < pages; ++page) {
    // From the second page on, the cursor is put back on the page just filled, so that the new
    // page is inserted after it. Page 0 was made by SetUpScore.
    if (page > 0 && (!CursorSeekStaff(h, 0, 0, page - 1, 0, 0, 0, false) ||
                     !ScoreInsertPage(score.GetStore(), h, kNextIndex)))
      return false;
    if (!AddDensePage(score, page, systems)) return false;
  }
  CursorLeavePart(h, 0);
  return true;
}

namespace {

// Selects the column at an offset of row 0's staff (and its stems) for the arpeggio tool; with
// `on` clear takes the selection away again.
void SelectColumn(ScoreHeader* h, int column, bool on) {
  // Bit 0x80 of the stream's first byte goes with the record flags, so staff and column are marked
  // and cleared together. `column` must be the offset of a column record.
  uint8_t* s = CursorStream(h, 0);
  s[0] = static_cast<uint8_t>(on ? s[0] | 0x80 : s[0] & 0x7F);
  uint8_t* rec = StreamRecordAt(s, column);
  // `stems` starts at -1 because the column record itself is counted first: for two stems it goes
  // to 0, 1 and 2, and the walk stops. Meeting the next column ends it earlier.
  for (int at = column, stems = -1; at < StreamSendOffset(s) && stems < (rec[16] & 0x0F);
       at += StreamRecordAt(s, at)[record::kLength]) {
    uint8_t* r = StreamRecordAt(s, at);
    if (std::memcmp(r, "vrte", 4) == 0 && at != column) break;
    if (std::memcmp(r, "stem", 4) == 0 || at == column) {
      r[record::kFlags] = static_cast<uint8_t>(on ? r[record::kFlags] | 1 : r[record::kFlags] & ~1);
      ++stems;
    }
  }
}

// The chord column of row 0's staff whose extent begins at x; -1 when none.
int ColumnAtX(ScoreHeader* h, int x) {
  // Compares with the exact left edge given to the writer, so a column moved by layout is not
  // found by its old x. Searching by x still works after an insert has shifted the offsets.
  uint8_t* s = CursorStream(h, 0);
  for (int at = 0; at < StreamSendOffset(s); at += StreamRecordAt(s, at)[record::kLength]) {
    const uint8_t* r = StreamRecordAt(s, at);
    if (std::memcmp(r, "vrte", 4) == 0 && record::Extent(r)->left == x) return at;
  }
  return -1;
}

// A page rectangle of staff coordinates of row 0's staff.
RECT OnPage(ScoreHeader* h, RECT r) {
  const ShortRect* staff = CursorGetStaffRect(h, 0);
  OffsetRect(&r, staff->left, staff->top);
  return r;
}

// Offsets of the records of a kind on row 0's staff, in stream order.
std::vector<int> RecordsOfKind(ScoreHeader* h, int kind) {
  // The list is a snapshot: its offsets stay right while no record before them is inserted,
  // removed or resized.
  std::vector<int> found;
  uint8_t* stream = CursorStream(h, 0);
  for (int at = 0; at <= StreamSendOffset(stream);) {
    const uint8_t* rec = StreamRecordAt(stream, at);
    if (RecordGetKind(rec) == kind) found.push_back(at);
    if (RecordGetKind(rec) == kKindSend || !StreamStepRecord(stream, &at)) break;
  }
  return found;
}

// The page point of a note head's centre (the first note after a stem) on row 0's staff.
POINT HeadCentre(CScoreEngine& engine, int stemOffset) {
  // The context's origin is added to staff coordinates to get the page point. A missing stem or
  // note, or a failed set-up, gives (0, 0).
  CStaffContext ctx;
  if (!ctx.Setup(engine, 0, nullptr)) return {};
  const uint8_t* stem = engine.RecordAt(0, stemOffset);
  const uint8_t* note = nullptr;
  ForEachStemNote(CursorStream(engine.Header(), 0), stemOffset, [&](int, uint8_t* rec) {
    note = rec;
    return false;
  });
  if (!stem || !note) return {};
  RECT head{StemGetX(stem, Head().cx, nullptr), 0, 0, 0};
  CalcNoteHeadRect(note, kGlyphHeadBlack, &head, ctx);
  return {ctx.scoreOriginX + (head.left + head.right) / 2, ctx.scoreOriginY + (head.top + head.bottom) / 2};
}

// Signs, chords and barlines of the system laid out, endings numbered, the tie shaped.
bool LayOutRelaidScore(CEMFScore& score, int tieFromStem, int tieToStem) {
  ScoreHeader* h = score.GetHeader();
  // The engine's chord editing is put in place for the relayout and the earlier service is
  // restored at the end, also when a step failed, since failures are carried in `ok` and do not
  // return early.
  ChordEditService* before = SetStoreChordEditing(score.GetStore(), &EngineChordEditing());
  bool ok = true;
  {
    // The inner block ends the engine's life before the earlier service is put back.
    CScoreEngine engine(score.GetStore(), h);
    // The order is signs, chords, barlines, endings, tie. The chords are laid out once the signs
    // have their places, and the tie comes last because it is shaped from where the heads ended
    // up.
    for (int staff = 0; staff < 2 && ok; ++staff) {
      ok = OnStaff(h, 0, staff);
      for (int at : RecordsOfKind(h, kKindClef)) ok = ok && engine.PlaceClef(at, Get16(engine.RecordAt(0, at), 8), 0) >= 0;
      for (int at : RecordsOfKind(h, kKindKysg))
        ok = ok && engine.PlaceKeySignature(at, Get16(engine.RecordAt(0, at), 8), 0) >= 0;
      for (int at : RecordsOfKind(h, kKindTmsg))
        ok = ok && engine.PlaceTimeSignature(at, Get16(engine.RecordAt(0, at), 8), 0) >= 0;
      ok = ok && (engine.RelayoutStaffChords(true, 1, 0) & 0xFFFF) != 0xFFFF;
    }
    ok = ok && OnStaff(h, 0, 0);
    // The comma expression drops PlaceBarline's answer, so a barline cannot turn `ok` false.
    for (int at : RecordsOfKind(h, kKindBarl)) ok = ok && (engine.PlaceBarline(at), true);
    engine.NumberEndings();
    ok = ok && OnStaff(h, 0, 0);
    const std::vector<int> from = RecordsOfKind(h, kKindTieb), to = RecordsOfKind(h, kKindTieEnd);
    // Exactly one tie start and one end are expected on the treble staff; none or several count as
    // failure, as the two given stems describe one tie.
    if (ok && from.size() == 1 && to.size() == 1) {
      // The stem offsets were noted while the staff was written, so they must still point at the
      // same stems here.
      const POINT a = HeadCentre(engine, tieFromStem), b = HeadCentre(engine, tieToStem);
      ok = ShapeTie(engine, from[0], to[0], a.x, a.y, b.x, b.y, false) >= 0;
    } else {
      ok = false;
    }
  }
  SetStoreChordEditing(score.GetStore(), before);
  CursorLeavePart(h, 0);
  return ok;
}

}  // namespace

bool BuildSymbolsScore(CEMFScore& score) {
  // Plain chords go on both staves first, then the symbols are placed over them through the
  // model's cursors. The arpeggio steps look columns up at x 400 and 1600, so those values must
  // stay in step with `xs`.
  SetRecordIdCounter(300);
  if (!SetUpScore(score, "Symbols", "Test Composer", -1)) return false;
  ScoreHeader* h = score.GetHeader();
  constexpr int kGap = 300;
  if (!AddSystem(score, 700, kGap)) return false;
  for (int staff = 0; staff < 2; ++staff) {
    if (!OnStaff(h, 0, staff)) return false;
    StaffWriter w(h);
    w.SetStaffGap(kGap);
    w.Clef(staff == 0 ? kTreble : kBass);
    w.Time(4, 4);
    const int treble = staff == 0;
    const int xs[3] = {400, 1000, 1600};
    const std::vector<int> steps[3] = {treble ? std::vector<int>{130, 134, 137} : std::vector<int>{124, 128},
                                       treble ? std::vector<int>{132} : std::vector<int>{126},
                                       treble ? std::vector<int>{129, 133, 136} : std::vector<int>{122, 126, 129}};
    for (int i = 0; i < 3; ++i) {
      if (w.Add(Notes(xs[i], steps[i], 3, kUp)) < 0) return false;
    }
    w.Barline(2000, 2, 2, treble);
  }
  CScore sc(score.GetStore(), h);
  // Treble: metronome mark, chords, ottava, crescendo, text, single-staff arpeggio.
  if (!OnStaff(h, 0, 0)) return false;
  CTempoMarkCursor tempo(&sc, 0, -1);
  if (tempo.Insert(OnPage(h, {20, -150, 260, -90}), 0x0104, 72) < 0) return false;
  const struct {
    int x, root, bass;
    const char* suffix;
    bool diagram;
  } chords[] = {{330, 6, 0, "m", false}, {930, 1 | 0x40, 5 | 0x80, "maj", true}};
  for (const auto& c : chords) {
    CGuitarChordCursor chord(&sc, 0, -1, 3, 90);
    if (chord.InsertAtRect(OnPage(h, {c.x, -330, c.x + 200, -110}), "guch", 72) < 0) return false;
    chord.SetChordName(c.root, c.bass, c.suffix, "7", nullptr);
    if (!c.diagram) continue;
    chord.ResetDiagram();
    chord.SetStringMark(0, 0, 0x20);
    chord.SetStringMark(1, 4, 0x10);
    chord.SetStringMark(2, 3, 0x10);
    chord.SetStringMark(3, 1, 0x10);
    chord.SetStringMark(4, 2, 0x10);
    chord.SetStringMark(5, 0, 0x10);
    chord.SetStringFret(1, 1);
    chord.SetBarre(1, 5);
    chord.GetRecord()[39] = 4;
  }
  CLineSpanCursor ottava(&sc, 0);
  const RECT ottavaRect = OnPage(h, {1250, -100, 1900, -70});
  if (ottava.InsertAtRect("all8", 0x1000, -1, &ottavaRect) < 0) return false;
  CLineSpanCursor crescendo(&sc, 0);
  const RECT crescendoRect = OnPage(h, {350, 130, 900, 170});
  if (crescendo.InsertAtRect("cres", 1, -1, &crescendoRect) < 0) return false;
  CTextCursor text(&sc, 0, -1);
  if (text.Insert(OnPage(h, {1000, 140, 1300, 190}), "dolce e legato") < 0) return false;
  text.SetStyleIndex(1);
  SelectColumn(h, ColumnAtX(h, 400), true);
  CArpeggioCursor single(&sc, 0, -1);
  const int made = single.InsertOverSelection(0, false);
  // Row 0 is put on the staff again and the column looked up anew, because the inserted record may
  // have shifted it. `made` is tested after the clearing, so a failed insert leaves no selection
  // behind.
  if (!OnStaff(h, 0, 0)) return false;
  SelectColumn(h, ColumnAtX(h, 400), false);
  if (made < 0) return false;
  // Both staves: a cross-staff arpeggio drawn downward; bass: a pedal with a change point.
  SelectColumn(h, ColumnAtX(h, 1600), true);
  if (!OnStaff(h, 0, 1)) return false;
  SelectColumn(h, ColumnAtX(h, 1600), true);
  // Both columns at 1600 are selected by now; row 0 goes back to the upper staff, where the
  // arpeggio across both is started.
  if (!OnStaff(h, 0, 0)) return false;
  CArpeggioCursor both(&sc, 0, -1);
  const int madeBoth = both.InsertOverSelection(1, false);
  if (!OnStaff(h, 0, 0)) return false;
  SelectColumn(h, ColumnAtX(h, 1600), false);
  if (!OnStaff(h, 0, 1)) return false;
  SelectColumn(h, ColumnAtX(h, 1600), false);
  // An arpeggio over two staves also needs a non-zero high word in the answer; the single one
  // above is tested for failure alone.
  if (madeBoth < 0 || (madeBoth >> 16) == 0) return false;
  CPedalSpanCursor pedal(&sc, 0);
  if (pedal.InsertAtRect(OnPage(h, {380, 140, 1250, 190}), 16) < 0) return false;
  // An empty rectangle carries one point through OnPage. Its x, 980, lies inside the pedal's 380
  // to 1250.
  const RECT change = OnPage(h, {980, 165, 980, 165});
  return pedal.InsertFromPoint(POINT{change.left, change.top}) >= 0;
}

bool BuildRelaidScore(CEMFScore& score) {
  // The positions written here are starting values; LayOutRelaidScore places signs, chords,
  // barlines and the tie anew at the end. Its tie step needs the two stem offsets collected on the
  // way.
  SetRecordIdCounter(300);
  if (!SetUpScore(score, "Two Voices", "Test Composer", 100)) return false;
  ScoreHeader* h = score.GetHeader();
  constexpr int kGap = 260;
  if (!AddSystem(score, 700, kGap)) return false;

  // Treble: voice 1 with stems up, voice 2 with stems down; sixteenths beamed in both.
  if (!OnStaff(h, 0, 0)) return false;
  StaffWriter t(h);
  t.SetStaffGap(kGap);
  t.SetUpHeadSide(0x40);
  t.Barline(0, -1, 0x81, true);
  t.Clef(kTreble);
  t.Key(kTreble, 1);
  t.Time(4, 4);
  // Four sixteenths on one flat beam at -20 - 70 = -90. Both lists must hold four entries, since k
  // runs to 3.
  auto upGroup = [&](std::vector<int> xs, std::vector<int> steps, std::vector<Chord>* out) {
    const int id = NewRecordId();
    for (int k = 0; k < 4; ++k)
      out->push_back(Notes(xs[k], {steps[k]}, 6, kUp).Beamed({id, 4, k}, StepY(138) - kStemLength,
                                                               k == 0 ? 0x02 : k == 3 ? 0x20 : 0x22));
  };
  auto downGroup = [&](std::vector<int> xs, std::vector<int> steps, std::vector<Chord>* out) {
    const int id = NewRecordId();
    for (int k = 0; k < 4; ++k)
      out->push_back(Notes(xs[k], {steps[k]}, 6, kDown).Beamed({id, 4, k}, StepY(126) + kStemLength,
                                                                 k == 0 ? 0x02 : k == 3 ? 0x20 : 0x22));
  };
  // Measure 1: two beamed groups over a half note, then two halves.
  std::vector<Chord> upper;
  upGroup({240, 290, 340, 390}, {134, 135, 136, 137}, &upper);
  upGroup({440, 490, 540, 590}, {138, 137, 136, 135}, &upper);
  // Where both voices start together they share one column; the seven stems after it stand in
  // columns of their own while the half note lasts.
  t.AddVoices(upper[0], Notes(240, {128}, 3, kDown));
  for (int k = 1; k < 8; ++k) t.Add(upper[k]);
  t.AddVoices(Notes(650, {134}, 3, kUp), Notes(650, {129}, 3, kDown));
  t.Barline(740, 2, 0x81, true);
  // Measure 2: quarters over beamed groups, then the half note tied over the barline.
  std::vector<Chord> lower;
  downGroup({780, 830, 880, 930}, {128, 129, 130, 131}, &lower);
  downGroup({980, 1030, 1080, 1130}, {131, 130, 129, 128}, &lower);
  t.AddVoices(Notes(780, {136}, 4, kUp), lower[0]);
  for (int k = 1; k < 4; ++k) t.Add(lower[k]);
  t.AddVoices(Notes(980, {135}, 4, kUp), lower[4]);
  for (int k = 5; k < 8; ++k) t.Add(lower[k]);
  // The tied chords stand on either side of the barline at 1240 and the key change at 1255.
  // AddVoices returns the upper voice's stem, which is the one the tie needs.
  Chord tiedFrom = Notes(1180, {134}, 3, kUp), tiedTo = Notes(1350, {134}, 3, kUp);
  TieEnds(&tiedFrom, &tiedTo, 134, NewRecordId());
  const int tieFromStem = t.AddVoices(tiedFrom, Notes(1180, {127}, 3, kDown));
  t.Barline(1240, 3, 0x81, true, 0x01);  // the first ending starts
  // Measure 3 in the new key (one flat, the sharp cancelled), first ending.
  t.KeyAt(1255, kTreble, 1, 1, 16, 1);
  const int tieToStem = t.AddVoices(tiedTo, Notes(1350, {128}, 2, kDown));
  t.AddVoices(Notes(1520, {133}, 3, kUp), Notes(1520, {129}, 3, kDown));
  t.Barline(1700, -4, 0x89, true, 0x12);  // repeat; the first ending ends, the second starts
  // Measure 4, second ending.
  t.AddVoices(Notes(1760, {135}, 2, kUp), Notes(1760, {128}, 2, kDown));
  t.Barline(kWidth - 4, 0, 0x84, true);
  if (!t.ok()) return false;

  // Bass: chords and a beamed group.
  if (!OnStaff(h, 0, 1)) return false;
  StaffWriter b(h);
  b.SetUpHeadSide(0x40);
  b.Barline(0, -1, 0x81, false);
  b.Clef(kBass);
  b.Key(kBass, 1);
  b.Time(4, 4);
  b.Add(Notes(240, {128, 132}, 3, kUp));
  b.Add(Notes(650, {130, 134}, 3, kUp));
  b.Barline(740, 2, 0x81, false);
  std::vector<Chord> bass;
  downGroup({780, 830, 880, 930}, {132, 133, 134, 135}, &bass);
  for (const Chord& c : bass) b.Add(c);
  b.Add(Notes(1180, {131}, 3, kDown));
  b.Barline(1240, 3, 0x81, false, 0x01);
  b.KeyAt(1255, kBass, 1, 1, 16, 1);
  b.Add(Notes(1350, {129, 133}, 2, kUp));
  b.Barline(1700, -4, 0x89, false, 0x12);
  b.Add(Notes(1760, {128, 132}, 2, kUp));
  b.Barline(kWidth - 4, 0, 0x84, false);
  if (!b.ok() || tieFromStem < 0 || tieToStem < 0) return false;

  return LayOutRelaidScore(score, tieFromStem, tieToStem);
}

namespace {

// Sets accidentals (code, distance from the heads' left) of a stem's notes in note order.
void SetAccidentals(ScoreHeader* h, int stem, std::initializer_list<std::pair<int, int>> accidentals) {
  // Pairs are handed out in note order; extra pairs are ignored, and notes beyond the list keep
  // what they have.
  auto a = accidentals.begin();
  ForEachStemNote(CursorStream(h, 0), stem, [&](int, uint8_t* note) {
    if (a == accidentals.end()) return false;
    note[note::kAccidental] = static_cast<uint8_t>(a->first);
    Put16(note, note::kAccidentalDistance, a->second);
    ++a;
    return true;
  });
}

// A beamed group of four stems at x0 on `steps`, its beam line from y0 to y3.
void StemKindsGroup(StaffWriter& w, int x0, std::vector<int> steps, int code, int direction, int y0, int y3) {
  const int id = NewRecordId();
  const int n = code - 4;
  for (int k = 0; k < 4; ++k) {
    const int x = x0 + k * 45;
    // The first stem has lines to the right, the last to the left and the middle ones on both
    // sides: for code 6 the bytes are 0x02, 0x22, 0x22 and 0x20.
    const int counts = k == 0 ? n : k == 3 ? n << 4 : (n << 4) | n;
    // The beam height is interpolated in whole units: from 0 to -20 the four stems end at 0, -6,
    // -13 and -20.
    w.Add(Notes(x, {steps[k]}, code, direction).Beamed({id, 4, k}, y0 + (y3 - y0) * k / 3, counts));
  }
}

}  // namespace

bool BuildStemKindsScore(CEMFScore& score) {
  SetRecordIdCounter(500);
  if (!SetUpScore(score, "Stem Kinds", "Test Composer", 96)) return false;
  ScoreHeader* h = score.GetHeader();
  // Five systems end at 560 + 4 * 520 + 340 = 2980, inside the page. The music goes on the treble
  // staves; the bass staves get no records from this function.
  constexpr int kGap = 260, kPitch = 520, kSystems = 5;
  for (int s = 0; s < kSystems; ++s)
    if (!AddSystem(score, 560 + s * kPitch, kGap)) return false;
  const int beamGap = 21;  // one beam and the gap to the next, in page units
  for (int s = 0; s < kSystems; ++s) {
    if (!OnStaff(h, s, 0)) return false;
    StaffWriter w(h);
    w.SetStaffGap(kGap);
    w.Clef(kTreble);
    int x = 150;
    if (s == 0) {
      // Flat beams, 1 to 4, stems up on e' and down on a''.
      for (int dir : {kUp, kDown})
        for (int code = 5; code <= 8; ++code, x += 230) {
          const int step = dir == kUp ? 128 : 135;
          // The beam moves 21 further from the heads for each line after the first: with code 8 an
          // up group has it at 80 - 70 - 63 = -53 and a down group at 10 + 70 + 63 = 143.
          const int y = dir == kUp ? StepY(step) - kStemLength - beamGap * (code - 5)
                                   : StepY(step) + kStemLength + beamGap * (code - 5);
          StemKindsGroup(w, x, {step, step, step, step}, code, dir, y, y);
        }
    } else if (s == 1) {
      // Sloped beams.
      const std::vector<int> up[4] = {{126, 128, 130, 132}, {127, 129, 131, 133}, {133, 131, 129, 127}, {128, 130, 132, 134}};
      const std::vector<int> down[4] = {{140, 138, 136, 134}, {132, 134, 136, 138}, {138, 136, 134, 132}, {133, 135, 137, 139}};
      for (int code = 5; code <= 8; ++code, x += 230) {
        const std::vector<int>& v = up[code - 5];
        const int top = *std::max_element(v.begin(), v.end());
        const int y = StepY(top) - kStemLength - beamGap * (code - 5);
        // The beam slopes 20 units the way the notes go, and the highest note keeps the full stem
        // length. For {126, 128, 130, 132} y is 40 - 70 = -30 at the right end and -10 at the
        // left; a falling group has y at its left end.
        const int rise = v[3] > v[0] ? -20 : 20;
        StemKindsGroup(w, x, v, code, kUp, rise < 0 ? y - rise : y, rise < 0 ? y : y + rise);
      }
      for (int code = 5; code <= 8; ++code, x += 230) {
        const std::vector<int>& v = down[code - 5];
        const int low = *std::min_element(v.begin(), v.end());
        const int y = StepY(low) + kStemLength + beamGap * (code - 5);
        // Mirrors the up case with the lowest note as the measure: {140, 138, 136, 134} gives 20 +
        // 70 = 90 at the right end and 70 at the left.
        const int fall = v[3] > v[0] ? -20 : 20;
        StemKindsGroup(w, x, v, code, kDown, fall < 0 ? y : y - fall, fall < 0 ? y + fall : y);
      }
    } else if (s == 2) {
      // Flags, 1 to 3, up and down; then accidentals before single heads.
      for (int dir : {kUp, kDown})
        for (int code = 5; code <= 7; ++code, x += 110) {
          Chord c = Notes(x, {dir == kUp ? 128 : 135}, code, dir).Flag();
          // Each further flag adds 12 to the stem, so code 7 has a stem of 94.
          c.stemLength = kStemLength + 12 * (code - 5);
          w.Add(c);
        }
      x += 60;
      const struct {
        int step, code;
      } singles[] = {{129, note::kSharp}, {133, note::kFlat}, {134, note::kNatural}, {131, note::kDoubleSharp},
                     {132, note::kDoubleSharp}, {135, note::kFlat}, {136, note::kNatural}, {130, note::kFlat}};
      for (const auto& n : singles) {
        const int stem = w.Add(Notes(x, {n.step}, 4, n.step >= 132 ? kDown : kUp));
        if (stem >= 0) SetAccidentals(h, stem, {{n.code, n.code == note::kDoubleSharp ? 36 : 30}});
        x += 115;
      }
    } else if (s == 3) {
      // Accidentals before chords, stacked in columns; then articulations above and below.
      const struct {
        std::vector<int> steps;
        int codes[3];
      } chords[] = {{{126, 129, 131}, {note::kSharp, note::kSharp, note::kSharp}},
                    {{126, 128, 130}, {note::kFlat, note::kFlat, note::kFlat}},
                    {{128, 130, 133}, {note::kNatural, note::kNatural, note::kNatural}},
                    {{129, 132, 134}, {note::kDoubleSharp, 0, note::kDoubleSharp}}};
      for (const auto& c : chords) {
        const int stem = w.Add(Notes(x + 60, c.steps, 4, kUp));
        // The three distances make three columns, 26 apart. When the middle note has no sign, as
        // in the double-sharp chord, the third sign takes the second column at 56 instead of 82.
        if (stem >= 0) SetAccidentals(h, stem, {{c.codes[0], 30}, {c.codes[1], 56}, {c.codes[2], c.codes[1] ? 82 : 56}});
        x += 200;
      }
      // soft accent, accent, tenuto, staccato: two bits each in byte 21 (2 above, 3 below)
      for (int shift : {stem::kAccentShift, stem::kSoftAccentShift})
        for (int dir : {kUp, kDown})
          for (int where : {2, 3}) {
            const int stem = w.Add(Notes(x, {dir == kUp ? 130 : 134}, 4, dir));
            // The place value is shifted to the mark's own two bits; the assignment replaces the
            // whole byte, so a stem shows one mark at a time.
            if (stem >= 0) w.Rec(stem)[stem::kArticulations] = static_cast<uint8_t>(where << shift);
            x += 75;
          }
    } else {
      for (int shift : {stem::kTenutoShift, stem::kStaccatoShift})
        for (int dir : {kUp, kDown})
          for (int where : {2, 3}) {
            const int stem = w.Add(Notes(x, {dir == kUp ? 130 : 134}, 4, dir));
            if (stem >= 0) w.Rec(stem)[stem::kArticulations] = static_cast<uint8_t>(where << shift);
            x += 75;
          }
      // Fermatas above and below, then bowings.
      for (int dir : {kUp, kDown})
        for (int value : {2, 3, 0x40, 0x80}) {
          const int stem = w.Add(Notes(x, {dir == kUp ? 130 : 134}, 4, dir));
          // Fermata and bowing share this byte: 2 and 3 are the fermata's places, while 0x40 and
          // 0x80 are the bits of the two bowings.
          if (stem >= 0) w.Rec(stem)[stem::kFermataBowing] = static_cast<uint8_t>(value);
          x += 80;
        }
      // Dotted notes.
      for (const auto& [steps, code, dir] : {std::tuple{std::vector<int>{128}, 4, kUp}, {std::vector<int>{133}, 5, kDown},
                                             {std::vector<int>{128, 130}, 4, kUp}, {std::vector<int>{132, 134}, 5, kDown}}) {
        Chord c = Notes(x, steps, code, dir);
        if (code == 5) c.Flag();
        const int stem = w.Add(c);
        if (stem >= 0) w.Rec(stem)[stem::kDots] = 1;
        x += 95;
      }
    }
    if (!w.ok()) return false;
  }
  CursorLeavePart(h, 0);
  return true;
}

namespace {

// Puts the heads of a stem's notes (in note order, `steps` as written) on their sides: a head a
// second from a head on the usual side goes to the other side of the stem line, counted from the
// head farthest from the stem's end.
void SetHeadSides(ScoreHeader* h, int stem, const std::vector<int>& steps, int direction) {
  // Works on a list of indexes so that the sides can be written back in note order. For an up stem
  // the lowest head comes first, for a down stem the highest.
  std::vector<int> order(steps.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return direction == kUp ? steps[static_cast<size_t>(a)] < steps[static_cast<size_t>(b)]
                            : steps[static_cast<size_t>(a)] > steps[static_cast<size_t>(b)];
  });
  const uint8_t usual = direction == kUp ? 0 : note::kHeadRight;
  const uint8_t other = direction == kUp ? note::kHeadRight : note::kHeadLeft;
  std::vector<uint8_t> side(steps.size(), usual);
  for (size_t k = 1; k < order.size(); ++k) {
    const size_t a = static_cast<size_t>(order[k - 1]), b = static_cast<size_t>(order[k]);
    // A head changes sides only when its neighbour has not. For a down stem on {134, 135, 136} the
    // order is 136, 135, 134: 135 moves over, and 134 stays because 135 is no longer on the usual
    // side.
    if (std::abs(steps[a] - steps[b]) == 1 && side[a] == usual) side[b] = other;
  }
  size_t i = 0;
  ForEachStemNote(CursorStream(h, 0), stem, [&](int, uint8_t* n) {
    if (i >= side.size()) return false;
    n[note::kFlags] = static_cast<uint8_t>((n[note::kFlags] & ~note::kHeadSideMask) | side[i++]);
    return true;
  });
}

// Accidentals are either empty or as long as the steps; Ch pads them, and WriteChords indexes them
// by note on that understanding.
struct ChordSpec {
  std::vector<int> steps;
  int code = 4;
  int direction = kUp;
  int dots = 0;
  std::vector<int> accidentals;  // per note, 0 none
};

// One staff's chords from x on, `gap` apart (chords with accidentals take room for their columns).
int WriteChords(ScoreHeader* h, StaffWriter& w, int x, int gap, const std::vector<ChordSpec>& chords) {
  const SIZE head = Head();
  const int sign = GetScaledGlyphSize(kGlyphSharp, kHeight).cx + 4;
  for (const ChordSpec& c : chords) {
    const int columns = static_cast<int>(std::count_if(c.accidentals.begin(), c.accidentals.end(), [](int a) { return a != 0; }));
    // Room for the sign columns is added before the chord is placed, so they do not run into the
    // previous one.
    x += columns * sign;
    Chord chord = Notes(x, c.steps, c.code, c.direction);
    if (c.code >= 5) chord.Flag();
    const int stem = w.Add(chord);
    if (stem < 0) return -1;
    // The sides go first, because the sign distance worked out below depends on whether a head
    // stands left of the stem.
    SetHeadSides(h, stem, c.steps, c.direction);
    w.Rec(stem)[stem::kDots] = static_cast<uint8_t>(c.dots);
    if (columns) {
      // The signs in columns to the left, the top one nearest the heads.
      bool leftHeads = false;
      ForEachStemNote(CursorStream(h, 0), stem, [&](int, uint8_t* n) {
        leftHeads = leftHeads || (c.direction == kDown && (n[note::kFlags] & note::kHeadLeft));
        return true;
      });
      const int base = (c.direction == kUp ? head.cx : leftHeads ? head.cx : 0) + 4;
      std::vector<int> byHeight(c.steps.size());
      for (size_t i = 0; i < byHeight.size(); ++i) byHeight[i] = static_cast<int>(i);
      std::sort(byHeight.begin(), byHeight.end(), [&](int a, int b) { return c.steps[static_cast<size_t>(a)] > c.steps[static_cast<size_t>(b)]; });
      std::vector<int> distance(c.steps.size(), 0);
      int column = 0;
      // Notes without a sign use up no column. With signs on the first and third note of {126,
      // 128, 130}, step 130 gets base + sign - 4 and step 126 gets base + 2 * sign - 4.
      for (int i : byHeight)
        if (c.accidentals[static_cast<size_t>(i)]) distance[static_cast<size_t>(i)] = base + sign * ++column - 4;
      size_t i = 0;
      ForEachStemNote(CursorStream(h, 0), stem, [&](int, uint8_t* n) {
        if (i >= c.steps.size()) return false;
        n[note::kAccidental] = static_cast<uint8_t>(c.accidentals[i]);
        Put16(n, note::kAccidentalDistance, distance[i]);
        ++i;
        return true;
      });
    }
    x += gap + (c.steps.size() > 1 ? head.cx / 2 : 0);
  }
  return x;
}

ChordSpec Ch(std::vector<int> steps, int code, int direction, int dots = 0, std::vector<int> accidentals = {}) {
  ChordSpec c{std::move(steps), code, direction, dots, std::move(accidentals)};
  // Leaves an empty list empty, fills a short one with 0 for the remaining notes and cuts a longer
  // one.
  if (!c.accidentals.empty()) c.accidentals.resize(c.steps.size(), 0);
  return c;
}

}  // namespace

bool BuildStemChordsScore(CEMFScore& score) {
  SetRecordIdCounter(700);
  if (!SetUpScore(score, "Stem Chords", "Test Composer", 96)) return false;
  ScoreHeader* h = score.GetHeader();
  constexpr int kGap = 260, kSystems = 2;
  for (int s = 0; s < kSystems; ++s)
    if (!AddSystem(score, 600 + s * 700, kGap)) return false;
  constexpr int S = note::kSharp, F = note::kFlat;
  const SIZE head = Head();
  // Treble: e' is step 128, the top line f'' 136; bass: g, is 128, the top line a 136.
  for (int staff = 0; staff < 2; ++staff) {
    const bool treble = staff == 0;
    if (!OnStaff(h, 0, staff)) return false;
    StaffWriter a(h);
    a.SetStaffGap(kGap);
    a.Clef(treble ? kTreble : kBass);
    int x = 150;
    // Single notes up and down: quarters, halves, eighths; then dotted (the same places on both staves).
    x = WriteChords(h, a, x, 95,
                    {Ch({128}, 4, kUp), Ch({133}, 4, kDown), Ch({130}, 3, kUp), Ch({132}, 3, kDown), Ch({129}, 5, kUp),
                     Ch({134}, 5, kDown), Ch({131}, 4, kUp, 1), Ch({135}, 4, kDown, 1), Ch({130}, 3, kUp, 1),
                     Ch({133}, 5, kDown, 1)});
    // Chords with seconds.
    if (x >= 0)
      x = WriteChords(h, a, x + 30, 110,
                      {Ch({129, 130}, 4, kUp), Ch({132, 133, 135}, 4, kDown), Ch({128, 129, 131, 133}, 4, kUp),
                       Ch({134, 135, 136}, 3, kDown)});
    // A failed WriteChords leaves x at -1, which skips the call after it and is caught here.
    if (x < 0 || !a.ok()) return false;

    if (!OnStaff(h, 1, staff)) return false;
    StaffWriter b(h);
    b.SetStaffGap(kGap);
    b.Clef(treble ? kTreble : kBass);
    x = 150;
    // Accidentals in chords.
    x = WriteChords(h, b, x, 110,
                    treble ? std::vector<ChordSpec>{Ch({126, 128, 130}, 4, kUp, 0, {S, 0, S}),
                                                    Ch({132, 133, 136}, 4, kDown, 0, {F, F, 0}),
                                                    Ch({129, 131, 132, 134}, 4, kUp, 0, {S, 0, 0, S}),
                                                    Ch({133, 135, 137}, 3, kDown, 0, {0, F, 0})}
                           : std::vector<ChordSpec>{Ch({127, 129, 131}, 4, kUp, 0, {S, 0, S}),
                                                    Ch({132, 134, 136}, 4, kDown, 0, {0, 0, F}),
                                                    Ch({129, 131, 132, 134}, 4, kUp, 0, {0, S, 0, S}),
                                                    Ch({133, 135, 137}, 3, kDown, 0, {0, 0, F})});
    // Ledger-line notes above (treble) and below (bass).
    if (x >= 0)
      x = WriteChords(h, b, x + 20, 100,
                    treble ? std::vector<ChordSpec>{Ch({138}, 4, kDown), Ch({140}, 4, kDown), Ch({142}, 4, kDown),
                                                    Ch({138, 140}, 4, kDown)}
                           : std::vector<ChordSpec>{Ch({126}, 4, kUp), Ch({124}, 4, kUp), Ch({122}, 4, kUp),
                                                    Ch({124, 126}, 4, kUp)});
    if (x < 0) return false;
    x += 20;
    if (treble) {
      // Two voices sharing a head: an up and a down stem on one head.
      for (int step : {133, 135}) {
        if (b.AddVoices(Notes(x, {step}, 4, kUp), Notes(x, {step}, 4, kDown)) < 0) return false;
        x += 100;
      }
      // One stem line carrying two voices: the lower voice's head right of the line.
      for (auto [upper, lower] : {std::pair{135, 132}, std::pair{134, 131}}) {
        // The lower chord is shifted by one head's width: an up stem stands at the right of its
        // head and a down stem at the left of its own, so the two fall on one line.
        if (b.AddVoices(Notes(x, {upper}, 4, kUp), Notes(x + head.cx, {lower}, 4, kDown)) < 0) return false;
        x += 110;
      }
      // A beam across the staves: g' and b' down, then e and c of the bass staff up, the beam between.
      const int id = NewRecordId(), beamY = 175;
      // The last two notes belong to the staff below but are first given in treble steps. 260
      // units are 26 steps, so 133 becomes 107, at y 290, which is 30 below the lower staff's top
      // line.
      const int steps[4] = {130, 132, 133 - kGap / 10, 131 - kGap / 10};
      for (int k = 0; k < 4; ++k) {
        const int dir = k < 2 ? kDown : kUp;
        const int counts = k == 0 ? 1 : k == 3 ? 0x10 : 0x11;
        // StemRect works with the treble steps, so an up stem here runs from the beam at 175 down
        // to its note on the lower staff.
        const int stem = b.Add(Notes(x + k * 60, {steps[k]}, 5, dir).Beamed({id, 4, k}, beamY, counts));
        if (stem < 0) return false;
        if (dir == kUp)
          ForEachStemNote(CursorStream(h, 0), stem, [&](int, uint8_t* n) {
            // The extent is settled by now, so the stored step is raised by 26 again, 107 to 133,
            // to be the step on the note's own staff, and the flag records that this is the staff
            // below.
            n[note::kStep] = static_cast<uint8_t>(n[note::kStep] + kGap / 10);
            n[note::kFlags] |= note::kOnStaffBelow;
            return false;
          });
      }
    } else {
      x = WriteChords(h, b, x, 100, {Ch({131}, 4, kUp), Ch({133}, 4, kDown), Ch({135}, 4, kDown), Ch({134}, 4, kDown)});
      if (x < 0) return false;
    }
    if (!b.ok()) return false;
  }
  CursorLeavePart(h, 0);
  return true;
}

namespace {

// Whole-note fractions of a group: 2^(2 - code) with its dots, two thirds in a triplet.
double CaseLength(const CaseChord& c) {
  // Code 2 is a whole note and 4 a quarter; codes below 2 also count as a whole. A dotted quarter
  // is 0.25 + 0.125 = 0.375 and a triplet eighth 0.125 * 2 / 3 = 1/12.
  double length = 1.0 / (1 << std::max(c.code - 2, 0)), add = length;
  for (int d = 0; d < c.dots; ++d) length += (add /= 2);
  return c.tripletIndex >= 0 ? length * 2 / 3 : length;
}

// Sets the accidentals and tie bits of the notes that follow a stem record.
void FinishCaseStem(ScoreHeader* h, int stem, const CaseChord& c) {
  uint8_t* stream = CursorStream(h, 0);
  uint8_t* s = StreamRecordAt(stream, stem);
  s[17] = static_cast<uint8_t>(c.dots);
  size_t i = 0;
  // Starts behind the stem record, steps by the length in byte 4 and stops at the next stem,
  // column or barline, so another stem's notes are not touched. Triplet records in between are
  // passed over.
  for (int at = stem + s[4]; at < StreamSendOffset(stream) && i < c.steps.size();) {
    uint8_t* r = StreamRecordAt(stream, at);
    const int kind = RecordGetKind(r);
    if (kind == kKindVrte || kind == kKindStem || kind == kKindBarl) break;
    if (kind == kKindNote) {
      r[12] = static_cast<uint8_t>(i < c.accidentals.size() ? c.accidentals[i] : 0);
      // Sets just the tie bits on the notes; no tie curve records are written for these scores.
      r[11] = static_cast<uint8_t>((c.tieOut ? 0x80 : 0) | (c.tieIn ? 0x08 : 0));
      ++i;
    }
    // A zero length would keep the walk on one record for good.
    if (r[4] == 0) break;
    at += r[4];
  }
}

// Writes one measure of a table of voices from `left`, `measureWidth` wide: a column per onset
// holding the groups that start together, rests as stems without notes; a triplet's first group
// takes a new identifier into `triplet`.
bool WriteCaseMeasure(ScoreHeader* h, StaffWriter& w, const std::vector<std::vector<CaseChord>>& voices, int left,
                      int measureWidth, int numerator, int denominator, int& triplet) {
  // Keyed by onset, so the map's order gives the columns from left to right. The pointers refer to
  // the caller's table, which must stay in place until the columns are written.
  std::map<long, std::vector<std::pair<int, const CaseChord*>>> columns;
  for (size_t v = 0; v < voices.size(); ++v) {
    double at = 0;
    for (const CaseChord& c : voices[v]) {
      // Onsets become whole numbers of 1/3072, which suits both halves and thirds: a quarter is
      // 768 and a triplet eighth 256. Rounding brings three added thirds back to 768, so voices
      // that meet share a column in spite of floating-point error.
      columns[std::lround(at * 3072)].emplace_back(static_cast<int>(v), &c);
      at += CaseLength(c);
    }
  }
  const double whole = static_cast<double>(numerator) / denominator;
  for (const auto& [onset, groups] : columns) {
    // Time is spread evenly over the measure less 60 units. In 4/4 with a width of 460, beat 3 has
    // onset 1536, half the measure, and stands at left + 20 + 200.
    const int x = left + 20 + static_cast<int>(onset / 3072.0 / whole * (measureWidth - 60));
    const RECT box{x, 0, x + Head().cx + 2, kHeight};
    const int column = w.Append(kKindVrte, box);
    if (column < 0) return false;
    w.Rec(column)[16] = static_cast<uint8_t>(groups.size());
    for (const auto& [voice, c] : groups) {
      // An empty step list is a rest. It takes this branch and gets no notes, so StemRect, which
      // needs at least one step, is not reached.
      if (c->steps.empty()) {
        const int rest = w.Append(kKindStem, box);
        if (rest < 0) return false;
        w.Rec(rest)[stem::kDuration] = static_cast<uint8_t>(c->code);
        w.Rec(rest)[stem::kDots] = static_cast<uint8_t>(c->dots);
        w.Rec(rest)[stem::kVoice] = static_cast<uint8_t>(voice);
        continue;
      }
      // With two or more voices the first has its stems up and the others down; a single voice has
      // them up.
      Chord chord = Notes(x, c->steps, c->code, voices.size() > 1 && voice ? kDown : kUp);
      if (c->tripletIndex >= 0) {
        // The identifier lives with the caller, so the second and third groups, in later columns,
        // find the one the first took.
        if (c->tripletIndex == 0) triplet = NewRecordId();
        chord.Triplet({triplet, 3, c->tripletIndex});
        // There is no beam, so this height serves to place the bracket, 25 to 45 units above it.
        chord.beamY = StepY(chord.steps.front()) - kStemLength;
      }
      const int stem = w.AddStem(chord, voice);
      if (stem < 0) return false;
      FinishCaseStem(h, stem, *c);
    }
  }
  return true;
}

}  // namespace

bool BuildCaseScore(CEMFScore& score, const CaseScore& spec) {
  SetRecordIdCounter(100);
  if (!SetUpScore(score, "Playback case", "", spec.tempo) || !AddSystem(score, 700, 260)) return false;
  ScoreHeader* h = score.GetHeader();
  if (!OnStaff(h, 0, 0)) return false;
  StaffWriter w(h);
  // At least 1, so that the division below holds for a case without measures; the loop then writes
  // none.
  const int measures = std::max<int>(1, static_cast<int>(spec.measures.size()));
  // With four measures a measure is (2080 - 220 - 20) / 4 = 460 wide, and the last barline stands
  // at 2060.
  const int first = 220, measureWidth = (kWidth - first - 20) / measures;
  w.Barline(0, -1, 0x81, false);
  w.Clef(spec.clef);
  // A negative key counts flats, so -3 is three flats; zero writes no key record.
  if (spec.key) w.KeyAt(80, spec.clef, spec.key < 0 ? key_sig::kFlats : key_sig::kSharps, std::abs(spec.key));
  w.Time(spec.numerator, spec.denominator);
  // Kept outside the loop because it holds the identifier of the triplet in progress.
  int triplet = 0;
  for (int m = 0; m < measures && m < static_cast<int>(spec.measures.size()); ++m) {
    const int left = first + m * measureWidth;
    if (!WriteCaseMeasure(h, w, spec.measures[static_cast<size_t>(m)], left, measureWidth, spec.numerator,
                          spec.denominator, triplet))
      return false;
    w.Barline(left + measureWidth, m + 2, 0x81, false);
  }
  return w.ok();
}

bool BuildTableScore(CEMFScore& score, const TableScore& spec) {
  SetRecordIdCounter(100);
  ScoreHeader* h = score.GetHeader();
  constexpr int kTopMargin = 450, kHeadingY = 250, kGap = 140, kSystemGap = 160;
  Put16(h->staffKinds, 0, 1);
  Put16(h->staffKinds, 2, 5);
  Put16(h->staffKinds, 4, kHeight);
  uint8_t* f = h->pageFormat;
  Put16(f, page_format::kSetMarker, 1);
  Put16(f, page_format::kSetup, 1);
  Put16(f, page_format::kDpi, 300);
  Put16(f, page_format::kWidth, 2480);
  Put16(f, page_format::kHeight, 3508);
  Put16(f, page_format::kTopMargin, kTopMargin);
  Put16(f, page_format::kBottomMargin, 150);
  Put16(f, page_format::kLeftMargin, kStaffLeft);
  Put16(f, page_format::kRightMargin, 2480 - kStaffRight);
  std::snprintf(h->title, sizeof h->title, "%s", spec.title);
  h->tempo = static_cast<int16_t>(spec.tempo);
  h->tempoBeat = 4;
  LoadDefaultInstrumentTable(h->instruments);
  const int staves = static_cast<int>(spec.staves.size());
  if (staves < 1 || !ScoreInsertPart(score.GetStore(), h, kNextIndex, spec.partName, "")) return false;
  uint8_t* part = h->rows[0].partBlock;
  // The part takes its own copy of the page format, so the score's must be complete by now.
  std::memcpy(part + part_block::kPageFormat, f, page_format::kSize);
  part[part_block::kHeadingOptions] = 1;
  Put16(part, part_block::kHeadingY, kHeadingY);
  uint8_t* table = part + part_block::kStaffTable;
  Put16(table, staff_table::kSet, 1);
  Put16(table, staff_table::kCount, staves);
  for (int i = 0; i < staves; ++i) {
    uint8_t* e = staff_table::Entry(table, i);
    e[staff_table::kId] = static_cast<uint8_t>(i);
    Put16(e, staff_table::kDistance, i + 1 < staves ? kGap : kSystemGap);
    // The group opens with 0x200 on the first staff and closes with 0x400 on the last, with 0
    // between; for a single staff nothing is written.
    if (staves > 1) Put16(e, staff_table::kGroups, i == 0 ? 0x200 : i + 1 == staves ? 0x400 : 0);
    StaffSetOwnNames(h, 0, i, spec.staves[static_cast<size_t>(i)].name, "");
  }
  if (!ScoreInsertPage(score.GetStore(), h, kNextIndex)) return false;
  // Staves lie 80 + 140 = 220 apart, so three make a system 2 * 220 + 80 = 520 high, and the next
  // system begins 520 + 160 = 680 lower.
  const int pitch = kHeight + kGap;
  int top = kTopMargin, measure = 0, triplet = 0;
  for (size_t y = 0; y < spec.systemMeasures.size(); ++y) {
    const int width = y < spec.systemWidths.size() ? spec.systemWidths[y] : kWidth;
    const int right = kStaffLeft + width, height = (staves - 1) * pitch + kHeight;
    ShortRect rect{};
    rect.Assign(kStaffLeft, top, right, top + height);
    if (!ScoreInsertSystem(score.GetStore(), h, kNextIndex, &rect) || !SystemBuildStaves(h)) return false;
    const int system = CursorGetSystemIndex(h, 0);
    const int count = spec.systemMeasures[y], opening = 220, measureWidth = (width - opening - 20) / std::max(count, 1);
    for (int st = 0; st < staves; ++st) {
      if (!CursorSeekStaff(h, 0, 0, 0, system, st, 0, false)) return false;
      const int staffTop = top + st * pitch;
      CursorGetStaffRect(h, 0)->Assign(kStaffLeft, staffTop, right, staffTop + kHeight);
      // A narrower system records how much it lacks on the right: a width of 1500 gives 580.
      Put16(CursorStream(h, 0), stream::kRightIndent, kWidth - width);
      const TableStaff& staff = spec.staves[static_cast<size_t>(st)];
      StaffWriter w(h);
      w.SetStaffGap(pitch);
      w.Barline(0, -1, 0x81, st + 1 < staves);
      w.Clef(staff.clef);
      if (spec.key) w.KeyAt(80, staff.clef, spec.key < 0 ? key_sig::kFlats : key_sig::kSharps, std::abs(spec.key));
      if (y == 0) w.Time(spec.numerator, spec.denominator);
      for (int m = 0; m < count; ++m) {
        // `measure` counts the measures of the earlier systems, so the index runs through the
        // whole part while m starts again on a new system.
        const size_t index = static_cast<size_t>(measure + m);
        const int left = opening + m * measureWidth;
        const int span = index < spec.spans.size() ? spec.spans[index] : 1;
        if (span > 1) {
          // A rest over several measures takes one place in the table, with a 40-unit box centred
          // in it, and its number of measures goes into the duration byte beside the measure-rest
          // bit.
          const RECT box{left + measureWidth / 2 - 20, 20, left + measureWidth / 2 + 20, 60};
          const int column = w.Append(kKindVrte, box);
          const int rest = column < 0 ? -1 : w.Append(kKindStem, box);
          if (rest < 0) return false;
          w.Rec(column)[16] = 1;
          w.Rec(rest)[stem::kDuration] = static_cast<uint8_t>(stem::kMeasureRest | span);
        } else if (index < staff.measures.size() &&
                   !WriteCaseMeasure(h, w, staff.measures[index], left, measureWidth, spec.numerator, spec.denominator,
                                     triplet)) {
          return false;
        }
        // Written even when the staff has no entry for the measure. The number is left at 0 for
        // PartRenumberMeasures, which runs after the last system; type 132 is 0x84, the closing
        // line the fixture score also uses.
        w.Barline(left + measureWidth, 0, m + 1 == count && y + 1 == spec.systemMeasures.size() ? 132 : 0x81,
                  st + 1 < staves);
      }
      if (!w.ok()) return false;
    }
    measure += count;
    top += height + kSystemGap;
  }
  PartRenumberMeasures(h, 0);
  if (spec.arpeggioMeasure >= 0 && staves >= 2) {
    // The first column of the measure on both staves, selected, takes one arpeggio over them.
    int x = -1;
    // `first` is the number of measures before system y. With systems of 4 and 3 measures, measure
    // 5 is found at y 1 with first 4, so it is the second measure there.
    for (int y = 0, first = 0; y < static_cast<int>(spec.systemMeasures.size()); first += spec.systemMeasures[y++])
      if (spec.arpeggioMeasure < first + spec.systemMeasures[y]) {
        const int count = spec.systemMeasures[y];
        const int width = y < static_cast<int>(spec.systemWidths.size()) ? spec.systemWidths[y] : kWidth;
        // Must give exactly the x that WriteCaseMeasure used for onset 0, because ColumnAtX
        // compares for equality. The second of three measures at full width gives 220 + 613 + 20 =
        // 853.
        x = 220 + (spec.arpeggioMeasure - first) * ((width - 240) / std::max(count, 1)) + 20;
        if (!CursorSeekStaff(h, 0, 0, 0, y, 0, 0, false)) return false;
        break;
      }
    const int system = CursorGetSystemIndex(h, 0);
    CScore sc(score.GetStore(), h);
    for (int st = 0; st < 2; ++st) {
      if (!CursorSeekStaff(h, 0, 0, 0, system, st, 0, false)) return false;
      SelectColumn(h, ColumnAtX(h, x), true);
    }
    if (!CursorSeekStaff(h, 0, 0, 0, system, 0, 0, false)) return false;
    CArpeggioCursor both(&sc, 0, -1);
    const int made = both.InsertOverSelection(1, false);
    // The selection is taken off both staves before the answer is tested, so it does not outlive a
    // failed insert.
    for (int st = 0; st < 2; ++st) {
      if (!CursorSeekStaff(h, 0, 0, 0, system, st, 0, false)) return false;
      SelectColumn(h, ColumnAtX(h, x), false);
    }
    if (made < 0 || (made >> 16) == 0) return false;
  }
  CursorLeavePart(h, 0);
  return true;
}
