/*
 * Carries out three commands that need no document and lists them as a table of ids and handlers.
 * The warning and MIDI thru states are bits in theApplicationSettings.flags. The CD writer is a
 * library loaded for one run; it is handed CdWriterOpenScore as a callback, which opens a score,
 * exports it as MIDI and closes it if it was not open before.
 */
#include "app/application_commands.h"

#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

#include "app/notation_app.h"
#include "midi/engine/midi_recorder.h"
#include "midi_views/widgets/midi_in_monitor_dlg.h"
#include "platform/docview/command_target.h"
#include "platform/docview/doc_manager.h"
#include "platform/docview/doc_template.h"
#include "platform/docview/document.h"
#include "platform/docview/main_frame_base.h"
#include "platform/resources.h"
#include "platform/ui/key_state.h"
#include "platform/ui/modal.h"
#include "score/document/emf_doc.h"
#include "settings/settings_records.h"
#include "shell/message_box.h"

namespace {

constexpr unsigned kAppTitle = 57344;
constexpr unsigned kCdWriterMissing = 34104;
constexpr unsigned kCdWriterDamaged = 34105;
// Set while the CD writer has a score open: the score skips its image-association check.
constexpr uint32_t kModeCdWriter = 0x400;

QString g_cdWriterFolder;

// The files of the open documents.
QStringList OpenPaths() {
  // Paths are made absolute so that CdWriterOpenScore can compare them; documents without a path
  // are left out.
  QStringList paths;
  if (theApp)
    for (const auto& docTemplate : theApp->Docs().Templates())
      for (Document* doc : docTemplate->Documents())
        if (!doc->GetPathName().isEmpty()) paths << QFileInfo(doc->GetPathName()).absoluteFilePath();
  return paths;
}

}  // namespace

// A set bit means the message is shown, so setting them all brings every one back.
void OnResetWarnings() { theApplicationSettings.flags |= kAppWarningBits; }

void OnMidiThru() {
  if (ShiftAndCtrlHeld()) {
    CMidiInMonitorDlg monitor(theApp ? theApp->MainWindow() : nullptr);
    RunModal(monitor);
    return;
  }
  const bool on = !IsMidiThruOn();
  SetMidiThru(on);
  // The new state also goes into the settings flags, so both agree after a toggle.
  theApplicationSettings.flags = on ? theApplicationSettings.flags | kAppMidiThru
                                    : theApplicationSettings.flags & ~kAppMidiThru;
}

void OnUpdateMidiThru(CmdUI& ui) {
  ui.Enable(IsMidiInputOpen());
  ui.SetCheck(IsMidiThruOn() ? 1 : 0);
}

void SetCdWriterFolder(const QString& folder) { g_cdWriterFolder = folder; }

void OnFileCdWriter() {
  const QString folder = g_cdWriterFolder.isEmpty() ? ProgramFolder : g_cdWriterFolder;
  QLibrary library(folder + QLatin1Char('/') + QLatin1String(kCdWriterLibrary));
  if (!library.load()) {
    ShowMessageBox(kAppTitle, kCdWriterMissing, 0, MB_ICONSTOP, nullptr);
    return;
  }
  if (auto run = reinterpret_cast<CdWriterRun>(library.resolve(kCdWriterEntry))) {
    run(theApp ? static_cast<void*>(theApp->MainWindow()) : nullptr, CdWriterOpenScore);
  } else {
    ShowMessageBox(kAppTitle, kCdWriterDamaged, 0, MB_ICONSTOP, nullptr);
  }
  // Unloading has to wait until run returns, because the library's code is executing until then.
  library.unload();
}

int CdWriterOpenScore(const char* scorePath, const char* midiPath) {
  if (!theApp || !scorePath || !midiPath) return 0;
  // The bit must be set before the document opens. Every path from here reaches the single exit
  // below, so a failed open clears it too.
  theApp->AppModeBits |= kModeCdWriter;
  // Taken before opening, since afterwards the score would be listed in either case.
  const QStringList before = OpenPaths();
  Document* doc = theApp->OpenDocumentFile(QString::fromUtf8(scorePath));
  // A file the user had open stays open, whether kept with its changes or read again.
  const bool openedHere = doc && !before.contains(QFileInfo(doc->GetPathName()).absoluteFilePath());
  int result = 0;
  // A failed open, or a document that is no score, casts to null and leaves the result 0.
  if (auto* score = qobject_cast<CEMFDoc*>(doc)) {
    result = score->ExportMidiFile(QString::fromUtf8(midiPath));
    if (openedHere) score->OnCloseDocument();
  } else if (doc && openedHere) {
    doc->OnCloseDocument();
  }
  theApp->AppModeBits &= ~kModeCdWriter;
  return result;
}

std::vector<AppCommand> ApplicationCommands(CNotationApp&) {
  return {
      {32926, OnResetWarnings, {}},
      {22452, OnMidiThru, OnUpdateMidiThru},
      {34103, OnFileCdWriter, {}},
  };
}
