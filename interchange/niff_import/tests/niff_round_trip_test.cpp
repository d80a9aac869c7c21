// Scores written as NIFF by the exporter come back as the same music: per staff and measure the
// barlines, clefs, keys, time signatures, notes with durations and ties, rests, tuplets, lyrics,
// texts, dynamics, hairpins, slurs and tempo words, with no difference allowed. (What the file
// cannot carry is listed in the README; the fixture holds none of it.)
#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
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

// One line per staff and measure: "page.system.staff m: items".
std::vector<std::string> MusicDump(CEMFScore& score, ScoreHeader* h) {
  std::vector<std::string> out;
  CursorReset(h, 0);
  if (!CursorEnterPart(h, 0, 0)) return out;
  for (int page = 0; CursorEnterPage(h, 0, page); ++page) {
    for (int system = 0; CursorEnterSystem(h, 0, system); ++system) {
      for (int staff = 0; CursorEnterStaff(h, 0, staff); ++staff) {
        const std::string where = std::to_string(page) + "." + std::to_string(system) + "." + std::to_string(staff);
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
            case kKindClef: line += " clef" + std::to_string(rec[clef::kValue] & clef::kKindMask); break;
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
              for (int i = 0; i < lyric.GetLineCount(); ++i)
                if (!lyric.GetLine(i).empty()) line += " ly" + std::to_string(i) + "'" + lyric.GetLine(i) + "'";
              s = CursorStream(h, 0);
              break;
            }
            default: break;
          }
          at += StreamRecordAt(s, at)[record::kLength];
        }
        flush();
      }
      CursorLeaveTo(h, 0, kDepthPage);
    }
    CursorLeaveTo(h, 0, kDepthPart);
  }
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
  }
}

}  // namespace
