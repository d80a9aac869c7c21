// Shared main of every test program: a temporary profile and temporary folders, the offscreen
// platform, one QApplication.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/profile.h"

int main(int argc, char** argv) {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-test-XXXXXX").string();
  const char* scratch = mkdtemp(pattern.data());
  if (!scratch) return 2;
  const std::string root = scratch;
  for (const char* sub : {"/config", "/data", "/tmp"}) std::filesystem::create_directories(root + sub);
  setenv("ORVANTA_PROFILE", (root + "/profile.ini").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("TMPDIR", (root + "/tmp").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("JACK_NO_START_SERVER", "1", 1);

  int result = 0;
  {
    QApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    result = RUN_ALL_TESTS();
    CloseProfile();
  }
  std::filesystem::remove_all(root);
  return result;
}
