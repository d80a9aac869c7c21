// What every fuzz target shares: a private scratch folder, the application object (a
// QCoreApplication, or with the widget libraries a QApplication and the settings records loaded
// as the program loads them), and the input written to a file there for readers that take a path.
// A target links only the libraries of the code it runs; their service seams stay null, as in
// the libraries' own tests.
//
// A target is one LLVMFuzzerTestOneInput. Built with clang and ORVANTA_FUZZ it is a libFuzzer
// program (scripts/fuzz.sh runs it); built otherwise it replays the files and folders it is given,
// which is how ctest keeps every input of fuzz/corpus/<target> passing.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// Once per process: each target calls it first for every input (later calls return at once), as
// libFuzzer's initialisation hook is not linked from a library that nothing else uses. libFuzzer
// ends the process without returning; the replaying program shuts down after its last input (the
// application and the scratch folder go).
void FuzzStartUp();
void FuzzShutDown();
// A file of the scratch folder holding the input; the same path for each input of a target.
QString FuzzInputFile(const uint8_t* data, size_t size, const char* name);
// Another path of the scratch folder (removed files, second saves).
QString FuzzScratchPath(const char* name);
// Stops the run as a finding: a broken promise of the code under test, not bad input.
[[noreturn]] void FuzzFailure(const char* what);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
