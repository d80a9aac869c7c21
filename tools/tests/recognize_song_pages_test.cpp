// The engraved song pages recognised by `recognize --score` with their words: per note of the
// truth, is its syllable at the right chord column and verse with the right text (there), and does
// it show the right hyphen or extender after it (fully right)? The page's title and tempo word
// come back too. The figures are printed as a table.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/testing/scratch_dir.h"
#include "platform/text.h"
#include "score/document/emf_score.h"
#include "score/document/styled_text.h"
#include "score/model/block_cursor.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"
#include "score/model/score_store.h"
#include "score/model/staff_stream.h"
#include "tools/tests/tool_run.h"

namespace {

const QString kSongDir = QStringLiteral(ORVANTA_SOURCE_DIR "/ocr/tests/data/song");

// A chord column of a recognised voice staff: its page x range and its verse lines.
struct SongColumn {
  int left, right;
  CStyledText verses;
};
struct SongStaff {
  int top, bottom;
  std::vector<SongColumn> columns;
};

// What a recognised score holds for the test: the first staff of each system with its columns,
// the texts and the tempo words and repeat signs.
struct SongScore {
  std::vector<SongStaff> voices;
  std::vector<std::string> texts;
  int tempos = 0, repeats = 0;
};

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool ReadSong(const QString& enf, SongScore* out) {
  ScoreStore* store = ScoreStoreCreate();
  bool ok = false;
  {
    CEMFScore score(store);
    if (score.ReadEnf(enf) == 1) {
      ok = true;
      ScoreHeader* h = score.GetHeader();
      CursorReset(h, 0);
      if (CursorEnterPart(h, 0, 0) && CursorEnterPage(h, 0, 0)) {
        for (int sys = 0; sys < CursorGetSystemCount(h, 0); ++sys) {
          if (!CursorEnterSystem(h, 0, sys)) continue;
          for (int st = 0; st < CursorGetStaffCount(h, 0); ++st) {
            if (!CursorEnterStaff(h, 0, st)) continue;
            const ShortRect staff = *CursorGetStaffRect(h, 0);
            uint8_t* stream = CursorStream(h, 0);
            SongStaff voice{staff.top, staff.bottom, {}};
            int at = 0;
            for (uint8_t* rec = StreamRecordAt(stream, 0); rec; rec = StreamStepRecord(stream, &at)) {
              const int kind = RecordGetKind(rec);
              if (kind == kKindTemp) ++out->tempos;
              if (kind == kKindRepe) ++out->repeats;
              if (kind == kKindText) {
                CStyledText text;
                text.Assign(StreamTextAt(stream, GetU16(rec, text_record::kTextId), nullptr));
                out->texts.push_back(text.GetLine(0));
              }
              if (kind == kKindVrte && st == 0) {
                const ShortRect* e = record::Extent(rec);
                SongColumn column{e->left + staff.left, e->right + staff.left, {}};
                const char* lyric = Get16(rec, column::kLyric) > 0 ? StreamTextAt(stream, Get16(rec, column::kLyric), nullptr) : nullptr;
                if (lyric)
                  column.verses.Assign(lyric);
                else
                  column.verses.AssignEncoded(std::string());
                voice.columns.push_back(column);
              }
              if (kind == kKindSend) break;
            }
            if (st == 0) out->voices.push_back(voice);
            CursorLeaveStaff(h, 0);
          }
          CursorLeaveSystem(h, 0);
        }
      }
    }
  }
  ScoreStoreDestroy(store);
  return ok;
}

// The column under a note head: on the voice staff nearest the head, the column whose x range
// (widened by a few pixels) holds it, the nearest one first.
const SongColumn* ColumnAt(const SongScore& score, int x, int y) {
  const SongStaff* staff = nullptr;
  int best = 1 << 30;
  for (const SongStaff& s : score.voices) {
    const int d = y < s.top ? s.top - y : y > s.bottom ? y - s.bottom : 0;
    if (d < best) best = d, staff = &s;
  }
  if (!staff) return nullptr;
  const SongColumn* found = nullptr;
  int distance = 1 << 30;
  for (const SongColumn& c : staff->columns) {
    if (x < c.left - 6 || x > c.right + 6) continue;
    const int d = std::abs((c.left + c.right) / 2 - x);
    if (d < distance) distance = d, found = &c;
  }
  return found;
}

int LinkOf(char link) { return link == '-' ? 14 : 13; }

struct SongFigures {
  int syllables = 0, there = 0, right = 0;
};

TEST(RecognizeSongPages, SyllablesComeBackAtTheirNotes) {
  const QStringList pages = QDir(kSongDir).entryList({QStringLiteral("song_*.json")}, QDir::Files, QDir::Name);
  ASSERT_GE(pages.size(), 6);
  SongFigures total;
  int titles = 0, tempos = 0;
  std::string table = "page     size layout verses syllables there  right  title tempo repeats\n";
  for (const QString& name : pages) {
    SCOPED_TRACE(name.toStdString());
    QFile file(kSongDir + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject truth = QJsonDocument::fromJson(file.readAll()).object();
    const QString page = kSongDir + QLatin1Char('/') + QString(name).replace(QStringLiteral(".json"), QStringLiteral(".tif"));
    ScratchDir dir;
    const QString enf = dir.file(QStringLiteral("song.enf"));
    const ToolRun run = RunTool(QStringLiteral(ORVANTA_RECOGNIZE),
                                {QStringLiteral("--score"), enf, page, QStringLiteral("--flags"),
                                 truth.value(QStringLiteral("flags")).toString()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    SongScore score;
    ASSERT_TRUE(ReadSong(enf, &score));
    SongFigures figures;
    const QJsonArray notes = truth.value(QStringLiteral("notes")).toArray();
    for (int k = 0; k < notes.size(); ++k) {
      const QJsonObject note = notes[k].toObject();
      const SongColumn* column = ColumnAt(score, note.value(QStringLiteral("x")).toInt(), note.value(QStringLiteral("y")).toInt());
      const QJsonArray verses = note.value(QStringLiteral("verses")).toArray();
      for (int v = 0; v < verses.size(); ++v) {
        const std::string syllable = ToCp1252(verses[v].toArray()[0].toString());
        const std::string link = ToCp1252(verses[v].toArray()[1].toString());
        if (syllable.empty()) continue;
        ++figures.syllables;
        if (!column || v >= column->verses.GetLineCount() || Trimmed(column->verses.GetLine(v)) != syllable) continue;
        ++figures.there;
        bool linked = (column->verses.GetLineStyle(v) & 0x0F) == LinkOf(link.empty() ? ' ' : link[0]);
        if (link == "_") {
          // The extender line: the next note's column continues the verse.
          const QJsonObject next = notes[k + 1].toObject();
          const SongColumn* under = ColumnAt(score, next.value(QStringLiteral("x")).toInt(), next.value(QStringLiteral("y")).toInt());
          linked = linked && under && v < under->verses.GetLineCount() && (under->verses.GetLineStyle(v) & 0x0F) == 15;
        }
        if (linked) ++figures.right;
      }
    }
    const std::string title = ToCp1252(truth.value(QStringLiteral("title")).toString());
    const bool titleBack = std::find(score.texts.begin(), score.texts.end(), title) != score.texts.end();
    char line[200];
    std::snprintf(line, sizeof line, "%-8s %4d %-6s %6d %9d %5.1f%% %5.1f%% %-5s %5d %7d\n",
                  name.left(7).toLatin1().constData(), truth.value(QStringLiteral("size")).toInt(),
                  truth.value(QStringLiteral("staves")).toInt() > 1 ? "piano" : "voice",
                  truth.value(QStringLiteral("verses")).toInt(), figures.syllables,
                  100.0 * figures.there / figures.syllables, 100.0 * figures.right / figures.syllables,
                  titleBack ? "yes" : "no", score.tempos, score.repeats);
    table += line;
    total.syllables += figures.syllables;
    total.there += figures.there;
    total.right += figures.right;
    titles += titleBack ? 1 : 0;
    tempos += score.tempos;
  }
  char line[200];
  std::snprintf(line, sizeof line, "all                         %9d %5.1f%% %5.1f%%\n", total.syllables,
                100.0 * total.there / total.syllables, 100.0 * total.right / total.syllables);
  table += line;
  std::fputs(table.c_str(), stdout);
  // The titles and tempo words come back, every one of the six pages'.
  EXPECT_GE(titles, 6) << table;
  EXPECT_GE(tempos, 6) << table;
  // Just under the figures measured (90.9 % and 87.9 %; 73.3 % and 69.7 % before the last staff's
  // verses were judged line by line and syllables set without their hyphen were cut). What is lost
  // is mostly misread by the text recognizer, extender lines read as hyphens or carried over a
  // system's end, or notes the music recognition did not find.
  EXPECT_GE(100.0 * total.there / total.syllables, 90.5) << table;
  EXPECT_GE(100.0 * total.right / total.syllables, 87.5) << table;
}

// The symbols dump shows what the placement made of a song page's words: its title as a text with
// the style made for it, its tempo word, and verse lines in the chord columns. Without the text flag
// no word is read; with --no-text-placement the words are read but none is placed.
TEST(RecognizeSongPages, TheSymbolsDumpShowsThePlacedWords) {
  const QString page = kSongDir + QStringLiteral("/song_01.tif");
  const struct {
    QStringList args;
    bool placed;
  } cases[] = {
      {{QStringLiteral("--flags"), QStringLiteral("C96")}, true},
      {{QStringLiteral("--flags"), QStringLiteral("C96"), QStringLiteral("--language"), QStringLiteral("english")}, true},
      {{QStringLiteral("--flags"), QStringLiteral("C86")}, false},
      {{QStringLiteral("--flags"), QStringLiteral("C96"), QStringLiteral("--no-text-placement")}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const ToolRun run = RunTool(QStringLiteral(ORVANTA_RECOGNIZE), QStringList{QStringLiteral("--symbols-json"), page} + c.args);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject dump = QJsonDocument::fromJson(run.out.toUtf8()).object();
    int texts = 0, tempos = 0, verses = 0;
    bool title = false;
    for (const QJsonValue& system : dump.value(QStringLiteral("systems")).toArray())
      for (const QJsonValue& staff : system.toObject().value(QStringLiteral("staves")).toArray())
        for (const QJsonValue& value : staff.toObject().value(QStringLiteral("symbols")).toArray()) {
          const QJsonObject symbol = value.toObject();
          const QString kind = symbol.value(QStringLiteral("kind")).toString();
          if (kind == QStringLiteral("tempo")) ++tempos;
          if (kind == QStringLiteral("column")) verses += symbol.value(QStringLiteral("verses")).toArray().size();
          if (kind != QStringLiteral("text")) continue;
          ++texts;
          if (symbol.value(QStringLiteral("text")).toString() == QStringLiteral("A Summer Day")) {
            title = true;
            EXPECT_EQ(symbol.value(QStringLiteral("style_name")).toString(), QStringLiteral("Style03"));
            EXPECT_EQ(symbol.value(QStringLiteral("font")).toObject().value(QStringLiteral("face")).toString(),
                      QStringLiteral("Arial"));
          }
        }
    if (c.placed) {
      EXPECT_TRUE(title);
      EXPECT_EQ(tempos, 1);
      EXPECT_GE(verses, 40);
    } else {
      EXPECT_EQ(texts + tempos + verses, 0);
    }
  }
  const ToolRun bad = RunTool(QStringLiteral(ORVANTA_RECOGNIZE), {QStringLiteral("--symbols-json"), page, QStringLiteral("--language"), QStringLiteral("latin")});
  EXPECT_EQ(bad.exitCode, 2);
}

}  // namespace
