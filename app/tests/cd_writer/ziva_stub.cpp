// A stand-in of the CD-writer library for the tests. Its entry point asks for the score named by
// ZIVA_TEST_SCORE as a MIDI file at ZIVA_TEST_MIDI and leaves the callback's answer in
// ZIVA_TEST_RESULT. Built once more without the entry point (ZIVA_WITHOUT_ENTRY).
#include <cstdio>
#include <cstdlib>

#ifndef ZIVA_WITHOUT_ENTRY
extern "C" __attribute__((visibility("default"))) int ZIVA_Run(void* /*mainWindow*/,
                                                               int (*openScore)(const char*, const char*)) {
  const char* score = std::getenv("ZIVA_TEST_SCORE");
  const char* midi = std::getenv("ZIVA_TEST_MIDI");
  if (!score || !midi || !openScore) return 0;
  char answer[16];
  std::snprintf(answer, sizeof answer, "%d", openScore(score, midi));
  setenv("ZIVA_TEST_RESULT", answer, 1);
  return 1;
}
#else
extern "C" __attribute__((visibility("default"))) int ZIVA_Version() { return 1; }
#endif
