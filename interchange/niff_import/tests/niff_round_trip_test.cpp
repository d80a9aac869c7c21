// Scores written as NIFF by the exporter come back as the same music: per staff and measure the
// barlines, clefs, keys, time signatures, notes with durations and ties, rests, tuplets, lyrics
// with their extenders, texts, dynamics, hairpins, slurs and tempo words, with no difference allowed. (What the file
// cannot carry is listed in the README; the fixture holds none of it.)
#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "interchange/niff/niff_exporter.h"
#include "interchange/niff_import/tests/niff_import_harness.h"
#include "platform/bytes.h"
#include "score/document/styled_text.h"
#include "score/document/testing/fixture_score.h"
#include "score/engine/row_guard.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/record_kinds.h"
#include "score/model/staff_stream.h"

namespace {

using namespace niff_import_testing;

// Calls fn("page.system.staff", staff) with row 0 on every staff of part 0, in order.
template <typename Fn>
void ForEachStaff(ScoreHeader* h, Fn fn) {
  CursorReset(h, 0);
  if (!CursorEnterPart(h, 0, 0)) return;
  for (int page = 0; CursorEnterPage(h, 0, page); ++page) {
    for (int system = 0; CursorEnterSystem(h, 0, system); ++system) {
      for (int staff = 0; CursorEnterStaff(h, 0, staff); ++staff)
        fn(std::to_string(page) + "." + std::to_string(system) + "." + std::to_string(staff), staff);
      CursorLeaveTo(h, 0, kDepthPage);
    }
    CursorLeaveTo(h, 0, kDepthPart);
  }
}

// One line per staff and measure: "page.system.staff m: items".
std::vector<std::string> MusicDump(CEMFScore& score, ScoreHeader* h) {
  std::vector<std::string> out;
  ForEachStaff(h, [&](const std::string& where, int staff) {
    int measure = 0;
    std::string line;
    // A chord's steps sorted: the order of its note records is a storage detail.
    std::vector<int> steps;
    auto flushNotes = [&] {
      std::sort(steps.begin(), steps.end());
      for (int step : steps) line += "@" + std::to_string(step & 0xFF) + ((step & 0x100) ? "~" : "");
      steps.clear();
    };
    auto flush = [&] {
      flushNotes();
      if (!line.empty()) out.push_back(where + " " + std::to_string(measure) + ":" + line);
      line.clear();
    };
    uint8_t* s = CursorStream(h, 0);
    for (int at = 0; s && at < StreamRecordsEnd(s);) {
      const uint8_t* rec = StreamRecordAt(s, at);
      const int length = rec[record::kLength];
      if (length == 0) break;
      if (RecordGetKind(rec) != kKindNote) flushNotes();
      switch (RecordGetKind(rec)) {
        case kKindBarl:
          // The file carries endings on the first staff; their closing numbers are the numbering's.
          line += " bar" + std::to_string(rec[barline::kType]);
          if (staff == 0)
            line += "e" + std::to_string(rec[barline::kEnding] & barline::kEndingNumberMask) + "x" +
                    std::to_string(rec[barline::kEndingCount]);
          flush();
          ++measure;
          break;
        case kKindClef:
          // A clef change is drawn small: an opening clef must not come back as one.
          line += " clef" + std::to_string(rec[clef::kValue] & clef::kKindMask) +
                  ((rec[clef::kValue] & clef::kChange) ? "c" : "");
          break;
        case kKindKysg:
          line += " key" + std::to_string(rec[key_sig::kType]) + "x" + std::to_string(rec[key_sig::kCount]);
          break;
        case kKindTmsg:
          line += " time" + std::to_string(rec[time_sig::kNumerator]) + "/" + std::to_string(rec[time_sig::kDenominator]);
          break;
        case kKindStem:
          line += ((rec[stem::kFlags] & stem::kNoteCountMask) ? " n" : " r") + std::to_string(rec[stem::kDuration]) +
                  std::string(rec[stem::kDots] & stem::kDotMask, '.');
          break;
        case kKindNote:
          steps.push_back(rec[note::kStep] | ((rec[note::kTie] & note::kTieStarts) ? 0x100 : 0));
          break;
        case kKindDyns: line += " dyn" + std::to_string(rec[dynamic::kKind]); break;
        case kKindSlur: line += " slur"; break;
        case kKindDyna: line += " hairpin"; break;
        case kKindTupl: line += " tuplet" + std::to_string(rec[tuplet::kNumber]) + ":" + std::to_string(rec[tuplet::kNormal]); break;
        case kKindTemp: line += " tempo" + std::to_string(rec[tempo::kKind]); break;
        case kKindText: {
          CTextCursor text(&score, 0, at);
          const char* t = text.GetString();
          CStyledText styled(t ? t : "");
          line += " text'" + (styled.GetLineCount() > 0 ? styled.GetLine(0) : std::string(t ? t : "")) + "'";
          break;
        }
        case kKindVrte: {
          CChordCursor column(&score, 0, at);
          const char* t = column.GetLyricText();
          CStyledText lyric(t ? t : "");
          // A syllable with an extender and each note it runs under end in "_".
          for (int i = 0; i < lyric.GetLineCount(); ++i) {
            const bool extended = (lyric.GetLineStyle(i) & 0x0F) == 15;
            if (!lyric.GetLine(i).empty() || extended)
              line += " ly" + std::to_string(i) + "'" + lyric.GetLine(i) + "'" + (extended ? "_" : "");
          }
          s = CursorStream(h, 0);
          break;
        }
        default: break;
      }
      at += StreamRecordAt(s, at)[record::kLength];
    }
    flush();
  });
  return out;
}

std::string Differences(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::string out;
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string x = i < a.size() ? a[i] : "-", y = i < b.size() ? b[i] : "-";
    if (x != y) out += "\n  was " + x + "\n  now " + y;
  }
  return out;
}

TEST(NiffImportRoundTrip, ExportedMusicComesBackMeasureByMeasure) {
  for (bool wide : {true, false}) {
    ScratchDir dir;
    std::vector<std::string> original;
    {
      ImportHarness built;
      ASSERT_TRUE(BuildFixtureScore(*built.score));
      original = MusicDump(*built.score, built.header);
      CNiffExporter exporter;
      ASSERT_EQ(exporter.ExportNiffParts(*built.score, dir.file("song.nif"), wide, false, false, false), 0);
    }
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.nif")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    ImportHarness h;
    ASSERT_EQ(h.ImportFile(dir.file(files.front())), 1) << h.messages.texts.join("|").toStdString();
    const std::vector<std::string> back = MusicDump(*h.score, h.header);
    ASSERT_FALSE(original.empty());
    EXPECT_EQ(back, original) << (wide ? "6b" : "6a") << Differences(original, back);
    // The score's tempo, written as a hidden marking, is the score's tempo again.
    EXPECT_EQ(h.header->tempo, 96);
  }
}

// The slurs of a staff as the chord columns they join: "page.system.staff cI-J" with I and J the
// indexes of the columns nearest the curve's two ends, whether the curve has a shape to draw and
// its side.
std::vector<std::string> SlurColumns(ScoreHeader* h) {
  std::vector<std::string> out;
  ForEachStaff(h, [&](const std::string& where, int) {
    uint8_t* s = CursorStream(h, 0);
    std::vector<int> columns;
    std::vector<const uint8_t*> slurs;
    for (int at = 0; s && at < StreamRecordsEnd(s);) {
      const uint8_t* rec = StreamRecordAt(s, at);
      if (rec[record::kLength] == 0) break;
      if (RecordGetKind(rec) == kKindVrte) columns.push_back(record::Extent(const_cast<uint8_t*>(rec))->left);
      if (RecordGetKind(rec) == kKindSlur) slurs.push_back(rec);
      at += rec[record::kLength];
    }
    auto nearest = [&](int x) {
      size_t best = 0;
      for (size_t i = 1; i < columns.size(); ++i)
        if (std::abs(columns[i] - x) < std::abs(columns[best] - x)) best = i;
      return std::to_string(best);
    };
    for (const uint8_t* rec : slurs) {
      const int x0 = Get16(rec, curve::kP0X), x3 = Get16(rec, curve::kP3X);
      const bool above = Get16(rec, curve::kP1Y) < Get16(rec, curve::kP0Y);
      out.push_back(where + " c" + nearest(x0) + "-" + nearest(x3) + (x3 > x0 ? " drawn" : " flat") +
                    (above ? " above" : " below"));
    }
  });
  return out;
}

TEST(NiffImportRoundTrip, SavedFixtureKeepsOpeningClefsAndItsSlur) {
  // The saved fixture keeps its slur record after the chord the slur starts on (the built one has
  // it before): the export attached the start to the next stem, the slur's two ends met on one
  // chord and it was dropped. The imported staves opened with no height, so their opening clefs
  // came back as clef changes.
  for (bool wide : {true, false}) {
    ScratchDir dir;
    std::vector<std::string> original, slurs;
    {
      ImportHarness built;
      ASSERT_EQ(built.score->ReadEnf(QStringLiteral(ORVANTA_SOURCE_DIR "/score/document/tests/data/fixture_score.enf")), 1);
      built.header = built.score->Header();  // reading puts a header of its own in place
      original = MusicDump(*built.score, built.header);
      slurs = SlurColumns(built.header);
      CNiffExporter exporter;
      ASSERT_EQ(exporter.ExportNiffParts(*built.score, dir.file("saved.nif"), wide, false, false, false), 0);
    }
    ASSERT_EQ(slurs, std::vector<std::string>{"0.0.0 c4-5 drawn above"});
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.nif")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    ImportHarness h;
    ASSERT_EQ(h.ImportFile(dir.file(files.front())), 1) << h.messages.texts.join("|").toStdString();
    EXPECT_EQ(SlurColumns(h.header), slurs) << (wide ? "6b" : "6a");
    // The slur's record comes back before its first chord, where the slur tool puts it; its
    // chords and side are compared above.
    auto withoutSlurs = [](std::vector<std::string> lines) {
      for (std::string& line : lines)
        for (size_t at; (at = line.find(" slur")) != std::string::npos;) line.erase(at, 5);
      return lines;
    };
    original = withoutSlurs(original);
    const std::vector<std::string> back = withoutSlurs(MusicDump(*h.score, h.header));
    EXPECT_EQ(back, original) << (wide ? "6b" : "6a") << Differences(original, back);
    // The lyric line the saved staves keep at 100 below their top stays there, above the dynamics
    // (it came back at the default place among them).
    std::vector<int> tops;
    ForEachStaff(h.header, [&](const std::string&, int) { tops.push_back(Get16(CursorStream(h.header, 0), stream::kKeptValue)); });
    EXPECT_EQ(tops, std::vector<int>({100, 0, 0, 0})) << (wide ? "6b" : "6a");
  }
}

// Marks placed from their file point: per staff the kind, left and bottom of every dynamic, tempo
// word, metronome mark, repeat sign, text, chord symbol and hairpin, relative to the staff; and
// the left of every chord column (a whole-note chord was put half a head too far left, onto the
// barline before it).
struct PlacedMark {
  std::string where;
  int kind = 0, left = 0, top = 0, bottom = 0, value = 0;
};

std::vector<PlacedMark> PlacedMarks(ScoreHeader* h) {
  std::vector<PlacedMark> out;
  ForEachStaff(h, [&](const std::string& where, int) {
    uint8_t* s = CursorStream(h, 0);
    for (int at = 0; s && at < StreamRecordsEnd(s);) {
      const uint8_t* rec = StreamRecordAt(s, at);
      if (rec[record::kLength] == 0) break;
      const int kind = RecordGetKind(rec);
      // A column is kept when its first stem carries notes (rests are laid out anew).
      const uint8_t* next = kind == kKindVrte && at + rec[record::kLength] < StreamRecordsEnd(s)
                                ? StreamRecordAt(s, at + rec[record::kLength])
                                : nullptr;
      const bool chord = next && RecordGetKind(next) == kKindStem && (next[stem::kFlags] & stem::kNoteCountMask);
      if (kind == kKindDyns || kind == kKindTemp || kind == kKindTemk || kind == kKindRepe || kind == kKindText ||
          kind == kKindGuch || kind == kKindDyna || chord) {
        const ShortRect* e = record::Extent(const_cast<uint8_t*>(rec));
        out.push_back({where, kind, e->left, e->top, e->bottom, kind == kKindDyns ? rec[dynamic::kKind] : 0});
      }
      at += rec[record::kLength];
    }
  });
  return out;
}

TEST(NiffImportRoundTrip, MarksComeBackWhereTheyStood) {
  // Heights from the file count from the staff's top line through the time-slice that stands on
  // its bottom line; marks used to land on the top line. One unit of rounding is allowed.
  struct Case {
    const char* name;
    bool (*build)(CEMFScore&);
  };
  for (const Case& c : {Case{"fixture", BuildFixtureScore}, Case{"symbols", BuildSymbolsScore}}) {
    ScratchDir dir;
    std::vector<PlacedMark> original;
    {
      ImportHarness built;
      ASSERT_TRUE(c.build(*built.score)) << c.name;
      original = PlacedMarks(built.header);
      CNiffExporter exporter;
      ASSERT_EQ(exporter.ExportNiffParts(*built.score, dir.file("marks.nif"), true, false, false, false), 0);
    }
    // The first metronome mark becomes the score's tempo, not a mark.
    const auto metronome = std::find_if(original.begin(), original.end(), [](const PlacedMark& m) { return m.kind == kKindTemk; });
    if (metronome != original.end()) original.erase(metronome);
    ASSERT_GE(original.size(), 3u) << c.name;
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.nif")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    ImportHarness h;
    ASSERT_EQ(h.ImportFile(dir.file(files.front())), 1) << h.messages.texts.join("|").toStdString();
    std::vector<PlacedMark> back = PlacedMarks(h.header);
    // Allowed: a crescendo line comes back as its word, a dynamic of kind 1, at the line's start.
    back.erase(std::remove_if(back.begin(), back.end(), [](const PlacedMark& m) { return m.kind == kKindDyns && m.value == 1; }),
               back.end());
    auto listed = [](const std::vector<PlacedMark>& marks) {
      std::string out;
      for (const PlacedMark& m : marks) out += " " + m.where + ":" + std::to_string(m.kind) + "@" + std::to_string(m.left);
      return out;
    };
    ASSERT_EQ(back.size(), original.size()) << c.name << "\n was" << listed(original) << "\n now" << listed(back);
    for (size_t i = 0; i < back.size(); ++i) {
      const PlacedMark &a = original[i], &b = back[i];
      EXPECT_EQ(b.where, a.where) << c.name << " mark " << i;
      EXPECT_EQ(b.kind, a.kind) << c.name << " mark " << i;
      // The staff's width is laid out again (x scales by a few units in a thousand); columns are
      // laid out again around their heads.
      EXPECT_NEAR(b.left, a.left, a.kind == kKindVrte ? 8 : 2 + a.left / 250) << c.name << " mark " << i << " kind " << a.kind;
      // Hairpins and repeat signs are written from their top; the others from their bottom.
      if (a.kind == kKindVrte) continue;
      if (a.kind == kKindDyna || a.kind == kKindRepe)
        EXPECT_NEAR(b.top, a.top, 1) << c.name << " mark " << i << " kind " << a.kind;
      else
        EXPECT_NEAR(b.bottom, a.bottom, 1) << c.name << " mark " << i << " kind " << a.kind;
    }
  }
}

}  // namespace
