/*
 * Gives a running instance a random name, claimed by holding a lock file in a private folder, and
 * uses the same kind of lock to tell whether another instance has ended. The constructor checks
 * the folder, clears dead locks and then claims a name; NewFile yields nothing unless that
 * succeeded. EndedInstances keeps the locks it wins until it is destroyed.
 */
#include "platform/instance_files.h"

#include <sys/stat.h>
#include <cerrno>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <atomic>

namespace {

QString Hex8(uint32_t n) { return QString::number(n, 16).rightJustified(8, QLatin1Char('0')); }

// A lock that only a process that died or released it leaves free: no lock is stale by its age.
std::unique_ptr<QLockFile> TryLock(const QString& path) {
  auto lock = std::make_unique<QLockFile>(path);
  lock->setStaleLockTime(0);
  // Does not wait: null means the lock is held or could not be made. Destroying a QLockFile that
  // holds its lock releases it and removes the file.
  if (!lock->tryLock(0)) return nullptr;
  return lock;
}

// The folder made when missing, then checked: a directory (no link) of this user, mode 0700.
bool MakePrivateFolder(const QString& folder) {
  const QByteArray path = QFile::encodeName(folder);
  // Makes the parents only, so that the last folder is created by mkdir with its mode already
  // restricted.
  QDir().mkpath(QFileInfo(folder).absolutePath());
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // EEXIST says nothing about what is there. lstat does not follow a link, so a link fails the
  // directory test.
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return (st.st_mode & 07777) == 0700 || ::chmod(path.constData(), 0700) == 0;
}

std::atomic<InstanceFiles*> g_current{nullptr};

}  // namespace

InstanceFiles::InstanceFiles(const QString& folder) : folder_(folder.isEmpty() ? UserFolder() : folder) {
  if (!MakePrivateFolder(folder_)) return;
  const QDir dir(folder_);
  // Listed before the dead locks are cleared, so the names they carried still count as used below.
  const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden);
  // Locks left by instances that ended go; their files stay theirs, ended.
  for (const QString& entry : entries)
    if (entry.endsWith(QLatin1String(".lock"))) TryLock(dir.filePath(entry));
  for (int attempt = 0; attempt < 64 && !lock_; ++attempt) {
    const QString name = Hex8(QRandomGenerator::global()->generate());
    // A name no file carries: an ended instance's files never become this one's.
    bool used = false;
    for (const QString& entry : entries) used = used || entry.contains(name);
    if (used) continue;
    // The name is set only once its lock is held; a failed attempt draws another.
    if ((lock_ = TryLock(dir.filePath(name + QLatin1String(".lock"))))) name_ = name;
  }
}

// Defined here because unique_ptr needs the complete QLockFile type to delete it.
InstanceFiles::~InstanceFiles() = default;

QString InstanceFiles::NewFile(const QString& prefix, const QString& suffix) const {
  if (!IsValid()) return {};
  for (int attempt = 0; attempt < 64; ++attempt) {
    const QString path = QDir(folder_).filePath(prefix + name_ + QLatin1Char('-') +
                                                Hex8(QRandomGenerator::global()->generate()).toUpper() + suffix);
    // Creation fails on an existing path, so a collision leads to a new random part instead of
    // reusing a file.
    if (CreatePrivateFile(path)) return path;
  }
  return {};
}

QString InstanceFiles::UserFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1String("/Orvanta/instances");
}

QString InstanceFiles::OwnerOf(const QString& fileName, const QString& prefix) {
  // The 9 covers eight digits and the '-'. With prefix "undo-", the name is read from index 5 and
  // the '-' expected at 13. The prefix ignores case, but the digits must be lower case as Hex8
  // writes them.
  if (!fileName.startsWith(prefix, Qt::CaseInsensitive) || fileName.size() < prefix.size() + 9) return {};
  const QString name = fileName.mid(prefix.size(), 8);
  if (fileName.at(prefix.size() + 8) != QLatin1Char('-')) return {};
  for (const QChar c : name)
    if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
      return {};
  return name;
}

EndedInstances::EndedInstances(const InstanceFiles& self) : self_(self) {}

EndedInstances::~EndedInstances() = default;

bool EndedInstances::Ended(const QString& name) {
  if (name.isEmpty() || name == self_.Name() || !self_.IsValid()) return false;
  auto found = ended_.find(name);
  // Both outcomes are remembered. Trying again for a lock already held here would fail and make an
  // ended instance look alive; a name found running stays so for this object's lifetime.
  if (found == ended_.end())
    found = ended_.emplace(name, TryLock(QDir(self_.Folder()).filePath(name + QLatin1String(".lock")))).first;
  return found->second != nullptr;
}

InstanceFiles& CurrentInstanceFiles() {
  // The fallback is constructed only when first needed, so setting an instance beforehand avoids
  // claiming a second one.
  if (InstanceFiles* set = g_current.load()) return *set;
  static InstanceFiles own;
  return own;
}

// Only the pointer is stored: the caller must keep the object alive while it is current.
InstanceFiles* SetCurrentInstanceFiles(InstanceFiles* files) { return g_current.exchange(files); }

bool CreatePrivateFile(const QString& path) {
  QFile file(path);
  // NewOnly makes the existence check and the creation one step, so an existing file is never
  // opened or emptied.
  return file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
