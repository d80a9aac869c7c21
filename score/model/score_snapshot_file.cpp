#include "score/model/score_snapshot_file.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "platform/memory.h"
#include "score/model/block_cursor.h"
#include "score/model/score_store.h"

namespace {

// File layout (little-endian): magic, stave count, checksum of everything after the header, then
// per stave its 16-bit block size and the block's bytes.
constexpr char kMagic[4] = {'O', 'S', 'N', 'P'};
constexpr size_t kHeaderSize = 12;

// Every stream handle of a header, in tree order.
std::vector<HMEM> TreeStreams(const ScoreHeader* header) {
  std::vector<HMEM> out;
  for (int p = 0; p < std::min<int>(header->partCount, kMaxParts); ++p) {
    MemLockGuard part(header->parts[p]);
    if (!part) continue;
    const int pages = std::min<int>(GetU16(part.data(), part_block::kPageCount), part_block::kMaxPages);
    for (int pg = 0; pg < pages; ++pg) {
      MemLockGuard page(GetHandle(part.data(), part_block::kPages + 4 * static_cast<size_t>(pg)));
      if (!page) continue;
      const int systems = std::min<int>(GetU16(page.data(), page_block::kSystemCount), page_block::kMaxSystems);
      for (int s = 0; s < systems; ++s) {
        MemLockGuard system(GetHandle(page.data(), page_block::kSystems + 4 * static_cast<size_t>(s)));
        if (!system) continue;
        const int staves =
            std::min<int>(GetU16(system.data(), system_block::kStaffCount), system_block::kMaxStaves);
        for (int st = 0; st < staves; ++st)
          out.push_back(GetHandle(system.data(), system_block::kStaves + 4 * static_cast<size_t>(st)));
      }
    }
  }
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

bool WriteScoreSnapshot(ScoreHeader* header, const QString& path) {
  if (!header) return false;
  QByteArray body;
  const std::vector<HMEM> streams = TreeStreams(header);
  for (HMEM h : streams) {
    MemLockGuard s(h);
    if (!s) return false;
    const size_t size = std::min<size_t>(MemSize(h), GetU16(s.data(), stream::kBlockSize));
    if (size < stream::kRecords) return false;
    uint8_t len[2];
    PutLE16(len, 0, static_cast<uint16_t>(size));
    body.append(reinterpret_cast<const char*>(len), 2);
    body.append(reinterpret_cast<const char*>(s.data()), static_cast<qsizetype>(size));
  }
  uint8_t head[kHeaderSize];
  std::memcpy(head, kMagic, 4);
  PutLE32(head, 4, static_cast<uint32_t>(streams.size()));
  PutLE32(head, 8, Checksum(reinterpret_cast<const uint8_t*>(body.constData()), static_cast<size_t>(body.size())));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(reinterpret_cast<const char*>(head), kHeaderSize);
  file.write(body);
  return file.commit();
}

bool ReadScoreSnapshot(ScoreHeader* header, const QString& path) {
  if (!header) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray data = file.readAll();
  const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
  const size_t n = static_cast<size_t>(data.size());
  if (n < kHeaderSize || std::memcmp(p, kMagic, 4) != 0) return false;
  const std::vector<HMEM> streams = TreeStreams(header);
  if (GetLE32(p, 4) != streams.size()) return false;
  if (GetLE32(p, 8) != Checksum(p + kHeaderSize, n - kHeaderSize)) return false;
  // Every length is checked before the first stream changes.
  std::vector<std::pair<size_t, size_t>> spans;
  size_t at = kHeaderSize;
  for (size_t i = 0; i < streams.size(); ++i) {
    if (n - at < 2) return false;
    const size_t size = GetLE16(p, at);
    at += 2;
    if (size < stream::kRecords || size > n - at || GetLE16(p, at + stream::kBlockSize) != size) return false;
    spans.emplace_back(at, size);
    at += size;
  }
  if (at != n) return false;
  bool ok = true;
  for (size_t i = 0; i < streams.size(); ++i)
    ok = OverwriteStream(header, streams[i], p + spans[i].first, spans[i].second) && ok;
  return ok;
}

QString NewScoreSnapshotPath() {
  QTemporaryFile file(QDir::tempPath() + "/orvanta-undo-XXXXXX.snp");
  file.setAutoRemove(false);
  if (!file.open()) return {};
  return file.fileName();
}

bool WriteStreamBytes(ScoreHeader* header, HMEM stream, const uint8_t* bytes, size_t size) {
  return OverwriteStream(header, stream, bytes, size);
}
