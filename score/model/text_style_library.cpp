/*
 * Fills the inherited style list from a file on construction and writes it back on closing if it
 * has changed. The constructor keeps a copy of what it read in loaded_, and Close compares the
 * list with that copy. A file with content but an unknown header is marked during loading, which
 * makes Close refuse to overwrite it.
 */
#include "score/model/text_style_library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/save_file.h"

namespace {
constexpr char kMagic[4] = {'S', 'T', 'S', 'L'};
constexpr uint8_t kVersion[4] = {0, 0, 0, 1};  // the integer 0x01000000
}  // namespace

CTextStyleLibrary::CTextStyleLibrary(const QString& path) : path_(path.isEmpty() ? GetLibraryPath() : path) {
  // The base constructor has already put the built-in styles in the list; without the clear they
  // would stand before the loaded ones.
  m_styles.clear();
  Load();
  loaded_ = m_styles;
}

CTextStyleLibrary::~CTextStyleLibrary() {
  if (!closed_) Close();
}

QString CTextStyleLibrary::GetLibraryPath() { return UserDataFolder() + QStringLiteral("/Orvantum.tsl"); }

bool CTextStyleLibrary::Load() {
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) return false;
  char header[8];
  if (file.read(header, 8) != 8 || std::memcmp(header, kMagic, 4) != 0 || std::memcmp(header + 4, kVersion, 4) != 0) {
    // An empty file does not count as foreign, so Close may still fill it.
    foreign_ = file.size() > 0;
    return false;
  }
  TextStyleRecord record;
  for (;;) {
    const qint64 got = file.read(reinterpret_cast<char*>(record.data()), text_style::kSize);
    // Two whole records followed by 10 stray bytes give two styles and the result false.
    if (got != static_cast<qint64>(text_style::kSize)) return got == 0;
    m_styles.push_back(record);
  }
}

bool CTextStyleLibrary::Save() {
  QDir().mkpath(QFileInfo(path_).absolutePath());
  const std::unique_ptr<SaveFile> file = MakeSaveFile(path_);
  if (!file->Open() || !file->Write(kMagic, 4) || !file->Write(kVersion, 4)) return false;
  for (const TextStyleRecord& r : m_styles)
    if (!file->Write(r.data(), text_style::kSize)) return false;
  return file->Commit();
}

CTextStyleLibrary::CloseResult CTextStyleLibrary::Close() {
  // Set before the outcome is known, so the destructor does not repeat a save that failed.
  closed_ = true;
  if (m_styles == loaded_) return CloseResult::kUnchanged;
  if (foreign_) return CloseResult::kForeign;
  if (!Save()) return CloseResult::kFailed;
  loaded_ = m_styles;
  return CloseResult::kSaved;
}

QString TextStyleLibraryCloseMessage(CTextStyleLibrary::CloseResult result, const QString& path) {
  const QString name = QDir::toNativeSeparators(path);
  if (result == CTextStyleLibrary::CloseResult::kForeign) return LoadResString(24970).replace(QStringLiteral("%s"), name);
  if (result == CTextStyleLibrary::CloseResult::kFailed) return LoadResString(24971).replace(QStringLiteral("%s"), name);
  return {};
}
