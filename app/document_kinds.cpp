/*
 * Decides which kind of document a path names, and which filter and folder the open dialog starts
 * with. The kind bits link the two: the active view's bit selects both the filter index and the
 * folder setting.
 */
#include "app/document_kinds.h"

#include <QFileInfo>

namespace {
constexpr SettingId kDirSaveEmf = 93;
constexpr SettingId kDirSaveMidi = 108;
constexpr SettingId kDirSaveImage = 109;
}  // namespace

unsigned DocumentKindOfPath(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.lastIndexOf('.');
  // Only the last dot counts: "Song.v2.MID" gives "mid".
  const QString ext = dot > 0 ? name.mid(dot + 1).toLower() : QString();
  if (ext == QLatin1String("enf")) return doc_kind::kScore;
  if (ext == QLatin1String("rmi") || ext == QLatin1String("mid") || ext == QLatin1String("midi"))
    return doc_kind::kMidiOverview;
  return doc_kind::kImage;
}

OpenDialogStart ChooseOpenDialogStart(uint32_t& modeBits, unsigned viewKind, uint8_t& storedIndex) {
  OpenDialogStart start;
  if (modeBits & app_bits::kPresetOpenFilter) {
    modeBits &= ~app_bits::kPresetOpenFilter;
  } else if (viewKind) {
    storedIndex = viewKind == doc_kind::kScore ? 1 : viewKind == doc_kind::kImage ? 3 : 2;
  }
  // A stored 0 reads as the first filter.
  start.filterIndex = storedIndex ? storedIndex : 1;
  if (viewKind == doc_kind::kImage) start.folderSetting = kDirSaveImage;
  else if (viewKind & doc_kind::kMidi) start.folderSetting = kDirSaveMidi;
  else if (viewKind == doc_kind::kScore) start.folderSetting = kDirSaveEmf;
  return start;
}
