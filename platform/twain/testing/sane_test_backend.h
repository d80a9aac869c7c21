// SANE's test backend for one test: a configuration folder whose dll.conf names the given
// backends ("test" by default), made current through SANE_CONFIG_DIR (ending in a colon, so the
// backend still finds its own defaults). The source manager is unloaded on both ends. SANE reads
// the variable once per process, so every test of a process shares one folder.
#pragma once

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <dlfcn.h>
#include <pthread.h>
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

// How often the test backend asked for asynchronous cancellation of its reader thread and was
// given deferred cancellation instead.
inline std::atomic<int>& SaneDeferredCancelTypes() {
  static std::atomic<int> count{0};
  return count;
}

// One definition per test program that uses the test backend (linked with
// orvanta_sane_test_backend, which exports the replacement below to the backend):
// - the backend's reader loses its buffer when a read fails;
// - the backend cancels its reader thread asynchronously, which may stop it inside the allocator
//   holding a lock that every later allocation of that size then waits for: the program hangs
//   tests later. Deferred, the reader stops at its next write or sleep.
#define ORVANTA_SANE_TEST_BACKEND_PROGRAM()                                                        \
  extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test.so\n"; }      \
  extern "C" int pthread_setcanceltype(int type, int* old) {                                       \
    using Set = int (*)(int, int*);                                                                \
    static const Set set = reinterpret_cast<Set>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));      \
    if (type == PTHREAD_CANCEL_ASYNCHRONOUS) {                                                     \
      ++SaneDeferredCancelTypes();                                                                 \
      type = PTHREAD_CANCEL_DEFERRED;                                                              \
    }                                                                                              \
    return set(type, old);                                                                         \
  }
