// The fuzz target as a plain program: each argument, a file or a folder of files, is one input or
// a set of them, run once in name order. Exit 0 when every input ran.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***);

namespace {

bool Run(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
    return false;
  }
  const QByteArray bytes = file.readAll();
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  LLVMFuzzerInitialize(&argc, &argv);
  int inputs = 0;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QFile::decodeName(argv[i]);
    QStringList files;
    if (QFileInfo(arg).isDir()) {
      for (const QString& name : QDir(arg).entryList(QDir::Files, QDir::Name)) files << QDir(arg).filePath(name);
    } else {
      files << arg;
    }
    for (const QString& f : files) {
      if (!Run(f)) {
        FuzzShutDown();
        return 1;
      }
      ++inputs;
    }
  }
  FuzzShutDown();
  std::printf("%d inputs ran\n", inputs);
  return inputs > 0 ? 0 : 1;
}
