#include "score/model/score_snapshot_file.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "platform/instance_files.h"
#include "platform/memory.h"
#include "platform/save_file.h"
#include "score/model/block_cursor.h"
#include "score/model/live_scores.h"
#include "score/model/score.h"
#include "score/model/score_staff_list.h"
#include "score/model/score_store.h"

namespace {

// File layout (little-endian): magic, stave count, checksum of everything after the header, then
// per stave its 16-bit block size and the block's bytes. When a score object works on the header,
// its text styles follow: their magic, their count and the 132-byte records (the style list lives
// beside the streams, and undo brings it back with them).
constexpr char kMagic[4] = {'O', 'S', 'N', 'P'};
constexpr char kStylesMagic[4] = {'O', 'S', 'T', 'Y'};
constexpr size_t kHeaderSize = 12, kStylesHeaderSize = 8;

// Every stream handle of a header, in tree order.
std::vector<HMEM> TreeStreams(const ScoreHeader* header) {
  std::vector<HMEM> out;
  for (const StaffAddress& a : ScoreListStaves(header)) out.push_back(a.stream);
  return out;
}

uint32_t Checksum(const uint8_t* p, size_t n) {
  uint32_t sum = 0x811C9DC5u;  // FNV-1a
  for (size_t i = 0; i < n; ++i) sum = (sum ^ p[i]) * 0x01000193u;
  return sum;
}

// Writes a stream's bytes over the block, resizing it first; rows standing on it re-enter their staff.
bool OverwriteStream(ScoreHeader* header, HMEM h, const uint8_t* bytes, size_t size) {
  int onStaff[kScoreRows];
  for (int r = 0; r < kScoreRows; ++r) {
    const BlockCursor& c = header->rows[r];
    onStaff[r] = c.depth >= kDepthStaff && c.staffHandle == h ? c.staff : -1;
    if (onStaff[r] >= 0) CursorLeaveStaff(header, r);
  }
  bool ok = MemSize(h) == size || MemReAlloc(h, size, MEM_MOVEABLE | MEM_ZEROINIT) != 0;
  if (ok) {
    MemLockGuard lock(h);
    ok = lock && (std::memcpy(lock.data(), bytes, size), true);
  }
  for (int r = 0; r < kScoreRows; ++r)
    if (onStaff[r] >= 0) CursorEnterStaff(header, r, onStaff[r]);
  return ok;
}

}  // namespace

bool WriteScoreSnapshot(ScoreHeader* header, const QString& path) { return WriteScoreSnapshots(header, {path}); }

bool WriteScoreSnapshots(ScoreHeader* header, std::initializer_list<QString> paths) {
  if (!header) return false;
  const std::vector<HMEM> streams = TreeStreams(header);
  // One buffer sized up front: the header, then every stream behind its 16-bit size.
  qsizetype total = kHeaderSize;
  for (HMEM h : streams) total += 2 + static_cast<qsizetype>(MemSize(h));
  QByteArray file;
  file.reserve(total);
  file.resize(kHeaderSize);
  for (HMEM h : streams) {
    MemLockGuard s(h);
    if (!s) return false;
    const size_t size = std::min<size_t>(MemSize(h), GetU16(s.data(), stream::kBlockSize));
    if (size < stream::kRecords) return false;
    uint8_t len[2];
    PutLE16(len, 0, static_cast<uint16_t>(size));
    file.append(reinterpret_cast<const char*>(len), 2);
    file.append(reinterpret_cast<const char*>(s.data()), static_cast<qsizetype>(size));
  }
  if (CScore* owner = FindLiveScore(header)) {
    const CTextStyleList& styles = owner->TextStyles();
    uint8_t head[kStylesHeaderSize];
    std::memcpy(head, kStylesMagic, 4);
    PutLE32(head, 4, static_cast<uint32_t>(styles.GetSize()));
    file.append(reinterpret_cast<const char*>(head), kStylesHeaderSize);
    for (int i = 0; i < styles.GetSize(); ++i)
      file.append(reinterpret_cast<const char*>(styles[i].data()), static_cast<qsizetype>(text_style::kSize));
  }
  uint8_t* head = reinterpret_cast<uint8_t*>(file.data());
  std::memcpy(head, kMagic, 4);
  PutLE32(head, 4, static_cast<uint32_t>(streams.size()));
  PutLE32(head, 8, Checksum(head + kHeaderSize, static_cast<size_t>(file.size()) - kHeaderSize));
  // Scratch files: undo reads them back in this session only, and the next start deletes them.
  for (const QString& path : paths)
    if (SaveScratchBytes(path, file) != SaveStep::kNone) return false;
  return true;
}

namespace {

// Reads and checks a whole snapshot against the header's tree; the spans of the streams' bytes and
// where the text styles start (0 when the file holds none).
bool ParseSnapshot(const ScoreHeader* header, const QString& path, QByteArray& data,
                   std::vector<std::pair<size_t, size_t>>& spans, std::vector<HMEM>& streams, size_t* styles = nullptr) {
  if (!header) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  data = file.readAll();
  const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
  const size_t n = static_cast<size_t>(data.size());
  if (n < kHeaderSize || std::memcmp(p, kMagic, 4) != 0) return false;
  streams = TreeStreams(header);
  if (GetLE32(p, 4) != streams.size()) return false;
  if (GetLE32(p, 8) != Checksum(p + kHeaderSize, n - kHeaderSize)) return false;
  size_t at = kHeaderSize;
  for (size_t i = 0; i < streams.size(); ++i) {
    if (n - at < 2) return false;
    const size_t size = GetLE16(p, at);
    at += 2;
    if (size < stream::kRecords || size > n - at || GetLE16(p, at + stream::kBlockSize) != size) return false;
    spans.emplace_back(at, size);
    at += size;
  }
  if (styles) *styles = 0;
  if (at == n) return true;
  if (n - at < kStylesHeaderSize || std::memcmp(p + at, kStylesMagic, 4) != 0) return false;
  const uint64_t count = GetLE32(p, at + 4);
  if (count * text_style::kSize != n - at - kStylesHeaderSize) return false;
  if (styles) *styles = at;
  return true;
}

}  // namespace

bool CheckScoreSnapshot(const ScoreHeader* header, const QString& path) {
  QByteArray data;
  std::vector<std::pair<size_t, size_t>> spans;
  std::vector<HMEM> streams;
  return ParseSnapshot(header, path, data, spans, streams);
}

bool ReadScoreSnapshot(ScoreHeader* header, const QString& path) { return ReadScoreSnapshot(header, path, FindLiveScore(header)); }

bool ReadScoreSnapshot(ScoreHeader* header, const QString& path, CScore* owner) {
  // Every length is checked before the first stream changes.
  QByteArray data;
  std::vector<std::pair<size_t, size_t>> spans;
  std::vector<HMEM> streams;
  size_t styles = 0;
  if (!ParseSnapshot(header, path, data, spans, streams, &styles)) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
  bool ok = true;
  for (size_t i = 0; i < streams.size(); ++i)
    ok = OverwriteStream(header, streams[i], p + spans[i].first, spans[i].second) && ok;
  if (ok && styles && owner) {
    CTextStyleList list;
    const int count = static_cast<int>(GetLE32(p, styles + 4));
    list.SetSize(count);
    for (int i = 0; i < count; ++i)
      std::memcpy(list[i].data(), p + styles + kStylesHeaderSize + static_cast<size_t>(i) * text_style::kSize, text_style::kSize);
    owner->TextStyles() = list;
  }
  return ok;
}

QString NewScoreSnapshotPath() {
  // "OVU", the instance's name, '-', hexadecimal digits, ".TMP", in the instance's private folder.
  return CurrentInstanceFiles().NewFile(QStringLiteral("OVU"), QStringLiteral(".TMP"));
}

bool WriteStreamBytes(ScoreHeader* header, HMEM stream, const uint8_t* bytes, size_t size) {
  return OverwriteStream(header, stream, bytes, size);
}
