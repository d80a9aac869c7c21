#include "score/document/auto_save.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "shell/message_box.h"
#include "settings/settings_records.h"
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
  if (folder.isEmpty() || folder == ".") folder = theDirSaveEMF;
  for (;;) {
    int filter = 1;
    const QString proposed = folder.isEmpty() ? name : QDir(folder).filePath(name);
    const QString target = ScoreDialogs().RunSaveDialog(proposed, LoadFilterList(kRecoveryFilters), "ENF", &filter);
    if (!target.isEmpty()) return target;
    if (!AskRetrieve()) return {};
  }
}

}  // namespace

QString AutoSavePathFor(int number) {
  const QFileInfo base(BaseAutoSavePath());
  const QString suffix = base.suffix().isEmpty() ? QString() : "." + base.suffix();
  return QDir(base.path()).filePath(base.completeBaseName() + QString::number(number) + suffix);
}

QStringList ExistingAutoSaveFiles() {
  const QFileInfo base(BaseAutoSavePath());
  const QString suffix = base.suffix().isEmpty() ? QString() : "\\." + QRegularExpression::escape(base.suffix());
  const QRegularExpression pattern("^" + QRegularExpression::escape(base.completeBaseName()) + "[0-9]*" + suffix + "$",
                                   QRegularExpression::CaseInsensitiveOption);
  QStringList out;
  const QDir dir(base.path());
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
    if (pattern.match(name).hasMatch()) out.append(dir.filePath(name));
  return out;
}

bool AutoSaveFileExists() { return !ExistingAutoSaveFiles().isEmpty(); }

void DeleteAutoSaveFile(const QString& path) {
  if (path.isEmpty()) return;
  QFile::remove(path);
  QFile::remove(path + kJobSuffix);
}

void DeleteAllAutoSaveFiles() {
  for (const QString& path : ExistingAutoSaveFiles()) DeleteAutoSaveFile(path);
}

void WriteAutoSaveJob(const QString& backup, const QString& documentPath) {
  SaveBytes(backup + kJobSuffix, documentPath.toUtf8());
}

QString AutoSaveJob(const QString& backup) {
  QFile file(backup + kJobSuffix);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.read(4096)).trimmed();
}

QStringList RecoverAutoSaveFiles() {
  QStringList written;
  for (const QString& backup : ExistingAutoSaveFiles()) {
    const QString target = ChooseTarget(backup);
    if (target.isEmpty()) {
      DeleteAutoSaveFile(backup);
      continue;
    }
    QFile file(backup);
    QString failure;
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
  const QDir dir(QDir::tempPath());
  int count = 0;
  for (const QString& name : dir.entryList({"OVU*.TMP"}, QDir::Files))
    if (QFile::remove(dir.filePath(name))) ++count;
  return count;
}
