#include "app/application_commands.h"

#include <QLibrary>
#include <algorithm>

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

std::vector<Document*> OpenDocuments() {
  std::vector<Document*> open;
  if (theApp)
    for (const auto& docTemplate : theApp->Docs().Templates())
      for (Document* doc : docTemplate->Documents()) open.push_back(doc);
  return open;
}

}  // namespace

void OnResetWarnings() { theApplicationSettings.flags |= kAppWarningBits; }

void OnMidiThru() {
  if (ShiftAndCtrlHeld()) {
    CMidiInMonitorDlg monitor(theApp ? theApp->MainWindow() : nullptr);
    RunModal(monitor);
    return;
  }
  const bool on = !IsMidiThruOn();
  SetMidiThru(on);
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
  library.unload();
}

int CdWriterOpenScore(const char* scorePath, const char* midiPath) {
  if (!theApp || !scorePath || !midiPath) return 0;
  theApp->AppModeBits |= kModeCdWriter;
  const std::vector<Document*> before = OpenDocuments();
  Document* doc = theApp->OpenDocumentFile(QString::fromUtf8(scorePath));
  // A document the user had open (perhaps with changes) stays open.
  const bool openedHere = doc && std::find(before.begin(), before.end(), doc) == before.end();
  int result = 0;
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
