// The scanned page images named by the score's pages: where their files are found, how a moved
// score repairs the paths it stores, and the loading of a page's image for the image pane.
//
// Page texts are often Windows paths: they are split at '\' and '/', and a file name matches a
// folder entry without regard to case, as it would where the score was made.
#include <QDir>
#include <QFileInfo>

#include "image/page/page_holder.h"
#include "image/page/page_image.h"
#include "platform/text.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/score_removal.h"
#include "platform/bytes.h"

namespace {

constexpr int kPageTextSize = 256;
// The row the whole-score walks use, so that the views' rows stay where they are.
constexpr int kWalkRow = 3;

QString PageTextOf(const uint8_t* text) {
  if (!text) return QString();
  const auto* chars = reinterpret_cast<const char*>(text);
  return FromCp1252(std::string_view(chars, strnlen(chars, kPageTextSize)));
}

// The file in `folder` whose name is `name`, compared without regard to case; empty when none.
QString FindNameInFolder(const QString& folder, const QString& name) {
  if (folder.isEmpty() || name.isEmpty()) return QString();
  const QDir dir(folder);
  const QFileInfo exact(dir.filePath(name));
  if (exact.isFile()) return exact.absoluteFilePath();
  const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& entry : entries)
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return QFileInfo(dir.filePath(entry)).absoluteFilePath();
  return QString();
}

// What a lookup found: the file on disk, and the path the page text should hold.
struct ImageLookup {
  QString file;
  QString found;
};

}  // namespace

QString CEMFDoc::OwnFolder() const {
  const QString path = GetPathName().isEmpty() ? openingPath_ : GetPathName();
  return path.isEmpty() ? QString() : QFileInfo(path).absolutePath() + '/';
}

// The three places in order: the text itself (relative texts from the document's folder), the
// name in m_strFolder, the name in the document's folder. `where` gets 0, 1 or 2.
static bool LocateImage(const QString& text, const QString& lastFolder, const QString& ownFolder, ImageLookup* out,
                        int* where) {
  if (text.isEmpty()) return false;
  QString path = text;
  path.replace('\\', '/');
  const int slash = path.lastIndexOf('/');
  const QString name = path.mid(slash + 1);
  const bool drive = path.size() >= 2 && path[1] == ':';
  if (!drive && !name.isEmpty()) {
    QString folder = slash >= 0 ? path.left(slash + 1) : QString();
    if (!folder.startsWith('/')) folder = ownFolder.isEmpty() ? QDir::currentPath() + '/' + folder : ownFolder + folder;
    if (slash == 0) folder = QStringLiteral("/");
    const QString file = FindNameInFolder(folder, name);
    if (!file.isEmpty()) {
      *out = ImageLookup{file, text};
      *where = 0;
      return true;
    }
  }
  const QString folders[2] = {lastFolder, ownFolder};
  for (int i = 0; i < 2; ++i) {
    const QString file = FindNameInFolder(folders[i], name);
    if (!file.isEmpty()) {
      *out = ImageLookup{file, file};
      *where = i + 1;
      return true;
    }
  }
  return false;
}

QString CEMFDoc::LocatePageImage(const uint8_t* text) const {
  ImageLookup lookup;
  int where = 0;
  return LocateImage(PageTextOf(text), m_strFolder, OwnFolder(), &lookup, &where) ? lookup.file : QString();
}

int CEMFDoc::ResolveImagePath(uint8_t* text) { return ResolvePageText(text, false); }

int CEMFDoc::ResolvePageText(uint8_t* text, bool rowLookup) {
  const QString stored = PageTextOf(text);
  ImageLookup lookup;
  int where = 0;
  if (!LocateImage(stored, m_strFolder, OwnFolder(), &lookup, &where)) return 0;
  const QFileInfo file(lookup.file);
  // The view's lookup takes the remembered folder as it is, with the name of the text.
  if (rowLookup && where == 1) {
    QString name = stored;
    name.replace('\\', '/');
    lookup.found = m_strFolder + name.mid(name.lastIndexOf('/') + 1);
  }
  if (!rowLookup || m_strFolder.isEmpty()) m_strFolder = file.absolutePath() + '/';
  if (lookup.found.compare(stored, Qt::CaseInsensitive) != 0) {
    // A path that does not fit the page's text is used for this run and not stored: a cut path
    // would name another file or none.
    const std::string bytes = ToCp1252(lookup.found);
    const bool fits = bytes.size() < static_cast<size_t>(kPageTextSize) && FromCp1252(bytes) == lookup.found;
    if (fits) {
      std::memcpy(text, bytes.data(), bytes.size());
      text[bytes.size()] = 0;
      SetModifiedFlag(true);
    }
  }
  return 1;
}

int CEMFDoc::ResolveRowPageImage(int row) {
  ScoreHeader* header = m_pScore ? m_pScore->GetHeader() : nullptr;
  uint8_t* text = header ? PageGetText(header, row) : nullptr;
  return text ? ResolvePageText(text, true) : 0;
}

int CEMFDoc::HasImageForPage(int row) {
  ScoreHeader* header = m_pScore ? m_pScore->GetHeader() : nullptr;
  const uint8_t* text = header ? PageGetText(header, row) : nullptr;
  return text && text[0] && !LocatePageImage(text).isEmpty() ? 1 : 0;
}

int CEMFDoc::CheckImageAssociations() {
  ScoreHeader* header = m_pScore ? m_pScore->GetHeader() : nullptr;
  if (!header) return 1;
  CCursorGuard guard(m_pScore.get(), kWalkRow, false);
  int all = 1;
  CursorReset(header, kWalkRow);
  for (int part = 0; CursorEnterPart(header, kWalkRow, part) > 0; ++part) {
    for (int page = 0; CursorEnterPage(header, kWalkRow, page) > 0; ++page) {
      uint8_t* text = PageGetText(header, kWalkRow);
      if (text && text[0] && !ResolveImagePath(text)) all = 0;
      CursorLeavePage(header, kWalkRow);
    }
    CursorLeavePart(header, kWalkRow);
  }
  return all;
}

int CEMFDoc::FillImageAssociationList(std::vector<ImageAssociation>* list) {
  ScoreHeader* header = m_pScore ? m_pScore->GetHeader() : nullptr;
  if (!list || !header) return 0;
  CCursorGuard guard(m_pScore.get(), kWalkRow, false);
  int parts = 0;
  CursorReset(header, kWalkRow);
  for (int part = 0; CursorEnterPart(header, kWalkRow, part) > 0; ++part, ++parts) {
    for (int page = 0; CursorEnterPage(header, kWalkRow, page) > 0; ++page) {
      uint8_t* text = PageGetText(header, kWalkRow);
      ImageAssociation entry;
      entry.imagePage = static_cast<uint16_t>(PageGetNumberValue(header, kWalkRow));
      entry.part = static_cast<uint16_t>(part);
      entry.page = static_cast<uint16_t>(page);
      if (text && text[0] && ResolveImagePath(text)) {
        int count = 0;
        const QString file = LocatePageImage(text);
        if (!file.isEmpty() && CountImageFilePages(file.toLocal8Bit().constData(), &count) == 0)
          entry.pageCount = static_cast<uint16_t>(std::max(count, 0));
      }
      entry.path = PageTextOf(text);
      list->push_back(entry);
      CursorLeavePage(header, kWalkRow);
    }
    CursorLeavePart(header, kWalkRow);
  }
  return parts;
}

int CEMFDoc::LoadPageImageForRow(int row, CPageImage& target) {
  ScoreHeader* header = m_pScore ? m_pScore->GetHeader() : nullptr;
  const uint8_t* format = header ? CursorGetPageFormat(header, row) : nullptr;
  if (!format || !HasImageForPage(row)) return 0;
  const QString file = LocatePageImage(PageGetText(header, row));
  CPageImage loaded;
  if (file.isEmpty() ||
      loaded.LoadPage(file.toLocal8Bit().constData(), std::max(PageGetNumberValue(header, row), 1), 0) != PAGE_OK)
    return 0;
  int width = 0, height = 0, bits = 0;
  if (loaded.GetInfo(&width, &height, &bits) != PAGE_OK) return 0;
  // The target covers the page and the image; the image keeps its own position.
  const int pageWidth = GetU16(format, page_format::kWidth), pageHeight = GetU16(format, page_format::kHeight);
  if (target.CreateBlank(std::max(width, pageWidth), std::max(height, pageHeight), 1) != PAGE_OK) return 0;
  return target.PasteFrom(loaded, 0, 0) == PAGE_OK ? 1 : 0;
}
