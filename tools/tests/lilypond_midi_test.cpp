// The songs that playback renders for small scores, checked against LilyPond's MIDI output of the
// same music (committed; LilyPond is needed only to write them again). Each case of the table is
// built as a score through the model and saved as ENF (written into the data folder when
// ORVANTA_WRITE_PLAYBACK_CASES is set), rendered by `enfdump --midi`, and compared by
// lilypond_cases.py with python3-mido.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "score/document/emf_score.h"
#include "score/document/testing/fixture_score.h"
#include "score/document/tests/enf_fixture.h"
#include "score/model/score_store.h"
#include "tools/tests/tool_run.h"

namespace {

// Turns scores written in a small text language into ENF files and checks the songs rendered from
// them against stored MIDI files. ReadCases gathers the fields of each case in cases.txt and
// passes its voice lines to ParseVoice, which works out staff steps, accidentals, durations,
// triplets and ties. The fixture's WriteCase builds and saves the score; SoundsAsLilyPond then
// runs enfdump and the Python script, and passes only when both exit with 0. The other two tests
// leave the table aside and run enfdump on a damaged file and on the committed scale.enf.
const QString kData = QStringLiteral(ORVANTA_SOURCE_DIR "/playback/tests/data/lilypond");
const QString kScript = QStringLiteral(ORVANTA_SOURCE_DIR "/tools/tests/lilypond_cases.py");

struct PlaybackCase {
  // Also the stem of the case's files in the data folder, NAME.enf and NAME.mid, so renaming a
  // case means renaming both.
  std::string name;
  CaseScore score;
};

// Letter steps from c, and the semitones of the naturals.
constexpr int kSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};  // f c g d a e b
constexpr int kFlatOrder[7] = {6, 2, 5, 1, 4, 0, 3};   // b e a d g c f

// The alteration a key gives a letter.
int KeyAlter(int key, int letter) {
  // The key's sign picks sharps or flats and its size how many letters of the order count: 2
  // raises f and c, -3 lowers b, e and a. The bound of 7 keeps the index inside the tables.
  for (int i = 0; i < std::abs(key) && i < 7; ++i)
    if ((key > 0 ? kSharpOrder[i] : kFlatOrder[i]) == letter) return key > 0 ? 1 : -1;
  return 0;
}

// The caller asks only when a note differs from the alteration in force, so an alteration of 0
// gets an explicit natural here; a note that needs no sign is stored as 0 without coming this way.
int AccidentalCode(int alter) {
  switch (alter) {
    case 1: return 0x80;
    case 2: return 0xC0;
    case -1: return 0x20;
    case -2: return 0x30;
    default: return 0x08;
  }
}

// Reads one voice of the case language into measures of groups; false on a token it does not know.
bool ParseVoice(const std::string& text, const CaseScore& score, std::vector<std::vector<CaseChord>>* measures,
                std::string* error) {
  measures->assign(1, {});
  // The key includes the octave, so a sharp on f' leaves f'' to the key signature.
  std::map<int, int> memory;  // diatonic step -> alteration in force in the measure
  int triplet = -1;
  // A voice that starts without a number begins in quarters (code 4).
  int lastCode = 4;
  const int bottom = score.clef == 2 ? 18 : 30;  // the bottom line: G2 or E4, as diatonic steps from C0
  size_t i = 0;
  auto pitch = [&](CaseChord& c) -> bool {
    if (i >= text.size() || text[i] < 'a' || text[i] > 'g') return false;
    const int letter = (text[i] - 'a' + 5) % 7;  // a -> 5, c -> 0
    ++i;
    int alter = 0;
    while (text.compare(i, 2, "is") == 0) alter += 1, i += 2;
    // A bare "s" is a flat only right after e or a, as in "es" and "as"; "eses" is then read as
    // "s" plus "es", giving -2.
    while (text.compare(i, 2, "es") == 0 || (text.compare(i, 1, "s") == 0 && alter == 0 && (letter == 2 || letter == 5)))
      alter -= 1, i += text[i] == 's' ? 1 : 2;
    // An unmarked letter lies in octave 3, so c' is middle C, with diatonic step 4 * 7 + 0 = 28.
    int octave = 3;
    while (i < text.size() && (text[i] == '\'' || text[i] == ','))
      octave += text[i++] == '\'' ? 1 : -1;
    const int diatonic = octave * 7 + letter;
    const auto held = memory.find(diatonic);
    // An earlier note on the same step in this measure outranks the key. In G major fis' gets no
    // sign; an f' after it finds 1 in force and gets a natural, and a second f' gets none.
    const int inForce = held != memory.end() ? held->second : KeyAlter(score.key, letter);
    // The bottom line is 128 and higher notes count up: in the treble clef e' gives 128 + 30 - 30
    // = 128, and c' gives 126.
    c.steps.push_back(128 + diatonic - bottom);
    c.accidentals.push_back(alter == inForce ? 0 : AccidentalCode(alter));
    memory[diatonic] = alter;
    return true;
  };
  auto duration = [&](CaseChord& c) {
    int value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) value = value * 10 + (text[i++] - '0');
    int code = lastCode;
    // Without a number the last length is repeated, but not its dots, which each note must write
    // itself. The code is 2 plus the power of two: 1 gives 2, 4 gives 4, 8 gives 5.
    if (value) {
      code = 2;
      while ((1 << (code - 2)) < value) ++code;
    }
    lastCode = code;
    c.code = code;
    while (i < text.size() && text[i] == '.') ++c.dots, ++i;
  };
  // Lives outside the loop so that a tie reaches over a barline. Each group sets it anew, so a
  // rest after "~" takes no tie and also ends it.
  bool tiePending = false;
  while (i < text.size()) {
    const char ch = text[i];
    if (ch == ' ') {
      ++i;
    } else if (ch == '|') {
      ++i;
      memory.clear();
      // A bar at the end of the voice opens a measure that stays empty; the loop before the return
      // drops it. Empty measures between others are kept, so the voices stay aligned.
      measures->emplace_back();
    } else if (text.compare(i, 2, "3{") == 0) {
      i += 2;
      triplet = 0;
    } else if (ch == '}') {
      ++i;
      triplet = -1;
    } else {
      CaseChord c;
      if (ch == 'r') {
        ++i;
      } else if (ch == '<') {
        ++i;
        while (i < text.size() && text[i] != '>') {
          if (text[i] == ' ') {
            ++i;
          } else if (!pitch(c)) {
            *error = "bad pitch at " + std::to_string(i);
            return false;
          }
        }
        ++i;
      } else if (!pitch(c)) {
        *error = "bad token at " + std::to_string(i) + " in \"" + text + "\"";
        return false;
      }
      duration(c);
      // Every group inside the braces takes the next index from 0, rests included; outside them
      // the index is left at its default.
      if (triplet >= 0) c.tripletIndex = triplet++;
      c.tieIn = tiePending && !c.steps.empty();
      tiePending = i < text.size() && text[i] == '~';
      if (tiePending) ++i, c.tieOut = true;
      measures->back().push_back(c);
    }
  }
  while (!measures->empty() && measures->back().empty()) measures->pop_back();
  return true;
}

// Returns an empty list on failure, with the reason in error, even when earlier cases were read
// well.
std::vector<PlaybackCase> ReadCases(std::string* error) {
  std::vector<PlaybackCase> cases;
  QFile file(kData + QStringLiteral("/cases.txt"));
  if (!file.open(QIODevice::ReadOnly)) {
    *error = "cannot read cases.txt";
    return {};
  }
  QTextStream in(&file);
  // Voice lines wait here until the whole case is read, because ParseVoice needs the clef and key,
  // which may come after them.
  std::vector<std::string> voices;
  auto finish = [&]() -> bool {
    if (cases.empty()) return true;
    CaseScore& s = cases.back().score;
    for (size_t v = 0; v < voices.size(); ++v) {
      std::vector<std::vector<CaseChord>> measures;
      if (!ParseVoice(voices[v], s, &measures, error)) return false;
      if (s.measures.size() < measures.size()) s.measures.resize(measures.size());
      for (size_t m = 0; m < measures.size(); ++m) {
        // Every measure gets a slot for each voice, so a voice that ends early leaves empty slots
        // rather than shifting the later ones.
        s.measures[m].resize(voices.size());
        s.measures[m][v] = measures[m];
      }
    }
    voices.clear();
    return true;
  };
  while (!in.atEnd()) {
    // Everything from "#" on is a comment, so a field's text cannot contain that sign.
    const QString line = in.readLine().section('#', 0, 0).trimmed();
    if (line.isEmpty()) continue;
    const QString word = line.section(' ', 0, 0), rest = line.section(' ', 1).trimmed();
    if (word == QLatin1String("case")) {
      if (!finish()) return {};
      cases.push_back({rest.toStdString(), {}});
    } else if (cases.empty()) {
      *error = "a field before the first case";
      return {};
    } else if (word == QLatin1String("clef")) {
      cases.back().score.clef = rest == QLatin1String("bass") ? 2 : 1;
    } else if (word == QLatin1String("key")) {
      cases.back().score.key = rest.toInt();
    } else if (word == QLatin1String("time")) {
      cases.back().score.numerator = rest.section('/', 0, 0).toInt();
      cases.back().score.denominator = rest.section('/', 1, 1).toInt();
    } else if (word == QLatin1String("tempo")) {
      cases.back().score.tempo = rest.toInt();
    } else if (word == QLatin1String("voice")) {
      voices.push_back(rest.toStdString());
    }
  }
  // No further "case" line follows the last case, so its voices are parsed here.
  if (!finish()) return {};
  return cases;
}

class LilyPondMidi : public EnfFixture {
 protected:
  // Nothing is written when the score cannot be built.
  bool WriteCase(const PlaybackCase& c, const QString& path) {
    ScoreStore* s = NewStore();
    ScoreStoreInit(s);
    CEMFScore score(s);
    return BuildCaseScore(score, c.score) && score.WriteEnf(path);
  }
};

// Renders an ENF with enfdump and compares the song with LilyPond's; the differences on failure.
testing::AssertionResult SoundsAsLilyPond(const QString& enf, const QString& name, const QString& ours) {
  const ToolRun render = RunTool(QStringLiteral(ORVANTA_ENFDUMP), {QStringLiteral("--midi"), ours, enf}, 120000);
  if (render.exitCode != 0) return testing::AssertionFailure() << "enfdump: " << render.err.toStdString();
  const ToolRun compare = RunTool(QStringLiteral("/usr/bin/python3"),
                                  {kScript, QStringLiteral("compare"), ours, kData + QLatin1Char('/') + name + ".mid"});
  if (compare.exitCode != 0)
    return testing::AssertionFailure() << compare.out.toStdString() << compare.err.toStdString();
  return testing::AssertionSuccess();
}

TEST_F(LilyPondMidi, EveryCaseSoundsAsLilyPondHearsIt) {
  std::string error;
  const std::vector<PlaybackCase> cases = ReadCases(&error);
  ASSERT_GE(cases.size(), 5u) << error;
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const bool regenerate = qEnvironmentVariableIsSet("ORVANTA_WRITE_PLAYBACK_CASES");
  for (const PlaybackCase& c : cases) {
    const QString name = QString::fromStdString(c.name);
    SCOPED_TRACE(c.name);
    const QString committed = kData + QLatin1Char('/') + name + QStringLiteral(".enf");
    // When regenerating, the committed file itself is written and compared, so the second
    // comparison below would only repeat the first. Otherwise both the fresh score and the stored
    // file must match.
    const QString built = regenerate ? committed : scratch.filePath(name + QStringLiteral(".enf"));
    ASSERT_TRUE(WriteCase(c, built));
    EXPECT_TRUE(SoundsAsLilyPond(built, name, scratch.filePath(name + QStringLiteral(".mid"))));
    if (!regenerate) {
      EXPECT_TRUE(SoundsAsLilyPond(committed, name, scratch.filePath(name + QStringLiteral("_committed.mid"))));
    }
  }
}

TEST_F(LilyPondMidi, RefusedScoresAndFailedWritesExitNonZero) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  QFile damaged(scratch.filePath(QStringLiteral("damaged.enf")));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write("not a score at all");
  // Closing flushes the text to disk before enfdump opens the file.
  damaged.close();
  const struct {
    QString out, in;
  } cases[] = {
      {scratch.filePath(QStringLiteral("a.mid")), damaged.fileName()},
      {scratch.filePath(QStringLiteral("missing/a.mid")), kData + QStringLiteral("/scale.enf")},
  };
  // The first pair fails on its input, the second on an output folder that does not exist.
  for (const auto& c : cases) {
    const ToolRun r = RunTool(QStringLiteral(ORVANTA_ENFDUMP), {QStringLiteral("--midi"), c.out, c.in}, 120000);
    EXPECT_NE(r.exitCode, 0) << c.out.toStdString();
    EXPECT_FALSE(r.err.trimmed().isEmpty());
    EXPECT_FALSE(QFile::exists(c.out));
  }
}

// --midi-each plays every score of the run as --midi plays it alone; a refused one fails the run
// and writes nothing, and the scores after it are still played.
TEST_F(LilyPondMidi, EachScoreOfOneRunPlaysAsAlone) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QString damaged = scratch.filePath(QStringLiteral("damaged.enf"));
  QFile file(damaged);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a score at all");
  file.close();
  const QString scale = kData + QStringLiteral("/scale.enf");
  const ToolRun alone =
      RunTool(QStringLiteral(ORVANTA_ENFDUMP), {QStringLiteral("--midi"), scratch.filePath(QStringLiteral("alone.mid")), scale}, 120000);
  ASSERT_EQ(alone.exitCode, 0) << alone.err.toStdString();
  const QStringList outs{scratch.filePath(QStringLiteral("a.mid")), scratch.filePath(QStringLiteral("b.mid")),
                         scratch.filePath(QStringLiteral("c.mid"))};
  // The damaged score stands in the middle, so the third output shows that the run went on after
  // the refusal.
  const ToolRun each = RunTool(QStringLiteral(ORVANTA_ENFDUMP),
                               {QStringLiteral("--midi-each"), outs[0], scale, outs[1], damaged, outs[2], scale}, 120000);
  EXPECT_EQ(each.exitCode, 1);
  EXPECT_TRUE(each.err.contains(QStringLiteral("damaged.enf"))) << each.err.toStdString();
  EXPECT_FALSE(QFile::exists(outs[1]));
  auto bytes = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray expected = bytes(scratch.filePath(QStringLiteral("alone.mid")));
  // The helper returns empty bytes for a file it cannot open; without this check missing songs
  // would compare as equal.
  ASSERT_FALSE(expected.isEmpty());
  EXPECT_EQ(bytes(outs[0]), expected);
  EXPECT_EQ(bytes(outs[2]), expected);
  // An odd count of paths is a usage error.
  EXPECT_EQ(RunTool(QStringLiteral(ORVANTA_ENFDUMP), {QStringLiteral("--midi-each"), outs[0]}, 120000).exitCode, 2);
}

}  // namespace
