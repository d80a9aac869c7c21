// A temporary folder for one test, removed with the object.
#pragma once

#include <QDir>
#include <QTemporaryDir>

class ScratchDir {
 public:
  QString path() const { return dir_.path(); }
  QString file(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_{QDir::tempPath() + QStringLiteral("/scratch-XXXXXX")};
};
