// SANE's test backend for one test: a configuration folder whose dll.conf names the given
// backends ("test" by default), made current through SANE_CONFIG_DIR (ending in a colon, so the
// backend still finds its own defaults). The source manager is unloaded on both ends. SANE reads
// the variable once per process, so every test of a process shares one folder.
#pragma once

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <sane/sane.h>

#include "platform/twain/twain_source.h"

class SaneTestBackend {
 public:
  // `testConf`: settings of the test backend (its test.conf), else its defaults.
  explicit SaneTestBackend(const char* backends = "test\n", const char* testConf = nullptr) {
    // The backend stays mapped after sane_exit, so what it leaks is named after it.
    static void* const pinned = PinBackend();
    (void)pinned;
    twain::UnloadManager();
    QFile conf(Folder().filePath(QStringLiteral("dll.conf")));
    if (conf.open(QIODevice::WriteOnly)) conf.write(backends);
    conf.close();
    QFile test(Folder().filePath(QStringLiteral("test.conf")));
    test.remove();
    if (testConf && test.open(QIODevice::WriteOnly)) test.write(testConf);
    previous_ = qgetenv("SANE_CONFIG_DIR");
    qputenv("SANE_CONFIG_DIR", (Folder().path() + QLatin1Char(':')).toUtf8());
  }
  ~SaneTestBackend() {
    twain::UnloadManager();
    qputenv("SANE_CONFIG_DIR", previous_);
  }
  SaneTestBackend(const SaneTestBackend&) = delete;
  SaneTestBackend& operator=(const SaneTestBackend&) = delete;

 private:
  // The backends lie in "sane/" beside libsane.
  static void* PinBackend() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&sane_init), &info) || !info.dli_fname) return nullptr;
    const QString folder = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return dlopen((folder + QStringLiteral("/sane/libsane-test.so.1")).toLocal8Bit().constData(), RTLD_NOW);
  }
  static QTemporaryDir& Folder() {
    static QTemporaryDir folder;
    return folder;
  }
  QByteArray previous_;
};

// The test backend's reader loses its buffer when a read fails (one definition per test program).
#define ORVANTA_SANE_TEST_BACKEND_SUPPRESSIONS() \
  extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test.so\n"; }
