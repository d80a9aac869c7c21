/*
 * Names, finds, deletes and recovers the auto-save backups, and clears undo snapshot files whose
 * owner ended. Building a backup's name and searching for backups share the folder, prefix and
 * suffix taken from one base path, so the two sides must change together. Bulk deletion and
 * recovery first ask whether the owning instance ended, and a backup and its job file are removed
 * as a pair.
 */
#include "score/document/auto_save.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <unistd.h>

#include "shell/message_box.h"
#include "settings/settings_records.h"
#include "platform/instance_files.h"
#include "platform/resources.h"
#include "platform/save_file.h"
#include "score/document/document_services.h"
#include "score/document/enf_format.h"

namespace {

constexpr unsigned kRecoveryCaption = 57344;
constexpr unsigned kMsgRetrieveJob = 36;
constexpr unsigned kUntitledJob = 24613;
constexpr unsigned kRecoveryFilters = 66;
constexpr const char* kJobSuffix = ".job";

QString BaseAutoSavePath() {
  return theAutoSaveFile.isEmpty() ? QDir::tempPath() + "/AutoSave.ENF" : theAutoSaveFile;
}

// Backups go to the folder of the "AutoSaveFile" setting when it is the user's own and no one
// else may write there; else (the temporary folder, the default) to the instance's private folder.
QString BackupFolder() {
  const QFileInfo folder(QFileInfo(BaseAutoSavePath()).absolutePath());
  // Group write counts as much as write for others: a folder with mode 775 is turned down, one
  // with 755 can pass.
  const QFileDevice::Permissions others = QFileDevice::WriteGroup | QFileDevice::WriteOther;
  if (folder.isDir() && folder.ownerId() == ::geteuid() && !(folder.permissions() & others) &&
      folder.absoluteFilePath() != QFileInfo(QDir::tempPath()).absoluteFilePath())
    return folder.absoluteFilePath();
  return CurrentInstanceFiles().Folder();
}

// The name of a backup before its owner's name: "AutoSave-" for "AutoSave.ENF".
QString BackupPrefix() { return QFileInfo(BaseAutoSavePath()).completeBaseName() + '-'; }
// Keeps the dot with the extension, so a base path without one gives names that end right after
// the number.
QString BackupSuffix() {
  const QString suffix = QFileInfo(BaseAutoSavePath()).suffix();
  return suffix.isEmpty() ? QString() : "." + suffix;
}

// The backups in the folder whose owner `keep` accepts, by name.
template <typename Keep>
QStringList BackupFiles(Keep keep) {
  const QString prefix = BackupPrefix();
  // Prefix and suffix are escaped because a dot would otherwise match any character. With the
  // default base path "AutoSave-0012abcd-3.ENF" matches, but its job file, with ".job" after that,
  // does not, as the pattern is anchored at both ends.
  const QRegularExpression pattern("^" + QRegularExpression::escape(prefix) + "[0-9a-f]{8}-[0-9]+" +
                                       QRegularExpression::escape(BackupSuffix()) + "$",
                                   QRegularExpression::CaseInsensitiveOption);
  QStringList out;
  const QDir dir(BackupFolder());
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
    if (pattern.match(name).hasMatch() && keep(InstanceFiles::OwnerOf(name, prefix))) out.append(dir.filePath(name));
  return out;
}

QStringList EndedBackups(EndedInstances& ended) {
  return BackupFiles([&ended](const QString& owner) { return ended.Ended(owner); });
}

bool AskRetrieve() {
  return ShowMessageBoxCaption(kRecoveryCaption, LoadResString(kMsgRetrieveJob), 0, MB_YESNO | MB_ICONQUESTION, nullptr) ==
         IDYES;
}

// The path the user chose for one backup; empty when the job is dropped.
QString ChooseTarget(const QString& backup) {
  const QString job = AutoSaveJob(backup);
  QString name = QFileInfo(job).fileName();
  QString folder = job.isEmpty() ? QString() : QFileInfo(job).path();
  if (name.isEmpty()) name = LoadResString(kUntitledJob);
  // QFileInfo gives "." as the path of a bare file name. A job "/a/b/Song.enf" thus proposes its
  // own folder, while "Song.enf" falls back to theDirSaveEMF.
  if (folder.isEmpty() || folder == ".") folder = theDirSaveEMF;
  for (;;) {
    int filter = 1;
    const QString proposed = folder.isEmpty() ? name : QDir(folder).filePath(name);
    const QString target = ScoreDialogs().RunSaveDialog(proposed, LoadFilterList(kRecoveryFilters), "ENF", &filter);
    if (!target.isEmpty()) return target;
    // Yes opens the save dialog again with the same proposal. Any other answer returns the empty
    // path, which RecoverAutoSaveFiles takes as leave to delete the backup.
    if (!AskRetrieve()) return {};
  }
}

}  // namespace

// Empty when the instance is not valid, so callers must be ready for having no backup path. The
// name built here has to fit the pattern in BackupFiles, or the backup is not found again.
QString AutoSavePathFor(int number) {
  const InstanceFiles& self = CurrentInstanceFiles();
  if (!self.IsValid()) return {};
  return QDir(BackupFolder()).filePath(BackupPrefix() + self.Name() + '-' + QString::number(number) + BackupSuffix());
}

QStringList ExistingAutoSaveFiles() {
  const QString self = CurrentInstanceFiles().Name();
  // Without the check for an empty name, an instance that has none would claim files whose owner
  // also comes out empty.
  return BackupFiles([&self](const QString& owner) { return !self.isEmpty() && owner == self; });
}

bool AutoSaveFileExists() {
  EndedInstances ended(CurrentInstanceFiles());
  return !EndedBackups(ended).isEmpty();
}

void DeleteAutoSaveFile(const QString& path) {
  // With an empty path the second removal would aim at a file called ".job" in the working
  // directory.
  if (path.isEmpty()) return;
  QFile::remove(path);
  QFile::remove(path + kJobSuffix);
}

void DeleteAllAutoSaveFiles() {
  EndedInstances ended(CurrentInstanceFiles());
  for (const QString& path : EndedBackups(ended)) DeleteAutoSaveFile(path);
}

void WriteAutoSaveJob(const QString& backup, const QString& documentPath) {
  CreatePrivateFile(backup + kJobSuffix);
  SaveBytes(backup + kJobSuffix, documentPath.toUtf8());
}

// An unreadable job file and an empty one give the same empty answer, and ChooseTarget then
// proposes the untitled name. At most 4096 bytes are read.
QString AutoSaveJob(const QString& backup) {
  QFile file(backup + kJobSuffix);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.read(4096)).trimmed();
}

QStringList RecoverAutoSaveFiles() {
  QStringList written;
  EndedInstances ended(CurrentInstanceFiles());
  // The list is complete before the loop starts, so deleting backups along the way does not
  // disturb it.
  for (const QString& backup : EndedBackups(ended)) {
    const QString target = ChooseTarget(backup);
    if (target.isEmpty()) {
      DeleteAutoSaveFile(backup);
      continue;
    }
    QFile file(backup);
    QString failure;
    // The result of opening is kept apart from the bytes, since an empty backup and one that
    // cannot be opened both leave the array empty.
    const bool read = file.open(QIODevice::ReadOnly);
    const QByteArray bytes = read ? file.readAll() : QByteArray();
    file.close();
    if (!read || SaveBytes(target, bytes, &failure) != SaveStep::kNone) {
      // The backup stays for the next start.
      ShowMessageBoxCaption(kRecoveryCaption, LoadResString(enf::kMsgWriteError).arg(target), 0, MB_ICONSTOP, nullptr);
      continue;
    }
    DeleteAutoSaveFile(backup);
    written.append(target);
  }
  return written;
}

int DeleteStaleUndoFiles() {
  const InstanceFiles& self = CurrentInstanceFiles();
  if (!self.IsValid()) return 0;
  EndedInstances ended(self);
  const QDir dir(self.Folder());
  int count = 0;
  // A file counts only when its owner ended and the removal itself succeeded.
  for (const QString& name : dir.entryList({"OVU*.TMP"}, QDir::Files))
    if (ended.Ended(InstanceFiles::OwnerOf(name, "OVU")) && QFile::remove(dir.filePath(name))) ++count;
  return count;
}
