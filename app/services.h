// The program's composition root. Lower libraries call higher ones through service seams (a setter
// in the form of platform/service_slot.h, a null service until one is installed); InstallServices
// installs every real service that exists, in one place. ListServices names every seam of the
// program's libraries, real or still null, and for a null one what will replace it.
#pragma once

#include <QApplication>
#include <QString>
#include <memory>
#include <vector>

struct ServiceState {
  // The seam's row in the table: the program installs its object in InstallServices, leaves the
  // null service, or installs it elsewhere.
  enum class Row { kProgram, kNull, kOwn };
  QString name;  // the seam's setter
  Row row = Row::kNull;
  bool real = false;           // a service stands installed in the seam now
  bool programObject = false;  // the one installed is the program's object of the row
  QString installedType;       // the installed service's dynamic type (empty: none, or a function)
  QString serviceType;         // the seam's own type (empty for a function seam)
  QString note;  // a null seam: what the null service stands in for; an own one: who installs it
};

// Installs the real services (the main window's is the application object's own). The program
// calls it before its start-up (CNotationApp::Run), tools through ToolStartup.
void InstallServices();
// Puts the null services back.
void RemoveServices();
// Every seam, in the order of the layers.
std::vector<ServiceState> ListServices();

struct ScoreStore;
// Installs on a score store what the program's score documents have on theirs: the playback
// partner that hears its change notices, and the score engine's layout and chord editing. A tool
// that makes a store of its own calls it. Returns the store.
ScoreStore* AttachProgramStore(ScoreStore* store);

// What a developer tool that reads scores, pages or MIDI files starts with, the same as the
// program without windows: the application object (on the offscreen platform unless
// QT_QPA_PLATFORM names another, so that no box waits for a click), the program's services, then
// the settings records loaded from the profile (a tool never writes them back).
class ToolStartup {
 public:
  ToolStartup(int& argc, char** argv);
  ~ToolStartup();
  ToolStartup(const ToolStartup&) = delete;
  ToolStartup& operator=(const ToolStartup&) = delete;

 private:
  std::unique_ptr<QApplication> app_;
};
