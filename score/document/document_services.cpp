#include "score/document/document_services.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/bytes.h"
#include "platform/resources.h"
#include "platform/service_slot.h"
#include "platform/ui/modal.h"
#include "score/document/emf_score.h"
#include "score/engine/new_score_settings.h"
#include "score/model/block_cursor.h"
#include "score/model/score_header_copy.h"
#include "platform/geometry.h"
#include "score/model/record_kinds.h"
#include "score/model/score_store.h"

namespace {

// The least score of new settings: A4 at 300 dots per inch, one part, one page, empty staves.
constexpr int kStaffHeight = 80;
constexpr int kPageWidth = 2480, kPageHeight = 3508, kMargin = 150, kStaffLeft = 250;

ScoreDocumentHost g_nullHost;
ScoreSetupService g_nullSetup;
ScoreMidiService g_nullMidi;
ScoreRoadsService g_nullRoads;
ScoreExportService g_nullExport;
RecognitionFinishingService g_nullFinishing;
ScoreDialogsService g_nullDialogs;
ScoreEditAftercareService g_nullAftercare;
ScoreViewDialogsService g_nullViewDialogs;
ServiceSlot<ScoreDocumentHost> g_host{g_nullHost};
ServiceSlot<ScoreSetupService> g_setup{g_nullSetup};
ServiceSlot<ScoreMidiService> g_midi{g_nullMidi};
ServiceSlot<ScoreRoadsService> g_roads{g_nullRoads};
ServiceSlot<ScoreExportService> g_export{g_nullExport};
ServiceSlot<RecognitionFinishingService> g_finishing{g_nullFinishing};
ServiceSlot<ScoreDialogsService> g_dialogs{g_nullDialogs};
ServiceSlot<ScoreEditAftercareService> g_aftercare{g_nullAftercare};
ServiceSlot<ScoreViewDialogsService> g_viewDialogs{g_nullViewDialogs};

void CopyText(char* out, size_t size, const QString& text) {
  std::snprintf(out, size, "%s", text.toLatin1().constData());
}

}  // namespace

uint32_t& ScoreDocumentHost::AppModeBits() {
  static uint32_t bits = 0;
  return bits;
}

uint32_t ScoreDocumentHost::NowMinutes() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::minutes>(now).count());
}

int ScoreSetupService::ReflowPages(CScore& score, CScore& source, PositionHint* hint) {
  (void)hint;
  // The parts of the copy are taken over as they stand, their streams shared.
  ScoreHeader* from = source.GetScoreHeader();
  ScoreHeader* to = score.GetScoreHeader();
  if (!from || !to) return 0;
  CursorLeavePart(from, 3);
  const int parts = ScoreGetPartCount(from);
  for (int i = 0; i < parts; ++i)
    if (!CursorEnterPart(from, 3, i) || !ScoreSharePartFrom(score.GetStore(), to, kNextIndex, from)) return 0;
  CursorLeavePart(from, 3);
  return 1;
}

int ScoreSetupService::SetUpNewScore(CEMFScore& score, const NewScoreSettings& settings) {
  ScoreHeader* h = score.GetHeader();
  if (!h) return 0;
  const int staves = std::clamp(settings.stavesPerSystem, 1, static_cast<int>(staff_table::kMaxEntries));
  const int gap = std::max(settings.staffSpacing, kStaffHeight + 20);
  const int systemHeight = (staves - 1) * gap + kStaffHeight;
  const int pitch = systemHeight + std::max(settings.systemSpacing, 40);
  const int systems = std::clamp(settings.systemsPerPage, 1, std::max(1, (kPageHeight - 2 * kMargin - 400) / pitch));

  Put16(h->staffKinds, 0, 1);
  Put16(h->staffKinds, 2, 5);
  Put16(h->staffKinds, 4, kStaffHeight);
  uint8_t* f = h->pageFormat;
  Put16(f, page_format::kSetMarker, 1);
  Put16(f, page_format::kSetup, 1);
  Put16(f, page_format::kDpi, 300);
  Put16(f, page_format::kWidth, kPageWidth);
  Put16(f, page_format::kHeight, kPageHeight);
  Put16(f, page_format::kTopMargin, kMargin);
  Put16(f, page_format::kBottomMargin, kMargin);
  Put16(f, page_format::kLeftMargin, kStaffLeft - 50);
  Put16(f, page_format::kRightMargin, kMargin);
  CopyText(h->title, sizeof h->title, settings.title);
  CopyText(h->composer, sizeof h->composer, settings.composer);
  h->tempo = static_cast<int16_t>(settings.tempo);
  h->tempoBeat = 4;

  const QByteArray name = settings.partName.toLatin1();
  if (!ScoreInsertPart(score.GetStore(), h, kNextIndex, name.constData(), "")) return 0;
  uint8_t* part = h->rows[0].partBlock;
  part[part_block::kHeadingOptions] =
      static_cast<uint8_t>((settings.showTitle ? 1 : 0) | (settings.showComposer ? 2 : 0));
  Put16(part, part_block::kHeadingY, kMargin + 180);
  uint8_t* table = part + part_block::kStaffTable;
  Put16(table, staff_table::kSet, 1);
  Put16(table, staff_table::kCount, staves);
  for (int i = 0; i < staves; ++i) {
    uint8_t* e = staff_table::Entry(table, i);
    e[staff_table::kId] = static_cast<uint8_t>(i + 1);
    Put16(e, staff_table::kDistance, gap);
  }
  if (!ScoreInsertPage(score.GetStore(), h, kNextIndex)) return 0;
  const int right = kPageWidth - kMargin;
  for (int s = 0; s < systems; ++s) {
    const int top = kMargin + 400 + s * pitch;
    ShortRect rect{};
    rect.Assign(kStaffLeft, top, right, top + systemHeight);
    if (!ScoreInsertSystem(score.GetStore(), h, kNextIndex, &rect) || !SystemBuildStaves(h)) return 0;
    const int system = CursorGetSystemIndex(h, 0);
    for (int i = 0; i < staves; ++i) {
      if (!CursorSeekStaff(h, 0, 0, 0, system, i, 0, false)) return 0;
      const int y = top + i * gap;
      CursorGetStaffRect(h, 0)->Assign(kStaffLeft, y, right, y + kStaffHeight);
    }
    CursorGetSystemRect(h, 0)->Assign(kStaffLeft, top, right, top + systemHeight);
  }
  CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false);
  return 1;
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
ScoreSetupService& ScoreSetup() { return g_setup.Get(); }
ScoreSetupService* SetScoreSetupService(ScoreSetupService* s) { return g_setup.Install(s); }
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
ScoreViewDialogsService& ScoreViewDialogs() { return g_viewDialogs.Get(); }
ScoreViewDialogsService* SetScoreViewDialogsService(ScoreViewDialogsService* s) { return g_viewDialogs.Install(s); }
