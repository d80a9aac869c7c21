// The files of one running instance of the program (auto-save backups, undo snapshots) in a folder
// of the user's own: $XDG_CACHE_HOME/Orvanta/instances (~/.cache/Orvanta/instances), mode 0700.
// Each instance has a name of its own (eight hexadecimal digits) that its files' names carry, and
// holds the lock file "<name>.lock" there while it runs. Another instance offers or deletes only the
// files whose owner ended: its lock is free, gone, or left by a process that died.
#pragma once

#include <QString>
#include <map>
#include <memory>

class QLockFile;

class InstanceFiles {
 public:
  // Claims a new instance in `folder` (the user's folder when empty), made with mode 0700.
  explicit InstanceFiles(const QString& folder = {});
  // Releases the lock: files left behind are then those of an instance that ended.
  ~InstanceFiles();
  InstanceFiles(const InstanceFiles&) = delete;
  InstanceFiles& operator=(const InstanceFiles&) = delete;

  // False when the folder could not be made private or no lock could be taken.
  bool IsValid() const { return lock_ != nullptr; }
  const QString& Folder() const { return folder_; }
  const QString& Name() const { return name_; }
  // A new unique empty file of this instance, mode 0600: prefix, the name, '-', eight hexadecimal
  // digits, suffix. Empty when none could be made.
  QString NewFile(const QString& prefix, const QString& suffix) const;

  // $XDG_CACHE_HOME/Orvanta/instances.
  static QString UserFolder();
  // A file name's instance name: the eight hexadecimal digits right after `prefix`, followed by
  // '-'; empty for a name of another form.
  static QString OwnerOf(const QString& fileName, const QString& prefix);

 private:
  QString folder_, name_;
  std::unique_ptr<QLockFile> lock_;
};

// The locks of instances that ended, taken while a start handles their files (so that no other
// start handles them too) and released, with their lock files, when the object goes.
class EndedInstances {
 public:
  explicit EndedInstances(const InstanceFiles& self);
  ~EndedInstances();
  EndedInstances(const EndedInstances&) = delete;
  EndedInstances& operator=(const EndedInstances&) = delete;

  // True when the instance `name` ended; never for this instance nor one that runs.
  bool Ended(const QString& name);

 private:
  const InstanceFiles& self_;
  std::map<QString, std::unique_ptr<QLockFile>> ended_;  // null: it runs
};

// The process's instance: the one set, else one claimed in the user's folder on first use and
// held until the process ends.
InstanceFiles& CurrentInstanceFiles();
// Makes `files` the current instance (nullptr: the process's own); returns the one set before.
InstanceFiles* SetCurrentInstanceFiles(InstanceFiles* files);

// Creates `path` as an empty file of mode 0600 when it does not exist; true when it made it. A save
// over it keeps that mode.
bool CreatePrivateFile(const QString& path);
