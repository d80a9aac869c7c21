/*
 * Gives fuzz targets a Qt application and a private scratch folder, and turns a failed check into
 * an abort that the fuzzer sees as a crash. Start-up runs once, from the fuzzer's initializer or a
 * target's own call, and points the environment into the folder before the application exists.
 * Input bytes then pass through a file there, because the readers take paths.
 */
#include "fuzz/fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#ifdef ORVANTA_FUZZ_WIDGETS
#include <QApplication>

#include "shell/settings_load.h"
using FuzzApplication = QApplication;
#else
#include <QCoreApplication>
using FuzzApplication = QCoreApplication;
#endif

namespace {

QTemporaryDir* g_scratch = nullptr;
FuzzApplication* g_app = nullptr;

}  // namespace

void FuzzStartUp() {
  // The folder pointer marks start-up as done, so repeated calls cost nothing.
  if (g_scratch) return;
  g_scratch = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/orvanta-fuzz-XXXXXX"));
  if (!g_scratch->isValid()) FuzzFailure("no scratch folder");
  // The profile and the user's folders stay in the scratch folder; nothing waits for a click.
  const QByteArray root = QFile::encodeName(g_scratch->path());
  qputenv("ORVANTA_PROFILE", root + "/profile.ini");
  qputenv("XDG_CONFIG_HOME", root + "/config");
  qputenv("XDG_DATA_HOME", root + "/data");
  qputenv("XDG_CACHE_HOME", root + "/cache");
  qputenv("XDG_RUNTIME_DIR", root + "/runtime");
  QDir().mkpath(g_scratch->path() + QStringLiteral("/runtime"));
  QFile::setPermissions(g_scratch->path() + QStringLiteral("/runtime"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("JACK_NO_START_SERVER", "1");
  // Static, because Qt refers to these for as long as the application lives.
  static int argc = 1;
  static char name[] = "orvanta_fuzz";
  static char* argv[] = {name, nullptr};
  g_app = new FuzzApplication(argc, argv);
#ifdef ORVANTA_FUZZ_WIDGETS
  LoadSettings();
#endif
}

void FuzzShutDown() {
  // The application goes first, while its folders still exist; deleting the QTemporaryDir removes
  // them.
  delete g_app;
  g_app = nullptr;
  delete g_scratch;
  g_scratch = nullptr;
}

// Needs FuzzStartUp to have run.
QString FuzzScratchPath(const char* name) { return g_scratch->filePath(QString::fromLatin1(name)); }

QString FuzzInputFile(const uint8_t* data, size_t size, const char* name) {
  const QString path = FuzzScratchPath(name);
  QFile file(path);
  // A short write counts as a failure, so a target does not read a truncated input.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) != static_cast<qint64>(size))
    FuzzFailure("cannot write the input file");
  return path;
}

void FuzzFailure(const char* what) {
  std::fprintf(stderr, "fuzz target: %s\n", what);
  std::abort();
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzStartUp();
  return 0;
}
