// The recent-file list: most recent first, no path twice (compared without regard to case),
// kept in the profile section "Recent File List" as File1, File2, ...
#pragma once

#include <QString>
#include <QStringList>

class RecentFileList {
 public:
  explicit RecentFileList(int size = 4) : size_(size) {}

  int Size() const { return size_; }
  const QStringList& Files() const { return files_; }
  QString File(int index) const { return index >= 0 && index < files_.size() ? files_[index] : QString(); }

  void Add(const QString& path);
  void Remove(int index);

  void ReadList();
  void WriteList() const;

 private:
  int size_;
  QStringList files_;
};
