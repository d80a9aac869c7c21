// The symbols of a staff in an exported file: notes, rests, stems and what hangs on them, clefs,
// signatures, marks and lines, texts, lyrics and guitar chords.
#include <gtest/gtest.h>

#include <QProcess>
#include <algorithm>
#include <utility>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "interchange/niff/niff_codes.h"
#include "interchange/niff/niff_exporter.h"
#include "interchange/niff/tests/exported_file.h"
#include "platform/testing/scratch_dir.h"
#include "score/model/record_fields.h"
#include "score/model/staff_stream.h"
#include "score/model/tests/score_fixture.h"
#include "score/model/text_area.h"

namespace {

int SymU16(const QByteArray& b, int at) { return ExportedU16(b, at); }
// Signed reading matters for fields that can be negative: in the time signature "time -1,255" the
// first byte prints through SymS8, the second through SymU8, where a byte of all ones shows as
// 255.
int SymS8(const QByteArray& b, int at) { return static_cast<int8_t>(b[at]); }
int SymU8(const QByteArray& b, int at) { return static_cast<uint8_t>(b[at]); }

// A chunk as one short text: its id, its fixed fields and its tags other than placements and
// voices, "note 4,4,3/8 22=1,0,0".
std::string SymDescribe(const ExportedChunk& c, const ExportedFile& f) {
  // Files of version "6b" hold string offsets in four bytes, others in two. So w is also the
  // position of the first field after a leading string: the verse byte of "lyrc", and the beat's
  // numerator, denominator and rate of "tmpo".
  const bool wide = f.version == "6b";
  const int w = wide ? 4 : 2;
  auto str = [&](int at) {
    // The low half is masked because SymU16 may return a negative number, whose sign bits would
    // otherwise overwrite the high half. Two halves of all ones give -1, which prints as "-" for
    // no string.
    const int offset = wide ? static_cast<int>((SymU16(c.fixed, at) << 16) | (SymU16(c.fixed, at + 2) & 0xFFFF))
                            : SymU16(c.fixed, at);
    return offset < 0 ? std::string("-") : "'" + f.String(offset) + "'";
  };
  std::string s = c.id;
  const std::string& id = c.id;
  // The value pair after the comma is the time value: "note 4,4,3/8" is shape 4 on step 4 lasting
  // three eighths. The step is read signed, so positions below the bottom line stay readable. An
  // id that no branch names prints bare, as "stem" and "barl" do.
  if (id == "note" || id == "rest")
    s += " " + std::to_string(SymU8(c.fixed, 0)) + "," + std::to_string(SymS8(c.fixed, 1)) + "," +
         std::to_string(SymU16(c.fixed, 2)) + "/" + std::to_string(SymU16(c.fixed, 4));
  else if (id == "tmsl")
    s += std::to_string(SymU8(c.fixed, 0)) + ":" + std::to_string(SymU16(c.fixed, 1)) + "/" + std::to_string(SymU16(c.fixed, 3));
  else if (id == "acdl" || id == "pren" || id == "dynm" || id == "hrpn" || id == "keys" || id == "fing" || id == "pdlp")
    s += " " + std::to_string(SymS8(c.fixed, 0));
  else if (id == "artc" || id == "ornm")
    s += " " + std::to_string(SymU16(c.fixed, 0));
  else if (id == "clef")
    s += " " + std::to_string(SymU8(c.fixed, 0)) + "," + std::to_string(SymS8(c.fixed, 1)) + "," + std::to_string(SymS8(c.fixed, 2));
  else if (id == "time")
    s += " " + std::to_string(SymS8(c.fixed, 0)) + "," + std::to_string(SymU8(c.fixed, 1));
  else if (id == "rept")
    s += " " + std::to_string(SymU16(c.fixed, 0)) + "," + std::to_string(SymU8(c.fixed, 2));
  else if (id == "beam" || id == "tmlo")
    s += " " + std::to_string(SymU8(c.fixed, 0)) + "," + std::to_string(SymU8(c.fixed, 1));
  else if (id == "lyrc")
    s += " " + str(0) + " v" + std::to_string(SymU8(c.fixed, w));
  else if (id == "text" || id == "chrd")
    s += " " + str(0);
  else if (id == "tmpo")
    s += " " + str(0) + " " + std::to_string(SymU16(c.fixed, w)) + "/" + std::to_string(SymU16(c.fixed, w + 2)) + " " +
         std::to_string(SymU16(c.fixed, w + 4));
  else if (id == "gtgr")
    s += " " + std::to_string(SymU8(c.fixed, 0)) + "," + std::to_string(SymU8(c.fixed, 1)) + "," + str(2);
  else if (id == "octv")
    s += " " + std::to_string(SymU8(c.fixed, 0)) + "," + std::to_string(SymU8(c.fixed, 1)) + "," +
         std::to_string(SymU8(c.fixed, 2)) + "," + str(3);
  // Tags print in file order, so an expected line also fixes the order in which the exporter
  // writes them. Placements, voices and Bezier points are left out, which keeps the case tables
  // free of coordinates.
  for (int tag : c.tagOrder) {
    if (tag == kNiffTagAbsolutePlacement || tag == kNiffTagVoiceId || tag == kNiffTagBezierIncoming ||
        tag == kNiffTagBezierOutgoing)
      continue;
    const QByteArray d = c.tags.at(tag);
    s += " " + std::to_string(tag);
    // This tag's data is itself a chunk id, so it prints as text: "3=tmsl" hangs the symbol on the
    // time slice, "3=ornm" on the ornament before it.
    if (tag == kNiffTagAnchorOverride) {
      s += "=" + d.toStdString();
      continue;
    }
    // A tag without data is a plain mark and shows only its number, like the 38 of a small clef.
    if (d.isEmpty()) continue;
    s += "=";
    // Two bytes print as one 16-bit number, "17=40"; one byte or more than two print as separate
    // signed bytes, "22=1,0,0". A tag made of two single bytes would therefore also show as one
    // number.
    if (d.size() == 2) {
      s += std::to_string(SymU16(d, 0));
      continue;
    }
    for (int i = 0; i < d.size(); ++i) s += (i ? "," : "") + std::to_string(SymS8(d, i));
  }
  return s;
}

// Builds a small score record by record at the fixture's cursor, exports it to a file in the
// scratch directory, and reads that file back as short text lines. The order is fixed: Build, then
// Add and its helpers, with Seek to change staff or system, then Export, then Symbols for the same
// format. Records go in stream order, so a stem must follow its column and the notes must follow
// their stem.
class NiffSymbolExport : public ScoreFixture {
 public:  // the case tables build through a reference to the fixture
  using ScoreFixture::Restart;
  // The kinds and format must be set up before the part is added, and the score is made over the
  // fixture's store and header. Changes to the header after Build still reach the export, as the
  // tempo test relies on. The cursor ends at the first staff of the first system.
  void Build(int staves = 1, int systems = 1, int staffHeight = 40) {
    SetUpKindsAndFormat(staffHeight);
    ASSERT_NO_FATAL_FAILURE(AddPart(staves, 1, systems, 0));
    score = std::make_unique<CScore>(store, header);
    // Without this, each expected list would start with a "tmpo" line, as the test of the score's
    // tempo shows.
    header->tempo = -1;  // no initial tempo chunk
    ASSERT_NO_FATAL_FAILURE(Seek(0));
  }
  // ASSERT in a void helper leaves only the helper, so callers wrap this in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well; otherwise records would go to the wrong
  // staff.
  void Seek(int staff, int system = 0) { ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, system, staff, 0, false)); }
  // The record goes in at the cursor's send offset, so the order of calls, not x, decides the
  // order in the stream. Callers fill the remaining fields through the returned pointer.
  uint8_t* Add(int kind, int x = 0) {
    uint8_t* rec = PutRecord(StreamSendOffset(S()), kind, x);
    EXPECT_NE(rec, nullptr);
    return rec;
  }
  uint8_t* Column(int x) { return Add(kKindVrte, x); }
  // A stem of `code` with `notes` notes, up unless `down`; flags from stem::k*.
  uint8_t* Stem(int x, int code, int notes = 1, uint8_t flags = stem::kUp, int dots = 0) {
    uint8_t* rec = Add(kKindStem, x);
    rec[stem::kDuration] = static_cast<uint8_t>(code);
    rec[stem::kDots] = static_cast<uint8_t>(dots);
    // The note count shares the byte with the direction and flag bits, above them. A count of 0
    // makes the stem a rest: Stem(50, 4, 0) exports as "rest 4,4,1/4".
    rec[stem::kFlags] = static_cast<uint8_t>(flags | (notes << stem::kNoteCountShift));
    return rec;
  }
  uint8_t* Note(int step = 4, uint8_t accidental = 0) {
    uint8_t* rec = Add(kKindNote);
    // Steps count lines and spaces up from the bottom line, so the default 4 is the middle line of
    // a five-line staff and comes out as the second number of "note 4,4,1/4".
    rec[note::kStep] = static_cast<uint8_t>(note::kBottomLineStep + step);
    rec[note::kAccidental] = accidental;
    return rec;
  }
  // A chord column of one note.
  void Chord(int x, int code = 4, uint8_t flags = stem::kUp) {
    Column(x);
    Stem(x, code, 1, flags);
    Note();
  }
  int AddText(const char* text, int style) {
    const int id = StreamTextArea(score.get(), 0).AddString(text);
    EXPECT_GT(id, 0);
    // The style is set apart from the string, by the id that AddString gives; the same id is what
    // a text record or a column's lyric field stores.
    TextAreaSetStyle(S(), id, style);
    return id;
  }
  // Formats 4, 5 and 6 use the same NIFF call and differ only in its switches: 4 turns the first
  // off, 5 turns all four on, 6 has just the first on. Format 7 goes through the separate FFIN
  // call. The format number is part of the file name, so Symbols must be given the same one.
  int Export(int format) {
    CNiffExporter exporter;
    const QString path = dir.file(QStringLiteral("s%1.nif").arg(format));
    return format == 7 ? exporter.ExportFfin(*score, path)
                       : exporter.ExportNiffParts(*score, path, format != 4, format == 5, format == 5, format == 5);
  }
  // The described chunks of the staves, after their headers and staff names.
  std::vector<std::string> Symbols(int format = 6) {
    const ExportedFile f = ReadExported(dir.file(QStringLiteral("s%1.nif").arg(format)));
    EXPECT_TRUE(f.errors.empty());
    std::vector<std::string> out;
    for (const ExportedChunk& c : f.chunks) {
      // The path test keeps only chunks inside a staff list; the staff header and any chunk with a
      // staff name tag would repeat in each case without saying anything about its symbols.
      if (c.path.find("/staf") == std::string::npos || c.id == "sthd" || c.tags.count(kNiffTagStaffName)) continue;
      out.push_back(SymDescribe(c, f));
    }
    return out;
  }
  std::vector<std::string> Exported(int format = 6) {
    EXPECT_EQ(Export(format), kNiffExportDone);
    return Symbols(format);
  }
  // Quarter notes 40 apart carrying the syllables (texts of the lyric style), exported: the lyric chunks.
  std::vector<std::string> ExportedLyrics(const std::vector<std::string>& syllables, int format) {
    // Each syllable gets its own column with a one-note quarter, at x 50, 90, 130 and so on, since
    // a lyric is stored in a column field rather than as a record of its own.
    for (size_t i = 0; i < syllables.size(); ++i) {
      const int x = 50 + 40 * static_cast<int>(i);
      Put16(Column(x), column::kLyric, AddText(syllables[i].c_str(), 0x8000));
      Stem(x, 4);
      Note();
    }
    std::vector<std::string> lyrics;
    // rfind with position 0 is a prefix test: it can only match at the start, so a "lyrc" inside
    // another line's text does not count.
    for (const std::string& line : Exported(format))
      if (line.rfind("lyrc", 0) == 0) lyrics.push_back(line);
    return lyrics;
  }

  ScratchDir dir;
  std::unique_ptr<CScore> score;
};

using Lines = std::vector<std::string>;

// A small score and the symbols its staff exports.
struct SymCase {
  const char* name;
  std::function<void(NiffSymbolExport&)> build;
  Lines expected;
};

// Each case starts from a fresh one-staff, one-system score, so ids and time positions begin at
// zero again and no case depends on the one before. A failed Build ends the run, while a wrong
// symbol list is reported and the remaining cases still run.
template <size_t N>
void RunSymCases(NiffSymbolExport& t, const SymCase (&cases)[N]) {
  for (const SymCase& c : cases) {
    SCOPED_TRACE(c.name);
    t.Restart();
    ASSERT_NO_FATAL_FAILURE(t.Build());
    c.build(t);
    EXPECT_EQ(t.Exported(), c.expected);
  }
}

}  // namespace

// "tmsl2:" lines give the time of an event inside its measure, and "tmsl1:" follows a barline;
// after it the event times start again at 0/1. A chord comes as its slice, the stem with its
// marks, beams and tuplets, then the notes.
TEST_F(NiffSymbolExport, NotesRestsAndWhatHangsOnThem) {
  const SymCase cases[] = {
      {"dotted quarter, stem up",
       [](NiffSymbolExport& t) {
         t.Column(50);
         // One dot adds half the value: 1/4 becomes 3/8 in the note, and the dot itself is a
         // separate "augd" chunk after it.
         t.Stem(50, 4, 1, stem::kUp, 1);
         t.Note(4);
       },
       {"tmsl2:0/1", "stem 17=40 22=0,1,0", "note 4,4,3/8 22=1,0,0", "augd"}},
      {"flags of an eighth and a sixteenth",
       [](NiffSymbolExport& t) {
         // Duration codes halve with each step: 4 is a quarter, 5 an eighth, 6 a sixteenth. The
         // number of flags in tag 27 follows, 1 and then 2, and the second slice stands at 1/8,
         // the length of the first chord.
         t.Chord(50, 5, stem::kUp | stem::kFlagsDrawn);
         t.Chord(80, 6, stem::kDown | stem::kFlagsDrawn);
       },
       {"tmsl2:0/1", "stem 17=40 22=0,1,0 27=1", "note 4,4,1/8 22=1,0,0", "tmsl2:1/8",
        "stem 17=40 22=0,2,0 27=2", "note 4,4,1/16 22=1,0,0"}},
      {"three beamed eighths, the link gone after the last",
       [](NiffSymbolExport& t) {
         for (int i = 0; i < 4; ++i) {
           t.Column(50 + 30 * i);
           // The two halves of the byte become the two fields of the chunk: 0x01 exports as "beam
           // 0,1" and 0x10 as "beam 1,0".
           t.Stem(50 + 30 * i, 5)[stem::kBeamLines] = i == 0 ? 0x01 : 0x10;
           uint8_t* b = t.Add(i == 0 ? kKindBeam : kKindBeamCont);
           if (i == 0) {
             Put16(b, beam::kId, 7);
             // The beam claims three stems but four follow. The first three chunks share
             // identifier 0 with a node count of 3; the fourth still gets a "beam" chunk, but
             // without tag 18, so the nodes in the file match the count.
             b[beam::kStemCount] = 3;
           } else {
             Put16(b, beam_cont::kId, 7);
             // A continuation repeats the stem count of the whole beam in byte 10 and holds its
             // own index in byte 11, where the start is index 0.
             b[10] = 3;
             b[11] = static_cast<uint8_t>(i);
           }
         }
       },
       {"tmsl2:0/1", "stem 17=40 22=0,1,0", "beam 0,1 18=0 28=3", "tmsl2:1/8", "stem 17=40 22=0,1,0", "beam 1,0 18=0",
        "tmsl2:1/4", "stem 17=40 22=0,1,0", "beam 1,0 18=0", "tmsl2:3/8", "stem 17=40 22=0,1,0", "beam 1,0"}},
      {"triplet eighths",
       [](NiffSymbolExport& t) {
         // Three eighths in the time of two: each lasts 1/8 * 2/3 = 1/12, so the slices stand at
         // 0, 1/12, 1/6 and the next chord at 1/4. The notes keep their written value of 1/8; the
         // ratio is only in tag 45 of the first "tupl".
         for (int i = 0; i < 3; ++i) {
           t.Column(50 + 30 * i);
           t.Stem(50 + 30 * i, 5);
           uint8_t* r = t.Add(i == 0 ? kKindTupl : kKindTupCont);
           if (i == 0) {
             Put16(r, tuplet::kId, 3);
             r[tuplet::kStemCount] = 3;
             r[tuplet::kNumber] = 3;
             r[tuplet::kNormal] = 2;
           } else {
             Put16(r, tuplet_cont::kId, 3);
             r[10] = 3;
             r[11] = static_cast<uint8_t>(i);
             r[tuplet_cont::kNumber] = 3;
             r[tuplet_cont::kNormal] = 2;
           }
           t.Note();
         }
         t.Chord(150);
       },
       {"tmsl2:0/1", "stem 17=40 22=0,1,0", "tupl 45=0,3,0,1,0,2,0,1,0,0 22=0,1,0 18=0 28=3", "note 4,4,1/8 22=1,0,0",
        "tmsl2:1/12", "stem 17=40 22=0,1,0", "tupl 18=0", "note 4,4,1/8 22=1,0,0", "tmsl2:1/6", "stem 17=40 22=0,1,0",
        "tupl 18=0", "note 4,4,1/8 22=1,0,0", "tmsl2:1/4", "stem 17=40 22=0,1,0", "note 4,4,1/4 22=1,0,0"}},
      {"whole rest in 3/4 and a rest of five measures",
       [](NiffSymbolExport& t) {
         uint8_t* time = t.Add(kKindTmsg, 20);
         time[time_sig::kNumerator] = 3;
         time[time_sig::kDenominator] = 4;
         t.Column(50);
         // A whole rest without notes fills its measure, whatever the signature: in 3/4 it lasts
         // 3/4, not 4/4, and the barline's slice stands at 3/4.
         t.Stem(50, 2, 0);
         uint8_t* bar = t.Add(kKindBarl, 70);
         Put16(bar, barline::kMeasure, 2);
         bar[barline::kType] = 0x81;
         t.Column(80);
         // The high bit marks a rest of several measures and the low bits count them: 0x85 is five
         // measures, 5 * 3/4 = 15/4, with the count also in tag 35.
         t.Stem(80, 0x85, 0);
       },
       {"time 3,4", "tmsl2:0/1", "rest 2,8,3/4", "tmsl2:3/4", "barl", "tmsl1:3/4", "tmsl2:0/1", "rest 12,4,15/4 35=5"}},
      {"sharp in parentheses",
       [](NiffSymbolExport& t) {
         t.Column(50);
         t.Stem(50, 4);
         // Both flags share the accidental byte but export as two chunks, "acdl" and then "pren",
         // after the note they belong to.
         t.Note(4, note::kSharp | note::kParentheses);
       },
       {"tmsl2:0/1", "stem 17=40 22=0,1,0", "note 4,4,1/4 22=1,0,0", "acdl 4", "pren 7"}},
      {"slur starting before a rest",
       [](NiffSymbolExport& t) {
         t.Column(50);
         // A rest cannot carry a slur, so the start waits for the next note: it is written in the
         // slice at 1/4, before that note, and the end comes after the same note.
         Put16(t.Add(kKindSlur, 50), slur::kId, 5);
         t.Stem(50, 4, 0);
         t.Chord(80);
         Put16(t.Add(kKindSlurEnd, 80), slur::kId, 5);
       },
       {"tmsl2:0/1", "rest 4,4,1/4", "tmsl2:1/4", "stem 17=40 22=0,1,0", "slur 18=0 28=2 44=1", "note 4,4,1/4 22=1,0,0",
        "slur 18=0"}},
      {"two grace eighths before a quarter",
       [](NiffSymbolExport& t) {
         // Grace notes take no time from the measure: they get no slice of their own and the
         // quarter after them stays at 0/1. Each is written with 1/32, and tag 14 holds its place
         // in the group as a fraction, 0/1 and then 1/32.
         for (int x : {40, 50}) {
           t.Add(kKindGrcn, x);
           t.Stem(x, 5);
           t.Note();
         }
         t.Chord(60);
         t.Chord(90);
       },
       {"tmsl2:0/1", "stem 17=40 22=0,1,0 37 38 14=0,0,0,1", "note 4,4,1/32 22=1,0,0",
        "stem 17=40 22=0,1,0 37 38 14=0,1,0,32", "note 4,4,1/32 22=1,0,0", "stem 17=40 22=0,1,0", "note 4,4,1/4 22=1,0,0",
        "tmsl2:1/4", "stem 17=40 22=0,1,0", "note 4,4,1/4 22=1,0,0"}},
      {"articulations, ornaments and a tremolo",
       [](NiffSymbolExport& t) {
         t.Column(50);
         uint8_t* s = t.Stem(50, 4);
         // Staccato and accent are small numbers packed into one byte at their own shifts, and
         // each gives its own "artc" chunk.
         s[stem::kArticulations] = (2 << stem::kStaccatoShift) | (3 << stem::kAccentShift);
         // The added 0x04 gives the turn an accidental, which is written small (tag 38) and
         // anchored to the ornament, so that it is not taken for the note's own.
         s[stem::kTurn] = stem::kMarkAbove | 0x04;
         s[stem::kTremolo] = 3;
         t.Note();
       },
       {"tmsl2:0/1", "stem 17=40 22=0,1,0", "artc 2 22=0,2,0", "artc 4 22=0,1,0", "ornm 5 22=0,1,0",
        "acdl 2 38 3=ornm 22=0,1,0", "tmlo 3,0", "note 4,4,1/4 22=1,0,0"}},
  };
  ASSERT_NO_FATAL_FAILURE(RunSymCases(*this, cases));
}

// The line is cut at the break, so each system gets both ends of its part: start and tag 25 on the
// first, tag 26 and end on the second. All four share identifier 0, and the first one's node count
// is 4 rather than 2. There is no barline, so the second chord goes on at 1/4.
TEST_F(NiffSymbolExport, ATieAcrossASystemBreakHasFourChunks) {
  ASSERT_NO_FATAL_FAILURE(Build(1, 2));
  Chord(50);
  uint8_t* start = Add(kKindTieb, 60);
  Put16(start, tie::kId, 9);
  start[tie::kFlags] = tie::kAcrossSystems;
  ASSERT_NO_FATAL_FAILURE(Seek(0, 1));
  Chord(50);
  uint8_t* end = Add(kKindTieEnd, 40);
  Put16(end, tie::kId, 9);
  end[tie::kFlags] = tie::kAcrossSystems;
  EXPECT_EQ(Exported(), (Lines{"tmsl2:0/1", "stem 17=40 22=0,1,0", "note 4,4,1/4 22=1,0,0", "tie  18=0 28=4 44=1",
                               "tie  18=0 25", "tmsl2:1/4", "stem 17=40 22=0,1,0", "note 4,4,1/4 22=1,0,0", "tie  18=0 26",
                               "tie  18=0"}));
}

TEST_F(NiffSymbolExport, ClefsSignaturesAndTheirMeasureLengths) {
  const SymCase cases[] = {
      {"treble, tenor and a small clef change",
       [](NiffSymbolExport& t) {
         // A clef with no key signature record after it is followed by "keys 0"; the record at 50
         // supplies that line for the second clef, so it does not appear twice. The change flag
         // only adds the small-size tag 38.
         t.Add(kKindClef, 20)[clef::kValue] = 1;
         t.Add(kKindClef, 40)[clef::kValue] = 5;
         t.Add(kKindKysg, 50);
         t.Add(kKindClef, 60)[clef::kValue] = clef::kChange | 2;
       },
       {"clef 1,2,0", "keys 0", "clef 3,6,0", "keys 0", "clef 2,6,0 38", "keys 0"}},
      {"key codes",
       [](NiffSymbolExport& t) {
         // Sharps export as their count and flats as 7 plus the count: three flats are 10, four
         // sharps are 4, and no accidentals are 0.
         const int keys[][2] = {{key_sig::kFlats, 3}, {key_sig::kSharps, 4}, {key_sig::kSharps, 0}};
         for (const auto& k : keys) {
           uint8_t* r = t.Add(kKindKysg, 30);
           r[key_sig::kType] = static_cast<uint8_t>(k[0]);
           r[key_sig::kCount] = static_cast<uint8_t>(k[1]);
         }
       },
       {"keys 10", "keys 4", "keys 0"}},
  };
  ASSERT_NO_FATAL_FAILURE(RunSymCases(*this, cases));
  // Time signatures: the chunk, and the measure length in the barline's time.
  const struct {
    // A top of 0 stands for a sign instead of numbers: 0 over 4 exports as -1 and 0 over 2 as -2,
    // both with a measure of 1/1. The length is reduced, so 6/8 puts the barline at 3/4.
    int top, bottom;
    Lines expected;
  } times[] = {
      {6, 8, {"time 6,8", "tmsl2:3/4", "barl", "tmsl1:3/4"}},
      {0, 4, {"time -1,255", "tmsl2:1/1", "barl", "tmsl1:1/1"}},
      {0, 2, {"time -2,255", "tmsl2:1/1", "barl", "tmsl1:1/1"}},
  };
  for (const auto& c : times) {
    SCOPED_TRACE(c.bottom);
    Restart();
    ASSERT_NO_FATAL_FAILURE(Build());
    uint8_t* time = Add(kKindTmsg, 20);
    time[time_sig::kNumerator] = static_cast<uint8_t>(c.top);
    time[time_sig::kDenominator] = static_cast<uint8_t>(c.bottom);
    // The measure holds no notes, so the barline's time can only come from the signature, not from
    // adding up what stands before it.
    uint8_t* bar = Add(kKindBarl, 300);
    Put16(bar, barline::kMeasure, 2);
    bar[barline::kType] = 0x81;
    EXPECT_EQ(Exported(), c.expected);
  }
}

TEST_F(NiffSymbolExport, MarksAndLines) {
  const SymCase cases[] = {
      {"dynamics, words and the codes left open",
       [](NiffSymbolExport& t) {
         // Three dynamics go in and two come out: kind 16 lies past the last one with a code, and
         // is left out instead of being written with a wrong one. The same holds for repeat kind
         // 12 below.
         for (int kind : {4, 15, 16}) t.Add(kKindDyns, 30)[dynamic::kKind] = static_cast<uint8_t>(kind);
         for (int value : {1, 2}) Put16(t.Add(kKindCres, 30), line_mark::kKind, value);
         for (int kind : {6, 11, 12}) t.Add(kKindRepe, 30)[repeat_sign::kValue] = static_cast<uint8_t>(kind);
       },
       {"dynm 3", "dynm 15", "dynm 17", "dynm 19", "rept 1,6", "rept 11,6"}},
      {"pedal line of three sections",
       [](NiffSymbolExport& t) {
         uint8_t* start = t.Add(kKindPedd, 30);
         Put16(start, pedal::kId, 2);
         // The count of 3 is used up by the start and the first two continuations, which share
         // identifier 0. The third continuation is past the count and carries -1, and the single
         // pedal mark after it has no identifier.
         Put16(start, pedal::kPartCount, 3);
         start[pedal::kKind] = 16;
         for (int i = 0; i < 3; ++i) {
           uint8_t* cont = t.Add(kKindPeddEnd, 40);
           Put16(cont, pedal_cont::kX, 10 * (i + 1));
           Put16(cont, pedal_cont::kStartId, 2);
           cont[pedal_cont::kKind] = 16;
         }
         t.Add(kKindPedl, 50)[mark::kValue] = 0;
       },
       {"pdlp 5 18=0 28=3 48=8 17=40", "pdlp 8 18=0", "pdlp 4 18=0", "pdlp 8 18=-1", "pdlp 2"}},
      {"octave line, fingering, bowing and breath mark",
       [](NiffSymbolExport& t) {
         uint8_t* start = t.Add(kKindAll8, 30);
         Put16(start, line_mark::kId, 4);
         // The text '8va' is derived from the kind and written on the first node only; the end has
         // zero fields and no string.
         Put16(start, line_mark::kKind, 0x1000);
         Put16(t.Add(kKindAll8End, 90), line_mark_cont::kStartId, 4);
         t.Add(kKindFing, 40)[mark::kValue] = 3;
         t.Add(kKindBowg, 40)[mark::kValue] = 0;
         // A breath mark has no chunk kind of its own here: it is written as a "rest" of shape 14
         // with zero duration, 0/1, so it does not move the time.
         t.Add(kKindBrth, 40);
       },
       {"octv 1,1,1,'8va' 18=0 48=8 28=2", "octv 0,0,0,- 18=0", "fing 3 3=tmsl", "artc 6 3=tmsl", "rest 14,4,0/1"}},
      {"sforzando nearer the next chord",
       [](NiffSymbolExport& t) {
         t.Chord(50);
         // At 95 the mark is 45 from the first chord and 5 from the second, so it is written in
         // the second chord's slice although its record comes before that chord.
         Put16(t.Add(kKindSfzd, 95), line_mark::kKind, 1);
         t.Chord(100);
       },
       {"tmsl2:0/1", "stem 17=40 22=0,1,0", "note 4,4,1/4 22=1,0,0", "tmsl2:1/4", "dynm 12", "stem 17=40 22=0,1,0",
        "note 4,4,1/4 22=1,0,0"}},
      {"trill with a line",
       [](NiffSymbolExport& t) {
         t.Chord(50);
         uint8_t* trill = t.Add(kKindTril, 60);
         // The width in tag 48 is taken from this extent, 140 - 56 = 84, not from the position of
         // the record at 60.
         record::Extent(trill)->Assign(56, 0, 140, 40);
         Put16(trill, trill::kId, 6);
         trill[trill::kKind] = 1;
         t.Chord(100);
         Put16(t.Add(kKindTrilEnd, 140), trill::kId, 6);
       },
       {"tmsl2:0/1", "stem 17=40 22=0,1,0", "note 4,4,1/4 22=1,0,0", "ornm 10 48=84 28=2 18=0 22=0,1,0", "tmsl2:1/4",
        "stem 17=40 22=0,1,0", "note 4,4,1/4 22=1,0,0", "ornm 10 18=0"}},
  };
  ASSERT_NO_FATAL_FAILURE(RunSymCases(*this, cases));
}

// The records link by number 4, the file by 0: identifiers are given out anew from 0. Start and
// end must get the same one although they are in different staves, or the two nodes would not
// meet.
TEST_F(NiffSymbolExport, AHairpinOverTwoStavesSharesOneIdentifier) {
  ASSERT_NO_FATAL_FAILURE(Build(2));
  uint8_t* start = Add(kKindDyna, 30);
  Put16(start, hairpin::kId, 4);
  start[hairpin::kKind] = hairpin::kCrescendo;
  ASSERT_NO_FATAL_FAILURE(Seek(1));
  Put16(Add(kKindDynaEnd, 90), hairpin::kId, 4);
  EXPECT_EQ(Exported(), (Lines{"hrpn 2 18=0 48=8 17=40 28=2", "hrpn 0 18=0"}));
}

TEST_F(NiffSymbolExport, TextsTempoMarksAndGuitarChords) {
  ASSERT_NO_FATAL_FAILURE(Build());
  const int text = AddText("\x04\x0dOne\x04\x0dTwo\x04\x0dThree", 2);
  Put16(Add(kKindText, 30), text_record::kTextId, text);
  Add(kKindTemp, 30)[tempo::kKind] = 0;
  Add(kKindTemp, 30)[tempo::kKind] = 9;  // no word of the table
  uint8_t* mark = Add(kKindTemk, 30);
  // A dotted quarter as beat exports as 3/8 with the rate after it; a metronome mark has no word,
  // so its string is "-".
  mark[tempo_mark::kBeatDuration] = 4;
  mark[tempo_mark::kBeatDots] = 1;
  Put16(mark, tempo_mark::kBpm, 80);
  uint8_t* chord = Add(kKindGuch, 40);
  // Roots count from C as 1, so 7 with the flat flag is B flat, written with "@" as the flat sign:
  // 'B@7'.
  chord[guitar_chord::kRoot] = 7 | guitar_chord::kFlat;
  std::memcpy(chord + guitar_chord::kSuffix, "7", 1);
  uint8_t* grid = Add(kKindGuch, 60);
  grid[guitar_chord::kRoot] = 1;
  // The high half of the byte is the number of strings, 6, and the low half the number of frets,
  // 4; the chunk has them the other way round, "gtgr 4,6".
  grid[guitar_chord::kDiagramSize] = 0x64;
  // Only fretted strings are stored, two bytes per string, and the untouched ones come out as 0 in
  // '032010'. The name of a chord with a diagram is anchored to the diagram, not to the time
  // slice.
  const int frets[] = {0, 3, 2, 0, 1, 0};
  for (int s = 0; s < 6; ++s)
    if (frets[s]) Put16(grid, guitar_chord::kStrings + 2 * s, guitar_chord::kDot | frets[s]);
  EXPECT_EQ(Exported(), (Lines{"text 'One' 13=2", "tmpo '' 0/0 0", "tmpo - 3/8 80", "chrd 'B@7' 3=tmsl",
                               "gtgr 4,6,'032010'", "chrd 'C' 3=gtgr"}));
}

// Format 6 puts the whole word in the first chunk, syllables split by a backslash and hyphen, with
// empty chunks of identifier -1 for the rest. Format 7 has the same strings but a real identifier,
// a node count of 4 and verse 0. Format 5 keeps each syllable as its own string.
TEST_F(NiffSymbolExport, HyphenatedLyricsByFileKind) {
  const struct {
    int format;
    Lines lyrics;
  } cases[] = {
      {6, {"lyrc 'Hal\\-le\\-lu\\-jah' v1 3=tmsl", "lyrc - v1 3=tmsl 18=-1", "lyrc - v1 3=tmsl 18=-1",
           "lyrc - v1 3=tmsl 18=-1"}},
      {7, {"lyrc 'Hal\\-le\\-lu\\-jah' v0 3=tmsl 18=0 28=4", "lyrc - v0 3=tmsl 18=0", "lyrc - v0 3=tmsl 18=0",
           "lyrc - v0 3=tmsl 18=0"}},
      {5, {"lyrc 'Hal' v1 3=tmsl 18=-1", "lyrc 'le' v1 3=tmsl 18=-1", "lyrc 'lu' v1 3=tmsl 18=-1",
           "lyrc 'jah' v1 3=tmsl 18=-1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    Restart();
    ASSERT_NO_FATAL_FAILURE(Build());
    EXPECT_EQ(ExportedLyrics({"\x04\x0eHal", "\x04\x0ele", "\x04\x0elu", "\x04\x0djah"}, c.format), c.lyrics);
  }
}

// Either dash link joins the syllables; a plain link or an extender does not.
TEST_F(NiffSymbolExport, LyricLinksThatJoin) {
  const struct {
    char link;
    Lines lyrics;
  } cases[] = {
      {'\x0c', {"lyrc 'to\\-day' v1 3=tmsl", "lyrc - v1 3=tmsl 18=-1"}},
      {'\x0e', {"lyrc 'to\\-day' v1 3=tmsl", "lyrc - v1 3=tmsl 18=-1"}},
      {'\x0d', {"lyrc 'to' v1 3=tmsl", "lyrc 'day' v1 3=tmsl"}},
      {'\x0f', {"lyrc 'to' v1 3=tmsl", "lyrc 'day' v1 3=tmsl"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.link));
    Restart();
    ASSERT_NO_FATAL_FAILURE(Build());
    // The last literal is split because "d" and "a" are hexadecimal digits: in one piece, \x0d
    // would swallow them into the escape.
    EXPECT_EQ(ExportedLyrics({std::string("\x04") + c.link + "to", "\x04\x0d" "day"}, 6), c.lyrics);
  }
}

// A syllable's extender over a note of its melisma is that note's lyric continuation in NIFF; it
// used to write nothing, and the import lost the extender.
TEST_F(NiffSymbolExport, AnExtenderContinuesItsSyllableOverTheMelisma) {
  const struct {
    int format;
    Lines lyrics;
  } cases[] = {
      {6, {"lyrc 'song' v1 3=tmsl", "lyrc - v1 3=tmsl 18=-1", "lyrc 'of' v1 3=tmsl"}},
      {4, {"lyrc 'song' v1 3=tmsl", "lyrc - v1 3=tmsl 18=-1", "lyrc 'of' v1 3=tmsl"}},
      {7, {"lyrc 'song' v0 3=tmsl", "lyrc 'of' v0 3=tmsl"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    Restart();
    ASSERT_NO_FATAL_FAILURE(Build());
    // The middle text has a link byte but no syllable, and its own note. In both NIFF formats it
    // becomes an empty chunk with identifier -1; in FFIN the note gets no lyric chunk at all.
    EXPECT_EQ(ExportedLyrics({"\x04\x0fsong", "\x04\x0f", "\x04\x0dof"}, c.format), c.lyrics);
  }
}

// The score's tempo has no mark on the page: NIFF hides its marking (tag 19), FFIN keeps it plain.
TEST_F(NiffSymbolExport, TheScoresTempoIsAHiddenMarking) {
  for (const auto& [format, first] :
       {std::pair{6, "tmpo - 1/4 96 19"}, std::pair{4, "tmpo - 1/4 96 19"}, std::pair{7, "tmpo - 1/4 96"}}) {
    SCOPED_TRACE(format);
    Restart();
    ASSERT_NO_FATAL_FAILURE(Build());
    // This has to come after Build, which sets the tempo to -1 to suppress the chunk.
    header->tempo = 96;
    header->tempoBeat = 4;
    Chord(50);
    const Lines symbols = Exported(format);
    // front() must not be called on an empty list, so this stops the test where an EXPECT would
    // let it go on.
    ASSERT_FALSE(symbols.empty());
    EXPECT_EQ(symbols.front(), first);
  }
}

TEST_F(NiffSymbolExport, DamagedAndSmallStaves) {
  // A staff four units high has no room for eight steps: rests and breath marks stand on its middle.
  ASSERT_NO_FATAL_FAILURE(Build(1, 1, 4));
  Column(50);
  Stem(50, 4, 0);
  Add(kKindBrth, 60);
  EXPECT_EQ(Exported(), (Lines{"tmsl2:0/1", "rest 4,4,1/4", "rest 14,4,0/1"}));

  // A crescendo word of another kind fails the export; nothing is written.
  Restart();
  ASSERT_NO_FATAL_FAILURE(Build());
  Put16(Add(kKindCres, 30), line_mark::kKind, 3);
  // Format 4 is used since this test has written s6.nif already: only a name not used before can
  // show that the failed export left no file.
  EXPECT_EQ(Export(4), kNiffExportNotBuilt);
  EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("s4.nif"))));

  // A slur start with no note after it on its staff is dropped, never attached on the next staff.
  Restart();
  ASSERT_NO_FATAL_FAILURE(Build(2));
  Column(50);
  Put16(Add(kKindSlur, 50), slur::kId, 5);
  Stem(50, 4, 0);
  ASSERT_NO_FATAL_FAILURE(Seek(1));
  Chord(50);
  // The list runs over both staves, each beginning at 0/1. A start kept pending past the end of
  // the first staff would show as a "slur" line before the note of the second.
  EXPECT_EQ(Exported(), (Lines{"tmsl2:0/1", "rest 4,4,1/4", "tmsl2:0/1", "stem 17=40 22=0,1,0", "note 4,4,1/4 22=1,0,0"}));
}

// Reading back the same kind also proves that no two kinds share a code. The first value past each
// range must give -1, the answer by which the export can leave such a mark out.
TEST(NiffCodes, EveryDynamicAndRepeatKindIsReadBackAsItself) {
  for (int kind = 0; kind < 16; ++kind) EXPECT_EQ(NiffDynamicKindOfCode(NiffDynamicCodeOfKind(kind)), kind) << kind;
  for (int kind = 0; kind < 12; ++kind) EXPECT_EQ(NiffRepeatKindOfCode(NiffRepeatCodeOfKind(kind)), kind) << kind;
  EXPECT_EQ(NiffDynamicCodeOfKind(16), -1);
  EXPECT_EQ(NiffRepeatCodeOfKind(12), -1);
}

namespace {

// Runs the independent checker on files; its exit code and output.
std::pair<int, std::string> SymRunChecker(const QStringList& files) {
  QProcess process;
  process.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(ORVANTA_NIFF_CHECKER)} + files);
  // waitForFinished also returns false when the program could not be started, so -1 covers that
  // case as well as two minutes running out.
  if (!process.waitForFinished(120000)) return {-1, "checker did not finish"};
  return {process.exitCode(), process.readAllStandardOutput().toStdString() + process.readAllStandardError().toStdString()};
}

}  // namespace

// A score with every record kind that the export writes, on two staves of two systems, in all
// four formats; the independent checker accepts every file and counts the chunks of each
// multi-node symbol.
TEST_F(NiffSymbolExport, EveryRecordKindInEveryFormatPassesTheChecker) {
  ASSERT_NO_FATAL_FAILURE(Build(2, 2));
  // Adds a record and stores its link number in the field at the given offset. Each symbol of
  // several nodes uses its own number from 11 to 19, and its other ends below must repeat that
  // number.
  auto link = [this](int kind, int x, size_t at, int id) {
    uint8_t* r = Add(kind, x);
    Put16(r, at, id);
    return r;
  };
  // System 0, staff 0.
  Add(kKindClef, 10)[clef::kValue] = 1;
  uint8_t* key = Add(kKindKysg, 20);
  key[key_sig::kType] = key_sig::kFlats;
  key[key_sig::kCount] = 3;
  uint8_t* time = Add(kKindTmsg, 30);
  time[time_sig::kNumerator] = 4;
  time[time_sig::kDenominator] = 4;
  uint8_t* mark = Add(kKindTemk, 30);
  mark[tempo_mark::kBeatDuration] = 4;
  Put16(mark, tempo_mark::kBpm, 96);
  Add(kKindTemp, 30)[tempo::kKind] = 5;
  const int text = AddText("\x04\x0dFirst line\x04\x0dSecond\x04\x0dThird", 0x8000);
  Put16(Add(kKindText, 30), text_record::kTextId, text);
  for (int x : {36, 40}) {
    Add(kKindGrcn, x);
    Stem(x, 5);
    Note(6);
  }
  const char* syllables[] = {"\x04\x0eHal", "\x04\x0ele", "\x04\x0elu", "\x04\x0djah"};
  // Four columns: an arpeggio of two stems with marks, a beam, a tie and a glissando start; then a
  // triplet of three eighths.
  const int first = AddText(syllables[0], 0x8000);
  uint8_t* column = Column(50);
  Put16(column, column::kLyric, first);
  // Two stems share this column, at 50 and 52, and each one carries the arpeggio flag as well.
  column[column::kStemCount] = 2;
  uint8_t* arpeggio = link(kKindArpg, 48, arpeggio::kId, 11);
  arpeggio[arpeggio::kFirstStaff] = arpeggio[arpeggio::kLastStaff] = 0;
  link(kKindSlur, 50, slur::kId, 12);
  uint8_t* s = Stem(50, 5);
  s[stem::kArpeggio] = stem::kInArpeggio;
  s[stem::kArticulations] = 2 << stem::kStaccatoShift;
  s[stem::kMordent] = stem::kMarkAbove | 0x02;
  s[stem::kTremolo] = 2;
  s[stem::kGlissando] = stem::kGlissandoStart;
  s[stem::kBeamLines] = 0x01;
  uint8_t* b = link(kKindBeam, 50, beam::kId, 13);
  // The two stems of the beam are this one and the one at 80, whose continuation is added in the
  // loop.
  b[beam::kStemCount] = 2;
  Note(4, note::kSharp | note::kParentheses);
  link(kKindTieb, 60, tie::kId, 14)[tie::kFlags] = tie::kAcrossSystems;
  s = Stem(52, 4, 2, stem::kDown);
  s[stem::kArpeggio] = stem::kInArpeggio;
  Note(0);
  Note(2);
  uint8_t* hairpin = link(kKindDyna, 55, hairpin::kId, 15);
  hairpin[hairpin::kKind] = hairpin::kDecrescendo;
  uint8_t* pedal = link(kKindPedd, 56, pedal::kId, 16);
  // The three parts are this start, the continuation at 110 and the one on the second system.
  Put16(pedal, pedal::kPartCount, 3);
  pedal[pedal::kKind] = 32;
  uint8_t* octave = link(kKindAll8, 57, line_mark::kId, 17);
  Put16(octave, line_mark::kKind, 0x2000);
  uint8_t* trill = link(kKindTril, 58, trill::kId, 18);
  record::Extent(trill)->Assign(58, 0, 130, 10);
  trill[trill::kKind] = 2;
  for (int i = 1; i < 4; ++i) {
    const int lyric = AddText(syllables[i], 0x8000);
    Put16(Column(50 + 30 * i), column::kLyric, lyric);
    s = Stem(50 + 30 * i, 5);
    s[stem::kBeamLines] = 0x10;
    // The stem at 80 both ends the beam and starts the triplet. The triplet's later stems, at 110
    // and 140, are then index 1 and 2, hence i - 1.
    if (i == 1) {
      uint8_t* cont = link(kKindBeamCont, 0, beam_cont::kId, 13);
      cont[10] = 2;
      cont[11] = 1;
      uint8_t* tuplet = link(kKindTupl, 80, tuplet::kId, 19);
      tuplet[tuplet::kStemCount] = 3;
      tuplet[tuplet::kNumber] = 3;
      tuplet[tuplet::kNormal] = 2;
    } else {
      uint8_t* cont = link(kKindTupCont, 0, tuplet_cont::kId, 19);
      cont[10] = 3;
      cont[11] = static_cast<uint8_t>(i - 1);
      cont[tuplet_cont::kNumber] = 3;
      cont[tuplet_cont::kNormal] = 2;
    }
    Note(3 + i);
    if (i == 2) {
      uint8_t* end = link(kKindPeddEnd, 110, pedal_cont::kStartId, 16);
      Put16(end, pedal_cont::kX, 40);
      end[pedal_cont::kKind] = 16;
      link(kKindTrilEnd, 130, trill::kId, 18);
    }
  }
  Put16(Add(kKindSfzd, 150), line_mark::kKind, 2);
  Put16(Add(kKindAcct, 150), line_mark::kKind, 4);
  Add(kKindRitt, 150);
  Put16(Add(kKindCres, 150), line_mark::kKind, 1);
  Add(kKindDyns, 155)[dynamic::kKind] = 7;
  Add(kKindRepe, 155)[repeat_sign::kValue] = 6;
  Add(kKindFing, 155)[mark::kValue] = 2;
  Add(kKindBowg, 155)[mark::kValue] = 1;
  Add(kKindBrth, 158);
  Add(kKindPedl, 158)[mark::kValue] = 1;
  uint8_t* chord = Add(kKindGuch, 160);
  chord[guitar_chord::kRoot] = 5;
  uint8_t* gridChord = Add(kKindGuch, 170);
  gridChord[guitar_chord::kRoot] = 1;
  gridChord[guitar_chord::kDiagramSize] = 0x65;
  gridChord[guitar_chord::kBaseFret] = 3;
  // Strings take two bytes each, so these offsets are the second and third string.
  Put16(gridChord, guitar_chord::kStrings + 2, guitar_chord::kDot | guitar_chord::kFretted | 0x2100 | 3);
  Put16(gridChord, guitar_chord::kStrings + 4, guitar_chord::kCross);
  Column(180);
  Stem(180, 4, 1, stem::kUp, 1);  // dotted
  Note();
  uint8_t* bar = Add(kKindBarl, 200);
  Put16(bar, barline::kMeasure, 2);
  bar[barline::kType] = 0x81;
  Column(220);
  Stem(220, 0x82, 0);  // a rest of two measures
  // System 0, staff 1: the hairpin's end and a chord.
  ASSERT_NO_FATAL_FAILURE(Seek(1));
  Chord(50, 3);
  link(kKindDynaEnd, 140, hairpin::kId, 15);
  // System 1, staff 0: the tie, slur, glissando, pedal and octave line end here.
  ASSERT_NO_FATAL_FAILURE(Seek(0, 1));
  Column(50);
  // The glissando is linked by flags on its two stems rather than by an id: this one closes the
  // start set on the first stem of system 0.
  Stem(50, 4)[stem::kGlissando] = stem::kGlissandoEnd;
  Note(4);
  link(kKindTieEnd, 40, tie::kId, 14)[tie::kFlags] = tie::kAcrossSystems;
  link(kKindSlurEnd, 60, slur::kId, 12);
  uint8_t* pedalEnd = link(kKindPeddEnd, 70, pedal_cont::kStartId, 16);
  pedalEnd[pedal_cont::kKind] = 16;
  link(kKindAll8End, 80, line_mark_cont::kStartId, 17);
  ASSERT_NO_FATAL_FAILURE(Seek(1, 1));
  Chord(50);

  QStringList files;
  // The same score is exported four times under four names, so that the checker can read all the
  // files in one run afterwards.
  for (int format = 4; format <= 7; ++format) {
    SCOPED_TRACE(format);
    ASSERT_EQ(Export(format), kNiffExportDone);
    files << dir.file(QStringLiteral("s%1.nif").arg(format));
    const Lines symbols = Symbols(format);
    // Guards against a checker run that passes because a symbol was dropped. Chunk ids have four
    // characters, so "tie " needs its trailing space.
    for (const char* kind : {"stem", "note", "rest", "acdl", "pren", "augd", "artc", "ornm", "tmlo", "beam", "tupl",
                             "tie ", "slur", "arpg", "glis", "clef", "keys", "time", "rept", "dynm", "hrpn", "pdlp",
                             "octv", "fing", "tmpo", "text", "lyrc", "chrd", "gtgr"})
      EXPECT_TRUE(std::any_of(symbols.begin(), symbols.end(), [&](const std::string& s) { return s.rfind(kind, 0) == 0; }))
          << kind;
  }
  const auto [code, out] = SymRunChecker(files);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("4 passed, 0 failed"), std::string::npos) << out;

  // The checker counts the nodes: a tie whose end is missing is refused.
  Restart();
  ASSERT_NO_FATAL_FAILURE(Build());
  Chord(50);
  // Without the across-systems flag the tie expects two nodes, not four. The export succeeds and
  // writes that count with the start alone, so only the checker can notice the gap; it names
  // identifier 0, the file's number for link 3.
  Put16(Add(kKindTieb, 60), tie::kId, 3);
  ASSERT_EQ(Export(6), kNiffExportDone);
  const auto [badCode, badOut] = SymRunChecker({dir.file(QStringLiteral("s6.nif"))});
  EXPECT_EQ(badCode, 1) << badOut;
  EXPECT_NE(badOut.find("identifier 0 occurs 1 times, its node count is 2"), std::string::npos) << badOut;
}
