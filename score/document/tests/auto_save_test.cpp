// Auto-save timing with an injected clock, one backup per document, crash recovery of every
// backup, and undo snapshot files of grown staff streams.
#include <QFileInfo>

#include "platform/testing/save_file_doubles.h"
#include "score/document/auto_save.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/staff_stream.h"
#include "score_doc_fixture.h"

namespace {

using AutoSaveTiming = ScoreDocTest;
using AutoSaveBackups = ScoreDocTest;
using CrashRecovery = ScoreDocTest;
using SnapshotFiles = ScoreDocTest;

TEST_F(AutoSaveTiming, DueByModeMinutesAndEdits) {
  struct Case {
    int mode, minutes, edits;
    uint32_t elapsed;
    int editCount;
    int due;
  };
  const Case cases[] = {
      {0, 15, 75, 100000, 0, 0},  // by time, no edits: never
      {0, 15, 75, 15, 1, 1},       {0, 15, 75, 14, 1, 0},  {0, 15, 75, 0, 500, 0},
      {1, 15, 75, 100000, 74, 0},  {1, 15, 75, 0, 75, 1},
      {2, 15, 0, 0, 0, 1},  // a threshold of 0 edits is due at once
      {2, 15, 75, 15, 1, 1},       {2, 15, 75, 3, 75, 1},  {2, 15, 75, 3, 74, 0},
      {3, 0, 0, 100000, 1000, 0},  // other modes never save
  };
  CEMFScore score(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " elapsed " << c.elapsed << " edits " << c.editCount);
    theScoreDocumentSettings.autoSaveMode = static_cast<uint8_t>(c.mode);
    theScoreDocumentSettings.autoSaveMinutes = static_cast<uint16_t>(c.minutes);
    theScoreDocumentSettings.autoSaveEdits = static_cast<uint16_t>(c.edits);
    score.m_nAutoSaveStamp = 5000;
    host.minutes = 5000 + c.elapsed;
    score.m_nEditCount = c.editCount;
    EXPECT_EQ(score.IsAutoSaveDue(), c.due);
  }
}

TEST_F(AutoSaveBackups, TheSeventyFifthEditWritesTheBackupAndASaveDeletesIt) {
  theScoreDocumentSettings.autoSaveMode = 1;
  CEMFDoc* doc = Open(WriteFixture());
  ASSERT_NE(doc, nullptr);
  doc->SetPathName(dir.file("Song.enf"), false);
  for (int i = 1; i < 75; ++i) doc->SetModifiedFlag(true);
  EXPECT_FALSE(QFileInfo::exists(doc->AutoSavePath()));
  doc->SetModifiedFlag(true);
  ASSERT_TRUE(QFileInfo::exists(doc->AutoSavePath()));
  EXPECT_EQ(doc->GetScore()->m_nEditCount, 0);
  EXPECT_EQ(doc->GetScore()->m_nAutoSaveStamp, host.minutes);
  EXPECT_EQ(AutoSaveJob(doc->AutoSavePath()), dir.file("Song.enf"));
  EXPECT_EQ(theLastAutoSavedFile, dir.file("Song.enf"));
  CEMFDoc* back = Open(doc->AutoSavePath());
  ASSERT_NE(back, nullptr) << "the backup is a whole ENF file";
  EXPECT_EQ(Bytes(back), Bytes(doc));
  docs.pop_back();
  doc->SetModifiedFlag(false);
  EXPECT_FALSE(QFileInfo::exists(doc->AutoSavePath()));
  EXPECT_FALSE(QFileInfo::exists(doc->AutoSavePath() + ".job"));
}

TEST_F(AutoSaveBackups, TwoDocumentsKeepTwoBackups) {
  theScoreDocumentSettings.autoSaveMode = 1;
  theScoreDocumentSettings.autoSaveEdits = 1;
  CEMFDoc* first = Open(WriteFixture("One.enf"));
  CEMFDoc* second = Open(WriteFixture("Two.enf"));
  ASSERT_TRUE(first && second);
  ASSERT_NE(first->AutoSavePath(), second->AutoSavePath());
  first->SetModifiedFlag(true);
  second->SetModifiedFlag(true);
  EXPECT_EQ(ExistingAutoSaveFiles(), (QStringList{first->AutoSavePath(), second->AutoSavePath()}));
  first->SetModifiedFlag(false);
  EXPECT_EQ(ExistingAutoSaveFiles(), QStringList{second->AutoSavePath()}) << "each deletes only its own";
  docs.erase(docs.begin());
  EXPECT_EQ(ExistingAutoSaveFiles(), QStringList{second->AutoSavePath()});
  docs.clear();
  EXPECT_TRUE(ExistingAutoSaveFiles().isEmpty()) << "closing deletes the document's backup";
}

TEST_F(CrashRecovery, EveryBackupIsOfferedAndCancelAsksAgain) {
  const QString fixture = WriteFixture();
  const QByteArray bytes = Load(fixture);
  for (int n : {1, 2}) ASSERT_EQ(SaveBytes(AutoSavePathFor(n), bytes), SaveStep::kNone);
  WriteAutoSaveJob(AutoSavePathFor(1), dir.file("jobs/Job.enf"));
  theDirSaveEMF = dir.file("scores");
  dialogs.answers = {{"", 1}, {dir.file("Kept.enf"), 1}, {"", 1}};
  AnswerBox(0);  // Cancel on the first backup: retrieve it after all
  AnswerBox(1);  // Cancel on the second: No deletes it
  EXPECT_EQ(RecoverAutoSaveFiles(), QStringList{dir.file("Kept.enf")});
  EXPECT_EQ(Load(dir.file("Kept.enf")), bytes);
  EXPECT_TRUE(ExistingAutoSaveFiles().isEmpty());
  EXPECT_EQ(dialogs.proposedPaths, (std::vector<QString>{dir.file("jobs/Job.enf"), dir.file("jobs/Job.enf"),
                                                          dir.file("scores/Untitled")}));
  EXPECT_EQ(ModalLog().size(), 2);
}

TEST_F(CrashRecovery, AFailedWriteKeepsTheBackupAndTheOldTarget) {
  ASSERT_EQ(SaveBytes(AutoSavePathFor(1), "backup"), SaveStep::kNone);
  ASSERT_EQ(SaveBytes(dir.file("Old.enf"), "old"), SaveStep::kNone);
  dialogs.answers = {{dir.file("Old.enf"), 1}};
  {
    FailingSaves fail(SaveStep::kFlush);
    EXPECT_TRUE(RecoverAutoSaveFiles().isEmpty());
  }
  EXPECT_EQ(Load(dir.file("Old.enf")), QByteArray("old"));
  EXPECT_EQ(ExistingAutoSaveFiles(), QStringList{AutoSavePathFor(1)});
  EXPECT_TRUE(LastMessage().contains("Old.enf")) << LastMessage().toStdString();
}

TEST_F(SnapshotFiles, AGrownStreamIsReadBackIntoASmallBlock) {
  CEMFDoc* doc = Open(WriteFixture());
  ASSERT_NE(doc, nullptr);
  CEMFScore* score = doc->GetScore();
  ScoreHeader* h = score->GetHeader();
  ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false));
  const HMEM stream = h->rows[0].staffHandle;
  CursorLeavePart(h, 0);
  ASSERT_NE(MemReAlloc(stream, 2048, MEM_MOVEABLE | MEM_ZEROINIT), 0u);
  QByteArray grown;
  {
    MemLockGuard lock(stream);
    Put16(lock.data(), stream::kBlockSize, 2048);
    lock.data()[2047] = 0x5A;
    grown = QByteArray(reinterpret_cast<const char*>(lock.data()), 2048);
  }
  QString name;
  ASSERT_EQ(score->WriteSnapshotFile(&name), 1);
  EXPECT_TRUE(QFileInfo(name).fileName().startsWith("OVU"));
  ASSERT_NE(MemReAlloc(stream, 1024, MEM_MOVEABLE | MEM_ZEROINIT), 0u);
  {
    MemLockGuard lock(stream);
    Put16(lock.data(), stream::kBlockSize, 1024);
  }
  ASSERT_EQ(score->ReadSnapshotFile(name), 1);
  ASSERT_EQ(MemSize(stream), 2048u);
  MemLockGuard lock(stream);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(lock.data()), 2048), grown);
  EXPECT_EQ(DeleteFileIfExists(name), 1);
  EXPECT_EQ(DeleteFileIfExists(name), 0);
}

}  // namespace
