#include "interchange/niff/niff_exporter.h"

#include <QIODevice>
#include <cstring>
#include <memory>
#include <new>

#include "platform/save_file_set.h"
#include "score/model/block_cursor.h"
#include "score/model/score.h"

namespace {

// Hands the tree's bytes to the save file in large pieces. The tree writes a few bytes at a time:
// each write is a copy into a buffer of fixed size, reused for the whole file, so a large score
// costs no file-sized array (and none of its first-touch page faults).
class TreeBytesSink final : public QIODevice {
 public:
  explicit TreeBytesSink(SaveFile* file) : file_(file), buffer_(std::make_unique<char[]>(kBufferBytes)) {}
  bool isSequential() const override { return true; }
  // Hands over what is still buffered; false when the file refused it.
  bool Finish() { return Drain(); }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    if (used_ + size > kBufferBytes && !Drain()) return -1;
    if (size > kBufferBytes) return file_->Write(data, size) ? size : -1;
    std::memcpy(buffer_.get() + used_, data, static_cast<size_t>(size));
    used_ += size;
    return size;
  }

 private:
  static constexpr qint64 kBufferBytes = 64 * 1024;
  bool Drain() {
    const bool written = used_ == 0 || file_->Write(buffer_.get(), used_);
    used_ = 0;
    return written;
  }
  SaveFile* file_;
  std::unique_ptr<char[]> buffer_;
  qint64 used_ = 0;
};

}  // namespace

CNiffExporter::CNiffExporter() { Reset(); }

CNiffExporter::~CNiffExporter() = default;

void CNiffExporter::Reset() {
  m_pScore = nullptr;
  m_pHeader = nullptr;
  m_pForm.reset();
  m_pStrings = nullptr;
  m_LastId = -1;
  for (auto* links : {&m_BeamLinks, &m_HairpinLinks, &m_TieLinks, &m_TupletLinks, &m_SlurLinks, &m_TrillLinks,
                      &m_OctaveLinks, &m_PedalLinks, &m_GlissandoLinks, &m_ArpeggioLinks})
    links->clear();
  for (auto* queue : {&m_PendingSlurs, &m_PendingTrills, &m_PendingTempoChanges, &m_PendingRitardandos,
                      &m_PendingSforzandos})
    queue->clear();
  for (CNiffMeasureClock& clock : m_StaffClocks) clock.Reset();
  m_pClock = nullptr;
  m_LyricIds.fill(-1);
  m_LyricJoined.fill(0);
}

int CNiffExporter::ExportNiffParts(CScore& score, const QString& path, bool version6b, bool partPerStaff,
                                   bool completeStaves, bool simpleLyrics) {
  m_Ffin = false;
  CCursorGuard guard(&score, 0, false);
  const int parts = ScoreGetPartCount(score.Bind());
  if (parts == 1)
    return ExportNiffFile(0, score, path, 0, version6b, partPerStaff, completeStaves, simpleLyrics);
  // One save: every part file is written and flushed beside its target first, and the set replaces
  // the old one only when all were written (CommitSaveFiles: a failed rename puts the parts already
  // renamed back); after a failure the work files go and the old set stays.
  std::vector<std::unique_ptr<SaveFile>> pending;
  m_pPendingFiles = &pending;
  int result = kNiffExportDone;
  for (int i = 0; i < parts && result == kNiffExportDone; ++i)
    result = ExportNiffFile(0, score, MakePartFileName(path, i), i, version6b, partPerStaff, completeStaves,
                            simpleLyrics);
  m_pPendingFiles = nullptr;
  if (result != kNiffExportDone) return result;
  return CommitSaveFiles(pending) ? kNiffExportDone : kNiffExportNotWritten;
}

int CNiffExporter::ExportNiffFile(int row, CScore& score, const QString& path, int part, bool version6b,
                                  bool partPerStaff, bool completeStaves, bool simpleLyrics) {
  Reset();
  m_Version6b = version6b;
  m_PartPerStaff = partPerStaff;
  m_CompleteStaves = completeStaves;
  m_SimpleLyrics = simpleLyrics;
  m_pScore = &score;
  m_pHeader = score.Bind();
  return BuildAndWrite(row, path, NiffId("NIFF"), m_Version6b ? "6b" : "6a", part);
}

int CNiffExporter::ExportFfin(CScore& score, const QString& path) {
  m_Version6b = m_PartPerStaff = m_CompleteStaves = m_SimpleLyrics = false;
  m_Ffin = true;
  Reset();
  m_pScore = &score;
  m_pHeader = score.Bind();
  CCursorGuard guard(&score, 0, false);
  const int result = BuildAndWrite(0, path, NiffId("FFIN"), "1.0", -1);
  m_Ffin = false;
  return result;
}

int CNiffExporter::BuildAndWrite(int row, const QString& path, NiffChunkId formType, const char* version, int part) {
  try {
    m_pForm = NiffMake<CNiffForm>(formType);
  } catch (const std::bad_alloc&) {
    return kNiffExportNotBuilt;
  }
  const int result = m_pForm->OutOfMemory() ? kNiffExportNotBuilt : WriteTree(row, path, version, part);
  m_pForm.reset();
  m_pStrings = nullptr;
  return result;
}

int CNiffExporter::WriteTree(int row, const QString& path, const char* version, int part) {
  if (!m_pForm || !m_pHeader) return kNiffExportNotBuilt;
  bool built = true;
  try {
    if (m_PartPerStaff && !CountInstrumentStaves(row, part)) built = false;
    if (built && !BuildSetup(version, part == -1)) built = false;
    if (built && !BuildData(row, part)) built = false;
  } catch (const std::bad_alloc&) {
    built = false;
  }
  m_Instruments.clear();
  m_StaffInstrument.clear();
  if (!built || m_pForm->OutOfMemory()) return kNiffExportNotBuilt;

  // Nothing reaches the disk before the tree is complete; the bytes go to the save file's work
  // file, and a failed write leaves the old file whole.
  std::unique_ptr<SaveFile> file = MakeSaveFile(path);
  if (!file->Open()) return kNiffExportNotWritten;
  try {
    TreeBytesSink sink(file.get());
    sink.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    m_pForm->Write(sink);
    if (!sink.Finish()) return kNiffExportNotWritten;
  } catch (const NiffWriteError&) {
    return kNiffExportNotWritten;
  } catch (const std::bad_alloc&) {
    return kNiffExportNotWritten;
  }
  if (m_pPendingFiles) {
    if (!file->Flush()) return kNiffExportNotWritten;
    m_pPendingFiles->push_back(std::move(file));
    return kNiffExportDone;
  }
  return file->Commit() ? kNiffExportDone : kNiffExportNotWritten;
}

QString CNiffExporter::MakePartFileName(const QString& path, int part) {
  const QString insert = QStringLiteral("_part%1").arg(part + 1);
  // Before the final extension of the file name, or at the end when it has none.
  const int nameStart = static_cast<int>(path.lastIndexOf(QLatin1Char('/'))) + 1;
  const int dot = static_cast<int>(path.lastIndexOf(QLatin1Char('.')));
  if (dot > nameStart) return path.left(dot) + insert + path.mid(dot);
  return path + insert;
}
