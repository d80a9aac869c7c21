#include "score/document/document_services.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <chrono>

#include "platform/resources.h"
#include "platform/service_slot.h"
#include "platform/ui/modal.h"

namespace {

ScoreDocumentHost g_nullHost;
ScoreMidiService g_nullMidi;
ScoreRoadsService g_nullRoads;
ScoreExportService g_nullExport;
RecognitionFinishingService g_nullFinishing;
ScoreDialogsService g_nullDialogs;
ScoreEditAftercareService g_nullAftercare;
ServiceSlot<ScoreDocumentHost> g_host{g_nullHost};
ServiceSlot<ScoreMidiService> g_midi{g_nullMidi};
ServiceSlot<ScoreRoadsService> g_roads{g_nullRoads};
ServiceSlot<ScoreExportService> g_export{g_nullExport};
ServiceSlot<RecognitionFinishingService> g_finishing{g_nullFinishing};
ServiceSlot<ScoreDialogsService> g_dialogs{g_nullDialogs};
ServiceSlot<ScoreEditAftercareService> g_aftercare{g_nullAftercare};

}  // namespace

uint32_t& ScoreDocumentHost::AppModeBits() {
  static uint32_t bits = 0;
  return bits;
}

uint32_t ScoreDocumentHost::NowMinutes() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::minutes>(now).count());
}

QString ScoreDialogsService::RunSaveDialog(const QString& proposed, const QStringList& filters,
                                           const QString& defaultSuffix, int* filterIndex) {
  QFileDialog dialog(nullptr, LoadResString(57604).section('\n', 1, 1));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontUseNativeDialog, IsHeadless());
  dialog.setNameFilters(filters);
  if (filterIndex && *filterIndex >= 1 && *filterIndex <= filters.size())
    dialog.selectNameFilter(filters[*filterIndex - 1]);
  dialog.setDefaultSuffix(defaultSuffix);
  const QFileInfo info(proposed);
  if (!info.path().isEmpty()) dialog.setDirectory(info.path());
  dialog.selectFile(info.fileName());
  if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  if (filterIndex) *filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  return dialog.selectedFiles().front();
}

QStringList LoadFilterList(unsigned id) {
  const RcData data = LoadRcData(id);
  QStringList parts;
  QByteArray current;
  for (size_t i = 0; i < data.size; ++i) {
    if (data.data[i] != 0) {
      current.append(static_cast<char>(data.data[i]));
      continue;
    }
    if (current.isEmpty()) break;
    parts.append(QString::fromLatin1(current));
    current.clear();
  }
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) out.append(parts[i] + (parts[i].contains('(') ? "" : " (" + parts[i + 1] + ")"));
  return out;
}

ScoreDocumentHost& DocumentHost() { return g_host.Get(); }
ScoreDocumentHost* SetScoreDocumentHost(ScoreDocumentHost* s) { return g_host.Install(s); }
ScoreMidiService& ScoreMidi() { return g_midi.Get(); }
ScoreMidiService* SetScoreMidiService(ScoreMidiService* s) { return g_midi.Install(s); }
ScoreRoadsService& ScoreRoads() { return g_roads.Get(); }
ScoreRoadsService* SetScoreRoadsService(ScoreRoadsService* s) { return g_roads.Install(s); }
RecognitionFinishingService& RecognitionFinishing() { return g_finishing.Get(); }
RecognitionFinishingService* SetRecognitionFinishingService(RecognitionFinishingService* s) {
  return g_finishing.Install(s);
}
ScoreExportService& ScoreExport() { return g_export.Get(); }
ScoreExportService* SetScoreExportService(ScoreExportService* s) { return g_export.Install(s); }
ScoreDialogsService& ScoreDialogs() { return g_dialogs.Get(); }
ScoreDialogsService* SetScoreDialogsService(ScoreDialogsService* s) { return g_dialogs.Install(s); }
ScoreEditAftercareService& ScoreEditAftercare() { return g_aftercare.Get(); }
ScoreEditAftercareService* SetScoreEditAftercareService(ScoreEditAftercareService* s) { return g_aftercare.Install(s); }
