// Auto-save timing with an injected clock, one backup per document, crash recovery of every
// backup of an instance that ended (never of one that runs), and undo snapshot files of grown
// staff streams.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFileInfo>

#include "platform/instance_files.h"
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

// Permission bits without the file type. A path that can't be read gives -1, so a missing file
// never compares equal to an expected mode.
int Mode(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Backups `numbers` of another instance in `folder`, which then ends; their paths.
QStringList EndedInstanceBackups(const QString& folder, std::initializer_list<int> numbers, const QByteArray& bytes) {
  QStringList paths;
  InstanceFiles other(folder);
  // The paths are asked for while `other` is current, so the backups belong to it and not to the
  // test's own instance.
  InstanceFiles* self = SetCurrentInstanceFiles(&other);
  for (int n : numbers) {
    paths << AutoSavePathFor(n);
    EXPECT_EQ(SaveBytes(paths.back(), bytes), SaveStep::kNone);
  }
  // The earlier instance is put back before `other` is destroyed on return, so the current pointer
  // never refers to a dead object.
  SetCurrentInstanceFiles(self);
  return paths;
}

TEST_F(AutoSaveTiming, DueByModeMinutesAndEdits) {
  struct Case {
    int mode, minutes, edits;
    uint32_t elapsed;
    int editCount;
    int due;
  };
  // Mode 0 looks at the minutes but needs at least one edit, mode 1 looks at the edits alone, and
  // mode 2 is due when either limit is reached. Limits are inclusive: 15 minutes or 75 edits are
  // due, 14 or 74 are not.
  const Case cases[] = {
      {0, 15, 75, 100000, 0, 0},  // by time, no edits: never
      {0, 15, 75, 15, 1, 1},       {0, 15, 75, 14, 1, 0},  {0, 15, 75, 0, 500, 0},
      {1, 15, 75, 100000, 74, 0},  {1, 15, 75, 0, 75, 1},
      {2, 15, 0, 0, 0, 1},  // a threshold of 0 edits is due at once
      {2, 15, 75, 15, 1, 1},       {2, 15, 75, 3, 75, 1},  {2, 15, 75, 3, 74, 0},
      {3, 0, 0, 100000, 1000, 0},  // other modes never save
  };
  // One score serves all cases, so each case sets every setting, the stamp and the edit count
  // again.
  CEMFScore score(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " elapsed " << c.elapsed << " edits " << c.editCount);
    theScoreDocumentSettings.autoSaveMode = static_cast<uint8_t>(c.mode);
    theScoreDocumentSettings.autoSaveMinutes = static_cast<uint16_t>(c.minutes);
    theScoreDocumentSettings.autoSaveEdits = static_cast<uint16_t>(c.edits);
    // A stamp other than zero shows that the difference counts, not the clock itself: at 5014 the
    // 15 minutes are not over, at 5015 they are.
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
  // This makes 74 edits, one short of the limit. The limit is not set in this test, so it relies
  // on 75 being in force already.
  for (int i = 1; i < 75; ++i) doc->SetModifiedFlag(true);
  EXPECT_FALSE(QFileInfo::exists(doc->AutoSavePath()));
  doc->SetModifiedFlag(true);
  ASSERT_TRUE(QFileInfo::exists(doc->AutoSavePath()));
  // Writing the backup restarts both measures, the edit count and the time stamp.
  EXPECT_EQ(doc->GetScore()->m_nEditCount, 0);
  EXPECT_EQ(doc->GetScore()->m_nAutoSaveStamp, host.minutes);
  // The job file beside the backup records which document it came from.
  EXPECT_EQ(AutoSaveJob(doc->AutoSavePath()), dir.file("Song.enf"));
  EXPECT_EQ(theLastAutoSavedFile, dir.file("Song.enf"));
  CEMFDoc* back = Open(doc->AutoSavePath());
  ASSERT_NE(back, nullptr) << "the backup is a whole ENF file";
  EXPECT_EQ(Bytes(back), Bytes(doc));
  // Closes `back`, the last document opened, so only `doc` is left for the next step; `back` must
  // not be used after this.
  docs.pop_back();
  doc->SetModifiedFlag(false);
  EXPECT_FALSE(QFileInfo::exists(doc->AutoSavePath()));
  EXPECT_FALSE(QFileInfo::exists(doc->AutoSavePath() + ".job"));
}

TEST_F(AutoSaveBackups, TwoDocumentsKeepTwoBackups) {
  theScoreDocumentSettings.autoSaveMode = 1;
  // With a limit of one, the first edit of each document writes its backup.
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
  // Closing the first document, whose backup is already gone, must not touch the second one's.
  docs.erase(docs.begin());
  EXPECT_EQ(ExistingAutoSaveFiles(), QStringList{second->AutoSavePath()});
  docs.clear();
  EXPECT_TRUE(ExistingAutoSaveFiles().isEmpty()) << "closing deletes the document's backup";
}

TEST_F(CrashRecovery, EveryBackupIsOfferedAndCancelAsksAgain) {
  const QString fixture = WriteFixture();
  const QByteArray bytes = Load(fixture);
  const QStringList backups = EndedInstanceBackups(instance.Folder(), {1, 2}, bytes);
  // Only the first backup gets a job file, so its dialog proposes the job's path, while the second
  // falls back to Untitled in the save folder.
  WriteAutoSaveJob(backups[0], dir.file("jobs/Job.enf"));
  theDirSaveEMF = dir.file("scores");
  // An empty path is a cancelled dialog. The first answer cancels backup 1, the second stores it
  // as Kept.enf after the box sends the user back, and the third cancels backup 2. That makes
  // three proposals but only two boxes.
  dialogs.answers = {{"", 1}, {dir.file("Kept.enf"), 1}, {"", 1}};
  AnswerBox(0);  // Cancel on the first backup: retrieve it after all
  AnswerBox(1);  // Cancel on the second: No deletes it
  EXPECT_EQ(RecoverAutoSaveFiles(), QStringList{dir.file("Kept.enf")});
  EXPECT_EQ(Load(dir.file("Kept.enf")), bytes);
  EXPECT_FALSE(QFileInfo::exists(backups[0]) || QFileInfo::exists(backups[1]));
  EXPECT_FALSE(AutoSaveFileExists());
  EXPECT_EQ(dialogs.proposedPaths, (std::vector<QString>{dir.file("jobs/Job.enf"), dir.file("jobs/Job.enf"),
                                                          dir.file("scores/Untitled")}));
  EXPECT_EQ(ModalLog().size(), 2);
}

TEST_F(CrashRecovery, AFailedWriteKeepsTheBackupAndTheOldTarget) {
  const QStringList backups = EndedInstanceBackups(instance.Folder(), {1}, "backup");
  ASSERT_EQ(SaveBytes(dir.file("Old.enf"), "old"), SaveStep::kNone);
  dialogs.answers = {{dir.file("Old.enf"), 1}};
  {
    // Saves fail only inside this block; the old target had to be written before it.
    FailingSaves fail(SaveStep::kFlush);
    EXPECT_TRUE(RecoverAutoSaveFiles().isEmpty());
  }
  // The target still holds its old bytes, so a failed save must not have written into it directly.
  EXPECT_EQ(Load(dir.file("Old.enf")), QByteArray("old"));
  EXPECT_TRUE(QFileInfo::exists(backups[0]));
  EXPECT_TRUE(AutoSaveFileExists()) << "offered again at the next start";
  EXPECT_TRUE(LastMessage().contains("Old.enf")) << LastMessage().toStdString();
}

// Two instances with one folder (the default backup path, in the temporary folder, sends both to
// their private folder): the second start neither offers nor deletes the running one's backup and
// undo file; once the first ended, its backup is offered and its undo file deleted.
TEST_F(CrashRecovery, ARunningInstancesFilesAreLeftAlone) {
  theAutoSaveFile = QDir::tempPath() + "/AutoSave.ENF";
  theScoreDocumentSettings.autoSaveMode = 1;
  theScoreDocumentSettings.autoSaveEdits = 1;
  // Held by pointer so that the test can choose the moment this instance ends.
  auto first = std::make_unique<InstanceFiles>(instance.Folder());
  ASSERT_TRUE(first->IsValid());
  ASSERT_NE(first->Name(), instance.Name());
  SetCurrentInstanceFiles(first.get());
  CEMFDoc* doc = Open(WriteFixture());
  ASSERT_NE(doc, nullptr);
  doc->SetModifiedFlag(true);
  const QString backup = doc->AutoSavePath();
  QString undo;
  ASSERT_EQ(doc->GetScore()->WriteSnapshotFile(&undo), 1);
  // This must come before the documents are closed, since closing deletes a backup whose path is
  // still known.
  doc->GetScore()->ForgetAutoSavePath();  // as after a crash, closing leaves the backup
  docs.clear();
  // From here on the test acts as the second instance, while `first` still exists and holds its
  // lock.
  SetCurrentInstanceFiles(&instance);
  for (const QString& path : {backup, backup + ".job", undo}) {
    SCOPED_TRACE(path.toStdString());
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path).absolutePath(), instance.Folder());
    EXPECT_EQ(Mode(path), 0600);
  }
  EXPECT_EQ(Mode(instance.Folder()), 0700);

  // These are the calls that look for, offer or delete leftovers. Even deleting all backups must
  // pass over those of a running instance.
  EXPECT_FALSE(AutoSaveFileExists());
  EXPECT_TRUE(RecoverAutoSaveFiles().isEmpty());
  DeleteAllAutoSaveFiles();
  EXPECT_EQ(DeleteStaleUndoFiles(), 0);
  for (const QString& path : {backup, backup + ".job", undo}) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
  EXPECT_TRUE(ModalLog().isEmpty()) << "nothing is offered";

  first.reset();  // the first instance ends
  EXPECT_TRUE(AutoSaveFileExists());
  dialogs.answers = {{dir.file("Kept.enf"), 1}};
  EXPECT_EQ(RecoverAutoSaveFiles(), QStringList{dir.file("Kept.enf")});
  EXPECT_EQ(DeleteStaleUndoFiles(), 1);
  for (const QString& path : {backup, backup + ".job", undo}) EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
  // The backup, job and undo files and the first instance's lock are gone; only the lock of the
  // instance still running remains.
  EXPECT_EQ(QDir(instance.Folder()).entryList(QDir::Files), QStringList{instance.Name() + ".lock"});
}

// A process that ended without releasing its lock (killed, crashed) leaves a lock of a process that
// no longer runs: its files are offered.
TEST_F(CrashRecovery, TheFilesOfACrashedProcessAreOffered) {
  const QString folder = instance.Folder();
  // A real child process is needed, because the lock has to name a process that has truly ended.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstanceFiles crashed(folder);
    SetCurrentInstanceFiles(&crashed);
    // The exit code is 0 only if the instance is valid and both the backup and the undo file were
    // made, so a failed preparation shows up in the parent.
    const bool written = crashed.IsValid() && SaveBytes(AutoSavePathFor(1), "backup") == SaveStep::kNone &&
                         !crashed.NewFile("OVU", ".TMP").isEmpty();
    _exit(written ? 0 : 1);  // no destructor runs: the lock file stays
  }
  int status = -1;
  // Waiting also reaps the child. Until then its process id would still exist, and the lock could
  // seem to belong to a running process.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(QDir(folder).entryList({"*.lock"}, QDir::Files).size(), 2);
  EXPECT_TRUE(AutoSaveFileExists());
  DeleteAllAutoSaveFiles();
  EXPECT_FALSE(AutoSaveFileExists());
  EXPECT_EQ(DeleteStaleUndoFiles(), 1);
  // After both clean-ups the dead process's lock is gone too.
  EXPECT_EQ(QDir(folder).entryList({"*.lock"}, QDir::Files), QStringList{instance.Name() + ".lock"});
}

TEST_F(SnapshotFiles, AGrownStreamIsReadBackIntoASmallBlock) {
  CEMFDoc* doc = Open(WriteFixture());
  ASSERT_NE(doc, nullptr);
  CEMFScore* score = doc->GetScore();
  ScoreHeader* h = score->GetHeader();
  ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false));
  // The handle is taken while the cursor stands on the staff, and the part is left before the
  // block is resized.
  const HMEM stream = h->rows[0].staffHandle;
  CursorLeavePart(h, 0);
  ASSERT_NE(MemReAlloc(stream, 2048, MEM_MOVEABLE | MEM_ZEROINIT), 0u);
  QByteArray grown;
  {
    MemLockGuard lock(stream);
    // The size stored in the stream has to follow the real block size. The mark in the very last
    // byte, 2047, would be lost if only the first 1024 bytes were saved or read back.
    Put16(lock.data(), stream::kBlockSize, 2048);
    lock.data()[2047] = 0x5A;
    grown = QByteArray(reinterpret_cast<const char*>(lock.data()), 2048);
  }
  QString name;
  ASSERT_EQ(score->WriteSnapshotFile(&name), 1);
  EXPECT_EQ(InstanceFiles::OwnerOf(QFileInfo(name).fileName(), "OVU"), instance.Name());
  // Shrinking cuts off the upper half with its mark, so the snapshot can only be restored if
  // reading enlarges the block to 2048 again.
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
  // The second call finds no file and reports 0, which also proves that the first one removed it.
  EXPECT_EQ(DeleteFileIfExists(name), 0);
}

}  // namespace
