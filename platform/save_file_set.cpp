#include "platform/save_file_set.h"

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>

namespace {

// A copy of `target` beside it under a new name (a hard link where the file system has them).
QString KeepAside(const QString& target) {
  const QByteArray from = QFile::encodeName(target);
  for (int attempt = 0; attempt < 64; ++attempt) {
    const QString aside =
        target + QStringLiteral(".old-") + QString::number(QRandomGenerator::global()->generate(), 16);
    if (::link(from.constData(), QFile::encodeName(aside).constData()) == 0) return aside;
    if (errno == EEXIST) continue;
    return QFile::copy(target, aside) ? aside : QString();
  }
  return {};
}

}  // namespace

bool CommitSaveFiles(const std::vector<std::unique_ptr<SaveFile>>& files) {
  for (const std::unique_ptr<SaveFile>& file : files)
    if (!file->Flush()) return false;
  // The old files, kept until every target was replaced; empty where there was none.
  std::vector<QString> asides;
  bool ok = true;
  for (size_t i = 0; i < files.size() && ok; ++i) {
    const QString target = files[i]->fileName();
    asides.push_back(QFileInfo::exists(target) ? KeepAside(target) : QString());
    ok = QFileInfo::exists(target) == !asides.back().isEmpty();
  }
  size_t replaced = 0;
  for (; ok && replaced < files.size(); ++replaced) ok = files[replaced]->Commit();
  if (!ok) {
    // The failed file left its target as it was; the ones before it get their old file back.
    for (size_t i = 0; i + 1 < replaced; ++i) {
      const QByteArray target = QFile::encodeName(files[i]->fileName());
      if (asides[i].isEmpty()) ::unlink(target.constData());
      else if (::rename(QFile::encodeName(asides[i]).constData(), target.constData()) == 0) asides[i].clear();
    }
  }
  for (const QString& aside : asides)
    if (!aside.isEmpty()) QFile::remove(aside);
  return ok;
}
