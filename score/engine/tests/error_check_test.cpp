// The error check of measure durations on staves written in a small notation: a table of measures
// that pass or fail, then the walk over staves and systems with Ignore and Resume.
#include "score/engine/error_check.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "score/engine/tests/engine_fixture.h"
#include "score/model/record_fields.h"

class ErrorCheck : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(2, 2));
    engine = std::make_unique<CScoreEngine>(store, header);
  }
  void TearDown() override {
    engine.reset();
    EngineFixture::TearDown();
  }
  // Appends to a staff, token by token: "C" a clef, "T3/4" a time signature, "B5" a barline of
  // measure 5, "M2" a measure rest of two measures; otherwise a chord of one stem: an optional "g"
  // (a grace column), the duration code, "." per dot, "v" and the voice, then "r" (a rest: no note)
  // and "t" (under a triplet).
  void Write(int system, int staff, const QString& tokens) {
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, system, staff, 0, false));
    int x = 20;
    for (const QString& t : tokens.split(' ', Qt::SkipEmptyParts)) {
      x += 40;
      if (t == "C") {
        Rec(Append(kKindClef, clef::kSize, {x, -10, x + 20, 50}))[clef::kValue] = 1;
      } else if (t.startsWith('T')) {
        const QStringList parts = t.mid(1).split('/');
        const int at = Append(kKindTmsg, time_sig::kSize, {x, 0, x + 10, 40});
        Rec(at)[time_sig::kNumerator] = static_cast<uint8_t>(parts[0].toInt());
        Rec(at)[time_sig::kDenominator] = static_cast<uint8_t>(parts[1].toInt());
      } else if (t.startsWith('B')) {
        Put16(Rec(Append(kKindBarl, barline::kSize, {x, 0, x + 2, 40})), barline::kMeasure, t.mid(1).toInt());
      } else if (t.startsWith('M')) {
        Stem(x, false, 0x80 | t.mid(1).toInt(), 0, 0, 0, false);
      } else {
        const bool grace = t.startsWith('g');
        const QString s = grace ? t.mid(1) : t;
        const int v = static_cast<int>(s.indexOf('v'));
        Stem(x, grace, s.left(1).toInt(), static_cast<int>(s.count('.')), s.mid(v + 1, 1).toInt(),
             s.contains('r') ? 0 : 1, s.contains('t'));
      }
    }
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  }
  void Stem(int x, bool grace, int code, int dots, int voice, int notes, bool triplet) {
    const int column = Append(grace ? kKindGrcn : kKindVrte, column::kSize, {x, -10, x + 12, 26});
    Rec(column)[column::kStemCount] = 1;
    const int s = Append(kKindStem, stem::kSize, {x, -30, x + 11, 25});
    Rec(s)[stem::kDuration] = static_cast<uint8_t>(code);
    Rec(s)[stem::kDots] = static_cast<uint8_t>(dots);
    Rec(s)[stem::kFlags] = static_cast<uint8_t>(notes << 4 | stem::kUp);
    Rec(s)[stem::kVoice] = static_cast<uint8_t>(voice);
    if (triplet) {
      const int t = Append(kKindTupl, tuplet::kSize, {x, -40, x + 20, -30});
      Rec(t)[tuplet::kNumber] = 3;
      Rec(t)[tuplet::kNormal] = 2;
    }
    for (int i = 0; i < notes; ++i) Rec(Append(kKindNote, note::kSize))[note::kStep] = 132;
  }
  // "done", or "long"/"short" with the voices (1-based) and the measure text.
  QString Check(MeasureError* error = nullptr) {
    MeasureError e;
    if (FindNextMeasureError(*engine, &e)) return QStringLiteral("done");
    if (error) *error = e;
    QStringList voices;
    for (int v : e.voices) voices << QString::number(v + 1);
    return QStringLiteral("%1 %2 m%3")
        .arg(e.tooLong ? "long" : "short", voices.join(", "), e.hasMeasureNumber ? QString::number(e.displayMeasure) : "");
  }
  ErrorCheckMark& Mark() { return engine->ViewState().ErrorMark(); }

  std::unique_ptr<CScoreEngine> engine;
};

TEST_F(ErrorCheck, MeasuresThatFillTheirTimeAndThoseThatDoNot) {
  const struct {
    const char* name;
    const char* staff;
    const char* result;
    int measure;  // the mark's measure within the staff at the error
  } cases[] = {
      {"voice 1 short, voice 2 full", "C T4/4 4v0 4v0 4v0 4v1 4v1 4v1 4v1 B2 4v0 4v0 4v0 4v0 B3", "short 1 m1", 1},
      {"voice 2 long beats voice 1 short", "C T4/4 B1 4v0 4v0 4v0 4v1 4v1 4v1 4v1 4v1 B2", "long 2 m1", 2},
      {"a measure rest is never wrong", "C T4/4 M2 4v1 B3", "done", 0},
      {"an empty voice is never wrong", "C T4/4 4v2 4v2 4v2 4v2 B2", "done", 0},
      {"a whole rest fills 3/4", "C T3/4 2v0r B2", "done", 0},
      {"a whole note overfills 3/4", "C T3/4 2v0 B2", "long 1 m1", 1},
      {"dotted half and quarter", "C T4/4 3.v0 4v0 B2", "done", 0},
      {"triplet eighths count a quarter", "C T2/4 5v0t 5v0t 5v0t 4v0 B2", "done", 0},
      {"grace notes do not count", "C T2/4 g5v0 g5v0 4v0 4v0 B2", "done", 0},
      {"common time", "C T0/4 4v0 4v0 4v0 4v0 B2", "done", 0},
      {"cut time", "C T0/2 3v0 3v0 B2 4v0 4v0 4v0 B3", "short 1 m2", 2},
      {"a barline before the clef opens the first measure", "B1 C T4/4 4v0 4v0 4v0 B2", "short 1 m1", 1},
      {"no barline: the staff is one measure without a number", "C T4/4 4v0 4v0 4v0", "short 1 m", 1},
      {"a time signature over 0 is left out", "C T4/4 T3/0 4v0 4v0 4v0 4v0 B2", "done", 0},
      {"the starting measure offset is added", "C T2/4 4v0 4v0 B2 4v0 B3", "short 1 m7", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    engine = std::make_unique<CScoreEngine>(store, header);
    if (std::string(c.name).find("offset") != std::string::npos) header->firstMeasure = 5;
    ASSERT_NO_FATAL_FAILURE(Write(0, 0, c.staff));
    EXPECT_EQ(Check().toStdString(), c.result);
    if (c.measure) {
      EXPECT_EQ(Mark().flag, c.measure);
    }
    EXPECT_EQ(Mark().shown, c.measure ? 1 : 0);
  }
}

TEST_F(ErrorCheck, IgnoreGoesOnResumeChecksAgainAcrossStavesAndSystems) {
  // System 0 opens in 3/4; its second staff has a short second measure. System 1 takes the time of
  // system 0's last staff and has one short measure in its first staff.
  ASSERT_NO_FATAL_FAILURE(Write(0, 0, "C T3/4 4v0 4v0 4v0 B2 4v0 4v0 4v0 B3"));
  ASSERT_NO_FATAL_FAILURE(Write(0, 1, "C T3/4 4v0 4v0 4v0 B2 4v0 4v0 B3"));
  ASSERT_NO_FATAL_FAILURE(Write(1, 0, "C 4v0 4v0 4v0 B4 4v0 B5"));
  ASSERT_NO_FATAL_FAILURE(Write(1, 1, "C 4v0 4v0 4v0 B4 4v0 4v0 4v0 B5"));
  Mark().Reset();
  MeasureError error;
  EXPECT_EQ(Check(&error).toStdString(), "short 1 m2");
  EXPECT_EQ(error.staff, 1);
  EXPECT_EQ(Mark().system, 0);
  EXPECT_EQ(Mark().staff, 1);
  EXPECT_EQ(Mark().flag, 2);
  // The highlight runs from barline 2 to barline 3 of the staff (200, 450)-(1800, 490).
  EXPECT_EQ(Mark().rect.left, 200 + 60 + 5 * 40);
  EXPECT_EQ(Mark().rect.right, 200 + 60 + 8 * 40);
  EXPECT_EQ(Mark().rect.top, 450);
  EXPECT_EQ(Mark().rect.bottom, 490);

  EXPECT_EQ(Check().toStdString(), "short 1 m2") << "Resume checks the same measure";
  ++Mark().flag;  // Ignore
  EXPECT_EQ(Check().toStdString(), "short 1 m4") << "the time signature of the system before";
  EXPECT_EQ(Mark().system, 1);
  EXPECT_EQ(Mark().staff, 0);
  ++Mark().flag;
  EXPECT_EQ(Check().toStdString(), "done");
  EXPECT_EQ(CursorGetSystemIndex(header, 3), -1) << "row 3 back where it stood";

  // A mark beyond the score ends the check at once.
  Mark().Reset();
  Mark().part = 3;
  EXPECT_FALSE(ErrorMarkIsValid(*engine, Mark()));
  EXPECT_EQ(Check().toStdString(), "done");
}
