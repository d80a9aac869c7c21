/*
 * Holds the single access point for each service the score document needs, and gives the dialogs
 * service its default save dialog. Each slot is built over a null object, so an accessor has
 * something to return before any real service is installed; the matching setter passes its pointer
 * on to the slot. The save dialog keeps its default extension in step with the chosen file type,
 * from its opening until the user accepts. LoadFilterList turns a resource record into the kind of
 * filter strings that dialog takes.
 */
#include "score/document/document_services.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <chrono>
#include <utility>

#include "platform/resources.h"
#include "platform/service_slot.h"
#include "platform/ui/modal.h"

namespace {

// The null objects stand before the slots because each slot is constructed from a reference to
// one, and objects in one source file are initialised in the order of their definition.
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

// Returns a reference to a function-local static, so bits a caller sets stay set and are shared by
// every host that does not override this.
uint32_t& ScoreDocumentHost::AppModeBits() {
  static uint32_t bits = 0;
  return bits;
}

// Whole minutes, rounded down: 119 seconds count as 1. The steady clock has an arbitrary starting
// point, so only the difference between two calls means anything.
uint32_t ScoreDocumentHost::NowMinutes() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::minutes>(now).count());
}

namespace {

// The extension of a filter's first pattern ("MIDI Format 1 (*.mid)" gives "mid"); empty for "*".
QString FilterSuffix(const QString& filter) {
  // Taking the text after the last bracket copes with a description that has brackets itself:
  // "Score (old) (*.mid)" gives "*.mid".
  const QString patterns = filter.section('(', -1).section(')', 0, 0);
  const QString first = patterns.section(' ', 0, 0, QString::SectionSkipEmpty);
  const qsizetype dot = first.lastIndexOf('.');
  const QString suffix = dot >= 0 ? first.mid(dot + 1) : QString();
  // A suffix that still holds a wildcard cannot be added to a name, so "*.*" yields an empty
  // suffix just as "*" does.
  return suffix.contains('*') || suffix.contains('?') ? QString() : suffix;
}

// The extension a name typed without one gets under `filter`: the filter's, else `fallback` (which
// also keeps its own spelling when the two differ only in case).
QString SuffixUnder(const QString& filter, const QString& fallback) {
  const QString suffix = FilterSuffix(filter);
  return suffix.isEmpty() || suffix.compare(fallback, Qt::CaseInsensitive) == 0 ? fallback : suffix;
}

// A save dialog whose default extension follows the chosen type: a name typed without one is
// saved, and asked about when it exists, with the type's own. The typed name is the one saved: the
// file of another type that the list selected while the name was typed ("x" selects "x.enf") does
// not stand in for it.
class TypedSaveDialog final : public QFileDialog {
 public:
  TypedSaveDialog(const QString& caption, QString fallback) : QFileDialog(nullptr, caption), fallback_(std::move(fallback)) {}
  void accept() override {
    // Must come before the base accept, which uses the default suffix to complete the name and to
    // look for an existing file.
    setDefaultSuffix(SuffixUnder(selectedNameFilter(), fallback_));
    // The name field is found by the object name Qt gives it in its own dialog. Without such a
    // child, or with a blank name, the list selection is left alone, so a file picked from the
    // list still counts.
    const auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name && !name->text().trimmed().isEmpty())
      for (QAbstractItemView* list : findChildren<QAbstractItemView*>())
        if (list->selectionModel()) list->selectionModel()->clearSelection();
    QFileDialog::accept();
  }

 private:
  QString fallback_;
};

}  // namespace

// An index outside 1 to the number of filters leaves the dialog's own first choice standing; 2
// selects filters[1]. On Cancel the caller's index is not touched.
QString ScoreDialogsService::RunSaveDialog(const QString& proposed, const QStringList& filters,
                                           const QString& defaultSuffix, int* filterIndex) {
  // The caption is the second line of the string resource.
  TypedSaveDialog dialog(LoadResString(57604).section('\n', 1, 1), defaultSuffix);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontUseNativeDialog, IsHeadless());
  dialog.setNameFilters(filters);
  if (filterIndex && *filterIndex >= 1 && *filterIndex <= filters.size())
    dialog.selectNameFilter(filters[*filterIndex - 1]);
  // Set by hand for the starting filter, since the connection below reports only later changes.
  dialog.setDefaultSuffix(SuffixUnder(dialog.selectedNameFilter(), defaultSuffix));
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog, defaultSuffix](const QString& filter) { dialog.setDefaultSuffix(SuffixUnder(filter, defaultSuffix)); });
  const QFileInfo info(proposed);
  if (!info.path().isEmpty()) dialog.setDirectory(info.path());
  dialog.selectFile(info.fileName());
  if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  // Back to the 1-based form; a filter not found in the list gives -1 + 1 = 0.
  if (filterIndex) *filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  return dialog.selectedFiles().front();
}

// Works in two steps: the bytes are first cut into strings at each zero, then the strings are
// joined in pairs. "MIDI", "*.mid" becomes "MIDI (*.mid)", while a description that already has a
// bracket is kept as it is.
QStringList LoadFilterList(unsigned id) {
  const RcData data = LoadRcData(id);
  QStringList parts;
  QByteArray current;
  for (size_t i = 0; i < data.size; ++i) {
    if (data.data[i] != 0) {
      current.append(static_cast<char>(data.data[i]));
      continue;
    }
    // An empty string, that is two zeros in a row, ends the list. Text at the end of the record
    // with no zero after it is not added.
    if (current.isEmpty()) break;
    parts.append(QString::fromLatin1(current));
    current.clear();
  }
  QStringList out;
  // Stepping by two with i + 1 in range drops a last description that has no pattern.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) out.append(parts[i] + (parts[i].contains('(') ? "" : " (" + parts[i + 1] + ")"));
  return out;
}

// Each accessor asks its slot at the time of the call. A reference kept by a caller does not
// follow a later installation, so fetch the service anew for each use.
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
