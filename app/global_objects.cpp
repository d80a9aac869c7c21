/*
 * Walks one ordered table forwards to set up the program's globals and backwards to tear them
 * down, so that an object goes before those it was built after. For most entries this means
 * emptying a string that exists anyway; theApp is the one created and deleted. An optional hook
 * reports each step.
 */
#include "app/global_objects.h"

#include <QCoreApplication>
#include <utility>

#include "app/notation_app.h"
#include "settings/settings_records.h"
#include "score/engine/music_font.h"

namespace {

GlobalObjectHook g_hook = nullptr;

// The string is a template argument, so each instance is a plain function without parameters that
// fits the table. squeeze gives back the memory that clear may keep.
template <QString* Text>
void EmptyString() {
  Text->clear();
  Text->squeeze();
}

// Where the objects of subsystems still to come go: 1 the palette manager, 13 the zoom window,
// 14 to 27 the image, text recognition, MIDI, playback, MIDI view, page localizer and NIFF objects.
const std::vector<GlobalObject> kGlobalObjects = {
    {2, "theApp", [] { new CNotationApp(QCoreApplication::arguments().mid(1)); }, [] { delete theApp; }},
    {3, "AutoSaveFile", EmptyString<&theAutoSaveFile>, EmptyString<&theAutoSaveFile>},
    {4, "LastAutoSavedFile", EmptyString<&theLastAutoSavedFile>, EmptyString<&theLastAutoSavedFile>},
    {5, "InstrNamesFile", EmptyString<&theInstrNamesFile>, EmptyString<&theInstrNamesFile>},
    {6, "DirSaveEMF", EmptyString<&theDirSaveEMF>, EmptyString<&theDirSaveEMF>},
    {7, "DirSaveMIDI", EmptyString<&theDirSaveMIDI>, EmptyString<&theDirSaveMIDI>},
    {8, "DirSaveImage", EmptyString<&theDirSaveImage>, EmptyString<&theDirSaveImage>},
    {9, "DirRecog", EmptyString<&theDirRecog>, EmptyString<&theDirRecog>},
    {10, "ProgramFolder", EmptyString<&ProgramFolder>, EmptyString<&ProgramFolder>},
    {11, "DirManual", EmptyString<&theDirManual>, EmptyString<&theDirManual>},
    {12, "MusicFontFace", [] { MusicFontFace.clear(); }, [] { std::string().swap(MusicFontFace); }},
};

}  // namespace

const std::vector<GlobalObject>& GlobalObjects() { return kGlobalObjects; }

// Needs the QCoreApplication to exist, since theApp's entry reads its arguments and leaves out the
// first, the program's name. Every entry must have a construct function.
void ConstructGlobalObjects() {
  for (const GlobalObject& object : kGlobalObjects) {
    object.construct();
    if (g_hook) g_hook(object.name, true);
  }
}

void DestroyGlobalObjects() {
  for (auto it = kGlobalObjects.rbegin(); it != kGlobalObjects.rend(); ++it) {
    // Reported even when the entry has nothing to destroy.
    if (g_hook) g_hook(it->name, false);
    if (it->destroy) it->destroy();
  }
}

// Returns the hook that was set before, so a test can put it back; null switches reporting off.
GlobalObjectHook SetGlobalObjectHook(GlobalObjectHook hook) { return std::exchange(g_hook, hook); }
