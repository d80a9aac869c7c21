// The application's commands that belong to no document: View/Reset Warnings, Realtime/Thru and
// File/CD Writer with the callback through which the CD-writer library has scores written as MIDI
// files.
#pragma once

#include <QString>
#include <functional>
#include <vector>

class CNotationApp;
class CmdUI;

// One command of the application object: id, handler, update handler (may be empty).
struct AppCommand {
  unsigned id;
  std::function<void()> run;
  std::function<void(CmdUI&)> update;
};
std::vector<AppCommand> ApplicationCommands(CNotationApp& app);

// Reset Warnings: every message switched off by its do-not-show-again box is shown again.
void OnResetWarnings();
// Thru: toggles the MIDI thru (with Shift and Ctrl held: the MIDI input monitor instead). The
// update enables it while a MIDI input is open and checks it while thru is on.
void OnMidiThru();
void OnUpdateMidiThru(CmdUI& ui);

// The CD-writer library: "libZIVA.so" in the program folder (the folder below, when set), its
// entry point "ZIVA_Run".
inline constexpr char kCdWriterLibrary[] = "ZIVA";
inline constexpr char kCdWriterEntry[] = "ZIVA_Run";
// The entry point: the main window and the callback, which the library calls for every score it
// wants as a Standard MIDI File (paths in UTF-8).
using CdWriterCallback = int (*)(const char* scorePath, const char* midiPath);
using CdWriterRun = int (*)(void* mainWindow, CdWriterCallback openScore);
// Test hook: the folder the library is loaded from (empty: the program folder).
void SetCdWriterFolder(const QString& folder);
void OnFileCdWriter();
// Opens the score, writes its MIDI partner to `midiPath` and closes it again unless it was open
// before: non-zero when the MIDI file was written.
int CdWriterOpenScore(const char* scorePath, const char* midiPath);
