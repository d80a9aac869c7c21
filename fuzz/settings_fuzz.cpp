// The settings profile as the program reads it at start-up, and writes it back at exit.
#include <QFile>

#include "fuzz/fuzz_support.h"
#include "platform/profile.h"
#include "shell/settings_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzStartUp();
  CloseProfile();
  const QString profile = ProfilePath();
  QFile file(profile);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) FuzzFailure("cannot write the profile");
  file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  file.close();
  ResetStaleSettings();
  LoadSettings();
  SaveSettings(TickCount());
  CloseProfile();
  return 0;
}
