// Shared main of every test program: a temporary profile and temporary folders, the offscreen
// platform, one QApplication, and a watchdog for a test that hangs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "platform/profile.h"

namespace {

// A test still running after ORVANTA_TEST_HANG_SECONDS (300 unless set; 0 switches the watchdog
// off) is named, every thread's stack is printed through gdb where it is installed, and the program
// aborts: a hang then shows where it stands, well before ctest's timeout of the whole program.
class Watchdog : public testing::EmptyTestEventListener {
 public:
  // The command is made here: a hang may hold a lock of the allocator.
  explicit Watchdog(int seconds)
      : limit_(seconds),
        gdb_("/usr/bin/gdb -p " + std::to_string(getpid()) + " -batch -nx -ex 'thread apply all bt 40' 1>&2 </dev/null") {
    thread_ = std::thread([this] { Watch(); });
  }
  ~Watchdog() override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void OnTestStart(const testing::TestInfo& info) override {
    std::lock_guard<std::mutex> hold(lock_);
    name_ = std::string(info.test_suite_name()) + "." + info.name();
    started_ = Clock::now();
    running_ = true;
  }
  void OnTestEnd(const testing::TestInfo&) override {
    std::lock_guard<std::mutex> hold(lock_);
    running_ = false;
  }

 private:
  using Clock = std::chrono::steady_clock;
  void Watch() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!done_) {
      wake_.wait_for(hold, std::chrono::seconds(1));
      if (done_ || !running_ || Clock::now() - started_ < limit_) continue;
      std::fprintf(stderr, "\n[watchdog] %s has run for %lld s; the stacks of its threads follow.\n", name_.c_str(),
                   static_cast<long long>(limit_.count()));
      std::fflush(stderr);
      if (access("/usr/bin/gdb", X_OK) == 0) {
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        [[maybe_unused]] const int rc = std::system(gdb_.c_str());
      }
      std::abort();
    }
  }

  std::chrono::seconds limit_;
  const std::string gdb_;
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::string name_;
  Clock::time_point started_;
  bool running_ = false;
  bool done_ = false;
};

// The child of a death test runs one statement under its parent's watch.
int HangSeconds(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--gtest_internal_run_death_test", 0) == 0) return 0;
  const char* value = std::getenv("ORVANTA_TEST_HANG_SECONDS");
  return value ? std::atoi(value) : 300;
}

}  // namespace

int main(int argc, char** argv) {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-test-XXXXXX").string();
  const char* scratch = mkdtemp(pattern.data());
  if (!scratch) return 2;
  const std::string root = scratch;
  for (const char* sub : {"/config", "/data", "/tmp"}) std::filesystem::create_directories(root + sub);
  setenv("ORVANTA_PROFILE", (root + "/profile.ini").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  setenv("TMPDIR", (root + "/tmp").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("JACK_NO_START_SERVER", "1", 1);

  int result = 0;
  {
    const int hangSeconds = HangSeconds(argc, argv);
    QApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    Watchdog* watchdog = hangSeconds > 0 ? new Watchdog(hangSeconds) : nullptr;
    if (watchdog) testing::UnitTest::GetInstance()->listeners().Append(watchdog);
    result = RUN_ALL_TESTS();
    if (watchdog) delete testing::UnitTest::GetInstance()->listeners().Release(watchdog);
    CloseProfile();
  }
  std::filesystem::remove_all(root);
  return result;
}
