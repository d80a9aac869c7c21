// Join Voices on a new score document: the dialog's range, Cancel and remembered distance, and the
// joins, splits and undo steps in the parts that the marking pass leaves selected.
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <initializer_list>

#include "score/engine/current_store.h"
#include "score/document/join_voices_dialog.h"
#include "score/engine/engine_services.h"
#include "score/engine/record_walk.h"
#include "score/model/chord_edit_services.h"
#include "score/model/record_fields.h"
#include "score/model/selection_marks.h"
#include "score/model/staff_stream.h"
#include "score/model/text_area.h"
#include "score/model/tests/score_fixture.h"
#include "score_doc_fixture.h"

namespace {

class JoinVoices : public ScoreDocTest {
 protected:
  void SetUp() override {
    ScoreDocTest::SetUp();
    CEMFDoc::JoinVoicesTolerance() = 6;
    doc = New();
    ASSERT_NE(doc, nullptr);
    SetStoreChordEditing(doc->GetStore(), &EngineChordEditing());
    SetCurrentScoreStore(doc->GetStore());
    ASSERT_TRUE(CursorSeekStaff(H(), 0, 0, 0, 0, 0, 0, false));
  }
  ScoreHeader* H() { return doc->GetScore()->GetHeader(); }
  // A record appended before the staff's end on row 0; its offset.
  int Append(int kind, int length, std::initializer_list<int> extent) {
    uint8_t* s = CursorStream(H(), 0);
    const int send = StreamSendOffset(s);
    CursorRewindStaff(H(), 0);
    CursorSeekRecord(H(), 0, send);
    uint8_t* rec = CursorInsertRecord(H(), 0, length, kind);
    EXPECT_NE(rec, nullptr);
    rec[record::kLength] = static_cast<uint8_t>(length);
    const int* e = extent.begin();
    record::Extent(rec)->Assign(e[0], e[1], e[2], e[3]);
    return send;
  }
  // A chord column at x with a stem per voice (voices 0 and 2 up, 1 and 3 down), one note each.
  int Column(int x, std::initializer_list<int> voices) {
    const int column = Append(kKindVrte, column::kSize, {x, -30, x + 14, 60});
    StreamRecordAt(CursorStream(H(), 0), column)[column::kStemCount] = static_cast<uint8_t>(voices.size());
    for (int v : voices) {
      const bool up = v % 2 == 0;
      const int stem = Append(kKindStem, stem::kSize, {x, up ? -30 : 15, x + 11, up ? 25 : 60});
      uint8_t* s = StreamRecordAt(CursorStream(H(), 0), stem);
      s[stem::kDuration] = 4;
      s[stem::kFlags] = static_cast<uint8_t>(0x10 | (up ? stem::kUp : stem::kDown));
      s[stem::kVoice] = static_cast<uint8_t>(v);
      StreamRecordAt(CursorStream(H(), 0), Append(kKindNote, note::kSize, {0, 0, 0, 0}))[note::kStep] =
          static_cast<uint8_t>(up ? 134 : 130);
    }
    return column;
  }
  int CountTag(const char* tag) {
    ScoreHeader* h = H();
    EXPECT_TRUE(CursorSeekStaff(h, 1, 0, 0, 0, 0, 0, false));
    int n = 0;
    ForEachRecord(CursorStream(h, 1), 0, [&](int, uint8_t* rec) {
      n += TagIs(rec, tag);
      return true;
    });
    return n;
  }
  // Answers the Join Voices dialog: each text in turn with OK, then Cancel when the last is empty.
  void AnswerJoinVoices(std::initializer_list<QString> texts, QString* shownFirst) {
    std::vector<QString> answers(texts);
    PushModalScript([answers, shownFirst](QDialog& d) {
      auto* dialog = dynamic_cast<CJoinVoicesDlg*>(&d);
      if (!dialog) {
        ADD_FAILURE() << "the Join Voices dialog was expected";
        return d.reject();
      }
      *shownFirst = dialog->Edit()->text();
      for (const QString& text : answers) {
        if (text.isEmpty()) {
          d.reject();
          return;
        }
        dialog->Edit()->setText(text);
        d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        if (d.result() == QDialog::Accepted) return;
      }
    });
  }

  CEMFDoc* doc = nullptr;
  RecordingMessages messages;
  ScopedService<ScoreMessageService> messagesInstalled{SetScoreMessageService, &messages};
};

TEST_F(JoinVoices, TheDialogTakesOneToTwentyAndRemembersTheLastDistance) {
  Column(300, {0});
  Column(330, {1});
  const QByteArray before = Bytes(doc);
  QString shown;
  AnswerJoinVoices({"0", "21", "25", ""}, &shown);
  EXPECT_EQ(doc->JoinVoices(-1, 1), 0) << "Cancel after the refused distances";
  EXPECT_EQ(shown, "6");
  EXPECT_EQ(messages.shown.size(), 3u);
  EXPECT_TRUE(messages.shown.front().endsWith("Please enter an integer between 1 and 20."));
  EXPECT_EQ(Bytes(doc), before) << "Cancel changes nothing";
  EXPECT_EQ(CEMFDoc::JoinVoicesTolerance(), 6);

  AnswerJoinVoices({"2"}, &shown);
  EXPECT_EQ(doc->JoinVoices(-1, 1), 1);
  EXPECT_EQ(CEMFDoc::JoinVoicesTolerance(), 2);
  EXPECT_EQ(Bytes(doc), before) << "the chords stand 19 apart";
  AnswerJoinVoices({""}, &shown);
  EXPECT_EQ(doc->JoinVoices(-1, 1), 0);
  EXPECT_EQ(shown, "2") << "the next dialog starts at the last distance";
  EXPECT_FALSE(StoreCanUndo(doc->GetStore())) << "nothing selected leaves no step";
}

TEST_F(JoinVoices, JoinedColumnsAreOneUndoStep) {
  Column(300, {0});
  Column(315, {1});
  Column(600, {0});
  ASSERT_EQ(UndoStartHistory(doc->GetStore()), 1);
  const QByteArray before = Bytes(doc);
  EXPECT_EQ(doc->JoinVoices(6, 1), 1);
  EXPECT_EQ(CountTag("vrte"), 2) << "the close pair shares one column";
  EXPECT_FALSE(ScoreHasSelection(H())) << "the selection is cleared";
  EXPECT_TRUE(StoreCanUndo(doc->GetStore()));
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  EXPECT_EQ(Bytes(doc), before);
  EXPECT_FALSE(StoreCanUndo(doc->GetStore())) << "one step";
}

TEST_F(JoinVoices, OneSelectedColumnIsSplit) {
  const int column = Column(300, {0, 1});
  ASSERT_EQ(UndoStartHistory(doc->GetStore()), 1);
  uint8_t* s = CursorStream(H(), 0);
  StaffMarkRange(s, column, StreamSendOffset(s) - 1, nullptr, false, true);
  EXPECT_EQ(doc->JoinVoices(6, 1), 1);
  EXPECT_EQ(CountTag("vrte"), 2);
  EXPECT_TRUE(StoreCanUndo(doc->GetStore()));
}

// Each staff of the score as its columns, each column as its stems (voice, duration, steps) and
// its lyric: a join moves stems of different voices into one column and keeps every stem's order.
std::vector<std::vector<std::string>> Columns(ScoreHeader* h) {
  std::vector<std::vector<std::string>> staves;
  for (int system = 0; CursorSeekStaff(h, 3, 0, 0, system, 0, 0, false); ++system)
    for (int staff = 0; CursorSeekStaff(h, 3, 0, 0, system, staff, 0, false); ++staff) {
      std::vector<std::string> columns;
      uint8_t* stream = CursorStream(h, 3);
      ForEachRecord(stream, 0, [&](int at, uint8_t* rec) {
        if (IsColumnRecordTag(rec)) {
          int length = 0;
          const char* lyric = GetU16(rec, 22) ? TextAreaString(stream, GetU16(rec, 22), &length) : nullptr;
          columns.push_back("|" + (lyric ? std::string(lyric, static_cast<size_t>(std::max(length, 0))) : std::string()));
        } else if (TagIs(rec, "stem") && !columns.empty()) {
          columns.back() += " v" + std::to_string(rec[stem::kVoice] & stem::kVoiceCounterMask) + "/" +
                            std::to_string(rec[stem::kDuration]) + ":";
          ForEachStemNote(stream, at, [&](int, uint8_t* n) {
            columns.back() += std::to_string(n[note::kStep]) + ",";
            return true;
          });
        }
        return true;
      });
      staves.push_back(columns);
    }
  return staves;
}

// Select All on the fixture score (a rest and a note of measure 3, a triplet and the next note of
// measure 4 standing close), then Join Voices from the menu with 6: the command joins what its pass
// marks, not every selected column, so every note keeps its column and every lyric its note, also
// in the file written.
TEST_F(JoinVoices, SelectAllThenTheMenuKeepsEveryNotesColumn) {
  CEMFDoc* fixture = Open(WriteFixture());
  ASSERT_NE(fixture, nullptr);
  SetCurrentScoreStore(fixture->GetStore());
  ScoreHeader* h = fixture->GetScore()->GetHeader();
  const auto before = Columns(h);
  ASSERT_EQ(before.size(), 4u);
  ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false));
  fixture->OnEditSelectAll();
  ASSERT_TRUE(ScoreHasSelection(h));
  QString shown;
  AnswerJoinVoices({"6"}, &shown);
  EXPECT_EQ(fixture->JoinVoices(-1, 1), 1);
  EXPECT_EQ(Columns(h), before);
  ASSERT_EQ(fixture->GetScore()->WriteEnf(dir.file("joined.enf")), 1);
  CEMFDoc* written = Open(dir.file("joined.enf"));
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(Columns(written->GetScore()->GetHeader()), before);
}

}  // namespace
