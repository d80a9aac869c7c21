/*
 * Loads a NIFF file into one byte image and indexes it in flat tables of pages, systems and staves
 * that cursors then walk. Load runs its steps in a fixed order because each uses pointers or
 * tables set by an earlier one. Chunks are not copied: the tables and cursors point into image_,
 * so they hold only while that buffer stays in place. Chunk and tag walks check lengths against
 * the enclosing list or chunk before handing out a pointer. Steps report failure as negative codes
 * that ReportError turns into a message, while lookups answer null or a negative number.
 */
#include "interchange/niff/niff_reader.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/bytes.h"
#include "platform/resources.h"
#include "score/model/model_services.h"

namespace {

constexpr unsigned kMsgSizeMismatch = 57360, kMsgBadSetup = 57361, kMsgBadData = 57362, kMsgBadVersion = 57363,
                   kMsgNoGraphics = 57364, kMsgNotNiff = 57365, kMsgNoMemory = 57366;
// kStrProgramTypes and kStrInfoLabels are the first ids of consecutive runs: types 1 to 6 map to
// 57376-57381 and INFO kinds 41 to 48 to 57382-57389.
constexpr unsigned kStrUnknown = 57369, kStrNoMidi = 57370, kStrDpi = 57371, kStrPpm = 57372, kStrPerPoint = 57373,
                   kStrPerQuarter = 57374, kStrProgramTypes = 57376, kStrInfoLabels = 57382;
constexpr uint32_t kModeNiffImport = 0x8000;
constexpr char kCreatorText[] = "KESTRUNE's TONELIFT";
// One column for each value an ending number byte can take, so EstimatePage can index by that byte
// without a range check.
constexpr int kEstimateColumns = 256;

constexpr NiffChunkId kIdList = NiffId("LIST");
// The order matters, because NiffChunkKind returns the position plus one. The eight INFO ids must
// stay last and in the order of their label strings: "user" is kind 40, "IART" is kFirstInfoKind.
constexpr std::array<NiffChunkId, 48> kNiffChunkIdList = {
    NiffId("pghd"), NiffId("syhd"), NiffId("sthd"), NiffId("barl"), NiffId("clef"), NiffId("time"), NiffId("keys"),
    NiffId("stem"), NiffId("note"), NiffId("tmsl"), NiffId("rest"), NiffId("beam"), NiffId("slur"), NiffId("tie "),
    NiffId("acdl"), NiffId("augd"), NiffId("artc"), NiffId("ornm"), NiffId("rept"), NiffId("dynm"), NiffId("hrpn"),
    NiffId("tmlo"), NiffId("tupl"), NiffId("arpg"), NiffId("fing"), NiffId("glis"), NiffId("gttb"), NiffId("port"),
    NiffId("chrd"), NiffId("figb"), NiffId("pren"), NiffId("pdlo"), NiffId("text"), NiffId("tmpo"), NiffId("altg"),
    NiffId("pdlp"), NiffId("lyrc"), NiffId("octv"), NiffId("gtgr"), NiffId("user"), NiffId("IART"), NiffId("ICOP"),
    NiffId("IENG"), NiffId("IGNR"), NiffId("INAM"), NiffId("ISFT"), NiffId("ISRF"), NiffId("ITCH")};
constexpr int kFirstInfoKind = 41;

// Floor of n / d for d > 0; half up when `half` is set.
int64_t DivideDown(int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
// Doubling both parts adds half a divisor without fractions, so halves go upward: 7/2 becomes 16/4
// = 4 and -7/2 becomes -12/4 = -3.
int64_t DivideHalfUp(int64_t n, int64_t d) { return DivideDown(2 * n + d, 2 * d); }

// Estimated coordinates are computed in 64 bits; out of range values saturate here instead of
// wrapping.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

int NiffChunkKind(NiffChunkId id) {
  for (size_t i = 0; i < kNiffChunkIdList.size(); ++i)
    if (kNiffChunkIdList[i] == id) return static_cast<int>(i) + 1;
  return 0;
}

// ---- Chunk and tag arithmetic ----

NiffChunkId CNiffReader::ChunkId(const uint8_t* chunk) { return GetBE32(chunk); }
// Counts the data bytes only, neither the 8-byte header nor the pad byte after an odd length.
uint32_t CNiffReader::ChunkLength(const uint8_t* chunk) { return GetBE32(chunk, 4); }

// Returning 0 for null and for plain chunks lets callers compare the result with a list type
// directly. The length test ensures that the four type bytes belong to the list.
NiffChunkId CNiffReader::ListType(const uint8_t* list) {
  if (!list || ChunkId(list) != kIdList || ChunkLength(list) < 4) return 0;
  return GetBE32(list, 8);
}

// `end` is the end of the parent, so a child cannot reach past the list that holds it.
const uint8_t* CNiffReader::ChunkAt(const uint8_t* at, const uint8_t* end) const {
  if (!at || at < Begin() || at >= end || end - at < 8) return nullptr;
  // Compares the length with the bytes left rather than forming an end pointer, which a huge
  // length could overflow. With 20 bytes left, the longest data accepted is 12.
  if (ChunkLength(at) > static_cast<uint64_t>(end - at - 8)) return nullptr;
  return at;
}

// A null `child` starts the walk and a null `list` ends it at once, so a missing list simply has
// no children.
const uint8_t* CNiffReader::NextListChild(const uint8_t* list, const uint8_t* child) const {
  if (!list || ListType(list) == 0) return nullptr;
  const uint8_t* end = ChunkDataEnd(list);
  // The first child follows the 8-byte header and the 4-byte list type.
  if (!child) return ChunkAt(list + 12, end);
  if (child < list + 12 || child >= end) return nullptr;
  // Odd data is followed by a pad byte that the length omits: a length of 5 steps 8 + 5 + 1 = 14
  // bytes. A step is at least 8, so a walk must end.
  const uint64_t step = 8 + static_cast<uint64_t>(ChunkLength(child)) + (ChunkLength(child) & 1);
  // Also ends the walk cleanly when the last child has an odd length and its pad byte is absent.
  if (step >= static_cast<uint64_t>(end - child)) return nullptr;
  return ChunkAt(child + step, end);
}

// Steps between top-level chunks, bounded by the image instead of a list; ScanDataSection uses it
// to get from the setup list to the data list.
const uint8_t* CNiffReader::NextChunk(const uint8_t* chunk) const {
  if (!chunk || chunk < Begin() || chunk >= End()) return nullptr;
  const uint64_t step = 8 + static_cast<uint64_t>(ChunkLength(chunk)) + (ChunkLength(chunk) & 1);
  if (step >= static_cast<uint64_t>(End() - chunk)) return nullptr;
  return ChunkAt(chunk + step, End());
}

// Each table entry is 8 bytes, an id followed by a length. The first match wins for a repeated id,
// and `length` is left untouched when there is none, so a caller can preset a default.
int CNiffReader::FindFixedLength(NiffChunkId id, uint32_t* length) const {
  for (uint32_t i = 0; clt_ && i < cltPairs_; ++i) {
    if (GetBE32(clt_, 8 * i) != id) continue;
    if (length) *length = GetBE32(clt_, 8 * i + 4);
    return static_cast<int>(i);
  }
  return -1;
}

// Tests only the stored length, so `chunk` must come from one of the walks, which have already
// checked that its data lies in the image.
const uint8_t* CNiffReader::FixedPart(const uint8_t* chunk, uint32_t needed) const {
  if (!chunk || ChunkLength(chunk) < needed) return nullptr;
  return chunk + 8;
}

const uint8_t* CNiffReader::NextTag(const uint8_t* chunk, const uint8_t* tag) const {
  if (!chunk) return nullptr;
  const uint8_t* end = ChunkDataEnd(chunk);
  const uint8_t* at;
  if (!tag) {
    uint32_t fixed = 0;
    // Tags begin where the fixed part ends, and only the file's own length table tells where that
    // is. A chunk type missing from the table therefore has no reachable tags.
    if (FindFixedLength(ChunkId(chunk), &fixed) < 0 || fixed > ChunkLength(chunk)) return nullptr;
    at = chunk + 8 + fixed;
  } else {
    if (tag < chunk + 8 || tag >= end || end - tag < 2) return nullptr;
    const int size = TagSize(tag);
    // A tag is an id byte, a size byte and its data, padded to an even size: 3 data bytes take 2 +
    // 3 + 1 = 6.
    const int step = 2 + size + (size & 1);
    if (step >= end - tag) return nullptr;
    at = tag + step;
  }
  // Covers both paths above: a chunk with no bytes after its fixed part has no tags, and a tag cut
  // off by the chunk's end stops the walk.
  if (end - at < 2 || TagSize(at) > end - at - 2) return nullptr;
  return at;
}

// Returns the first tag with the id. A null chunk gives null, so callers can pass on a header
// lookup that failed.
const uint8_t* CNiffReader::FindTag(const uint8_t* chunk, int id) const {
  for (const uint8_t* t = NextTag(chunk, nullptr); t; t = NextTag(chunk, t))
    if (TagId(t) == id) return t;
  return nullptr;
}

// On failure `value` keeps what the caller had. Reading at offset 2, as for the y of a placement,
// needs a tag of at least 4 bytes.
bool CNiffReader::TagValue16(const uint8_t* tag, int offset, int* value) {
  if (!tag || TagSize(tag) < offset + 2) return false;
  *value = GetBE16s(TagData(tag), static_cast<size_t>(offset));
  return true;
}

std::string CNiffReader::GetString(int64_t offset) const {
  // A missing table and an offset outside it both give an empty string, just like a stored empty
  // string.
  if (!stbl_ || offset < 0 || offset >= stblLength_) return {};
  const char* from = reinterpret_cast<const char*>(stbl_) + offset;
  const size_t room = stblLength_ - static_cast<size_t>(offset);
  const void* zero = std::memchr(from, 0, room);
  return std::string(from, zero ? static_cast<size_t>(static_cast<const char*>(zero) - from) : room);
}

// ---- Loading ----

int CNiffReader::CheckHeader(const QString& path, uint64_t* needed) const {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return niff_result::kNotNiff;
  // The checks need 12 bytes; the thirteenth only proves that something follows the header.
  const QByteArray head = file.read(13);
  if (head.size() < 13) return niff_result::kNotNiff;
  const auto* b = reinterpret_cast<const uint8_t*>(head.constData());
  // RIFX is the big-endian form of RIFF, which is why the lengths and ids here are read high byte
  // first.
  if (std::memcmp(b, "RIFX", 4) != 0 || std::memcmp(b + 8, "NIFF", 4) != 0) return niff_result::kNotNiff;
  // The stored length leaves out the first 8 bytes and the pad: 101 gives 101 + 1 + 8 = 110 bytes
  // needed. Extra bytes at the end of the file are accepted but not read.
  const uint64_t length = GetBE32(b, 4);
  *needed = length + (length & 1) + 8;
  if (static_cast<uint64_t>(file.size()) < *needed) return niff_result::kSizeMismatch;
  return 0;
}

int CNiffReader::ReadImage(const QString& path, uint64_t needed) {
  try {
    // The size comes from the file and can approach 4 GB, so a failed allocation is an expected
    // outcome and becomes a result code.
    image_.assign(static_cast<size_t>(needed), 0);
  } catch (const std::bad_alloc&) {
    image_.clear();
    return niff_result::kNoMemory;
  }
  // The file is opened anew after CheckHeader, so a file that has since vanished or shrunk ends as
  // a size mismatch.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) ||
      file.read(reinterpret_cast<char*>(image_.data()), static_cast<qint64>(needed)) != static_cast<qint64>(needed))
    return niff_result::kSizeMismatch;
  return 0;
}

// Checks against the length the file's own table declares. An id absent from the table passes, so
// callers that read fixed fields need a minimum of their own.
int CNiffReader::CheckFixedParts(const std::vector<const uint8_t*>& chunks, NiffChunkId id) const {
  uint32_t fixed = 0;
  if (FindFixedLength(id, &fixed) < 0) return 0;
  for (const uint8_t* c : chunks)
    if (!FixedPart(c, fixed)) return niff_result::kBadData;
  return 0;
}

int CNiffReader::ReadSetupSection() {
  // The setup list must be the first chunk after the 12-byte file header.
  setup_ = ChunkAt(Begin() + 12, End());
  if (ListType(setup_) != NiffId("setp")) return niff_result::kBadSetup;
  const uint8_t* prts = nullptr;
  const uint8_t* fnts = nullptr;
  // The children may come in any order; when one is repeated, the last one counts.
  for (const uint8_t* c = NextListChild(setup_, nullptr); c; c = NextListChild(setup_, c)) {
    const NiffChunkId id = ChunkId(c);
    if (id == NiffId("nnfo")) {
      nnfo_ = c;
    } else if (id == NiffId("clt ")) {
      clt_ = c + 8;
      // Bytes that do not fill a whole entry are dropped: a 20-byte table has 2 pairs.
      cltPairs_ = ChunkLength(c) / 8;
    } else if (id == NiffId("stbl")) {
      stbl_ = c + 8;
      stblLength_ = ChunkLength(c);
    } else if (ListType(c) == NiffId("prts")) {
      prts = c;
    } else if (ListType(c) == NiffId("fnts")) {
      fnts = c;
    } else if (ListType(c) == NiffId("INFO")) {
      infoList_ = c;
    }
  }
  // The pointer lists hold one entry per chunk found.
  try {
    parts_.clear();
    fonts_.clear();
    // A missing list leaves its vector empty without an error; of the two, only an empty parts_ is
    // refused below.
    for (const uint8_t* c = NextListChild(prts, nullptr); c; c = NextListChild(prts, c))
      if (ChunkId(c) == NiffId("part")) parts_.push_back(c);
    for (const uint8_t* c = NextListChild(fnts, nullptr); c; c = NextListChild(fnts, c))
      if (ChunkId(c) == NiffId("fntd")) fonts_.push_back(c);
  } catch (const std::bad_alloc&) {
    return niff_result::kNoMemory;
  }
  for (const uint8_t* c = NextListChild(infoList_, nullptr); c; c = NextListChild(infoList_, c)) {
    const size_t n = sizeof kCreatorText - 1;
    // Compares only the beginning, so further text may follow the name. A match makes
    // ComputeStaffGeometry extend the staves to the right edge of their system.
    if (ChunkId(c) == NiffId("ISFT") && ChunkLength(c) >= n && std::memcmp(c + 8, kCreatorText, n) == 0)
      creatorFlag_ = true;
  }
  // These are the required members; the fonts, the INFO list and the string table may be missing.
  if (!nnfo_ || !clt_ || cltPairs_ == 0 || parts_.empty()) return niff_result::kBadSetup;
  uint32_t partLength = 0;
  // A declared part length of exactly 14 selects the wide layout, which raises the minimum for
  // parts from 10 to 14 bytes and for fonts from 9 to 11.
  widePartLayout_ = FindFixedLength(NiffId("part"), &partLength) >= 0 && partLength == 14;
  // Fixed parts the import reads must be whole, and every string must end inside the table.
  if (!FixedPart(nnfo_, 14) || CheckFixedParts(parts_, NiffId("part")) < 0 ||
      CheckFixedParts(fonts_, NiffId("fntd")) < 0)
    return niff_result::kBadData;
  // The table may declare a shorter length or none, so the minimum sizes are checked separately
  // from CheckFixedParts.
  for (const uint8_t* c : parts_)
    if (!FixedPart(c, widePartLayout_ ? 14 : 10)) return niff_result::kBadData;
  for (const uint8_t* c : fonts_)
    if (!FixedPart(c, widePartLayout_ ? 11 : 9)) return niff_result::kBadData;
  // With a zero as its last byte, the table has a terminator after any valid offset.
  if (stbl_ && stblLength_ > 0 && stbl_[stblLength_ - 1] != 0) return niff_result::kBadData;
  return 0;
}

int CNiffReader::CheckVersion(const QString& path) {
  // The ninth byte stays zero, so a version field that fills all 8 bytes is still terminated.
  char text[9] = {};
  std::memcpy(text, nnfo_ + 8, 8);
  const QString version = QString::fromLatin1(text);
  if (version.compare(QStringLiteral("6a"), Qt::CaseInsensitive) == 0) {
    version_ = 0;
  } else if (version.compare(QStringLiteral("6b"), Qt::CaseInsensitive) == 0) {
    version_ = 1;
  } else {
    // Shows its own message because the text takes the version as well as the path; that is why
    // this step answers 1 or 0 and Load does not pass it to ReportError.
    ShowProgramMessage(LoadResString(kMsgBadVersion).arg(path, version.left(7)),
                       ScoreMessageService::kIconInformation);
    return 0;
  }
  return 1;
}

int CNiffReader::ReadUnits() {
  const uint8_t* info = nnfo_ + 8;
  standardUnits_ = info[9];
  absoluteUnits_ = GetBE16s(info, 10);
  if (standardUnits_ > 3 || absoluteUnits_ < 0) return niff_result::kNoGraphics;
  // Zero asks for the default of the unit kind, for example 300 for kind 1. Kind 0 has no default,
  // so it is accepted only with an explicit value.
  if (absoluteUnits_ == 0) {
    constexpr int kDefaults[4] = {0, 300, 118, 1};
    absoluteUnits_ = kDefaults[standardUnits_];
    if (absoluteUnits_ == 0) return niff_result::kNoGraphics;
  }
  return 0;
}

int CNiffReader::ScanDataSection() {
  // The data list must come directly after the setup list.
  data_ = NextChunk(setup_);
  if (ListType(data_) != NiffId("data")) return niff_result::kBadData;
  try {
    // The tables are flat, and a parent keeps the index of its first child and a count. If page 0
    // has two systems, page 1 starts at firstSystem 2.
    pages_.clear();
    systems_.clear();
    staves_.clear();
    for (const uint8_t* p = NextListChild(data_, nullptr); p; p = NextListChild(data_, p)) {
      if (ListType(p) != NiffId("page")) continue;
      Page page;
      page.list = p;
      page.firstSystem = static_cast<int>(systems_.size());
      for (const uint8_t* s = NextListChild(p, nullptr); s; s = NextListChild(p, s)) {
        if (ListType(s) != NiffId("syst")) continue;
        System system;
        system.list = s;
        // The page is appended only after its systems, so the current size is already its index.
        // The same holds for the system index stored in a staff.
        system.page = static_cast<int>(pages_.size());
        system.firstStaff = static_cast<int>(staves_.size());
        for (const uint8_t* t = NextListChild(s, nullptr); t; t = NextListChild(s, t)) {
          if (ListType(t) != NiffId("staf")) continue;
          Staff staff;
          staff.list = t;
          staff.system = static_cast<int>(systems_.size());
          // The first child is taken as the header without a look at its id; ComputeStaffGeometry
          // later refuses the file if it is not "sthd".
          const uint8_t* header = NextListChild(t, nullptr);
          int value = 0;
          if (const uint8_t* tag = FindTag(header, niff_tag_id::kStaffLines); tag && TagSize(tag) >= 1)
            staff.lines = TagData(tag)[0];
          // A missing tag leaves the default in place: five lines, and -1 for the part and staff
          // ids.
          if (TagValue16(FindTag(header, niff_tag_id::kPartId), 0, &value)) staff.partId = value;
          if (TagValue16(FindTag(header, niff_tag_id::kId), 0, &value)) staff.staffId = value;
          staves_.push_back(staff);
          ++system.staffCount;
        }
        systems_.push_back(system);
        ++page.systemCount;
      }
      pages_.push_back(page);
    }
  } catch (const std::bad_alloc&) {
    return niff_result::kNoMemory;
  }
  return 0;
}

int CNiffReader::ComputeStaffGeometry() {
  for (Page& page : pages_) {
    const uint8_t* header = NextListChild(page.list, nullptr);
    if (!header || ChunkId(header) != NiffId("pghd")) return niff_result::kBadData;
    int width = 0, height = 0;
    // Page sizes cannot be estimated, so a page without them fails; they are read first because
    // EstimatePage needs them.
    if (!TagValue16(FindTag(header, niff_tag_id::kWidth), 0, &width) ||
        !TagValue16(FindTag(header, niff_tag_id::kHeight), 0, &height))
      return niff_result::kNoGraphics;
    page.width = width;
    page.height = height;
  }
  estimated_ = false;
  for (Staff& staff : staves_) {
    const uint8_t* header = NextListChild(staff.list, nullptr);
    if (!header || ChunkId(header) != NiffId("sthd")) return niff_result::kBadData;
    const uint8_t* placement = FindTag(header, niff_tag_id::kPlacement);
    int x = 0, y = 0, w = 0, h = 0;
    if (!TagValue16(placement, 0, &x) || !TagValue16(placement, 2, &y) ||
        !TagValue16(FindTag(header, niff_tag_id::kWidth), 0, &w) ||
        !TagValue16(FindTag(header, niff_tag_id::kHeight), 0, &h)) {
      // One staff without full placement and size switches the whole file to estimates. Rectangles
      // already read are overwritten, so the two sources never mix.
      estimated_ = true;
      break;
    }
    // Width and height as the export writes them: right - left and bottom - top.
    staff.rect = {x, y, x + w, y + h};
  }
  if (estimated_) {
    for (Page& page : pages_)
      if (const int r = EstimatePage(page); r < 0) return r;
  }
  for (System& system : systems_) {
    // A system without staves keeps its zero rectangle, and indexing its last staff would go
    // wrong.
    if (system.staffCount == 0) continue;
    const Staff& first = staves_[static_cast<size_t>(system.firstStaff)];
    const Staff& last = staves_[static_cast<size_t>(system.firstStaff + system.staffCount - 1)];
    // Top and bottom come from the first and last staff, which relies on staves being stored from
    // top to bottom. Left and right are the extremes over all staves.
    system.rect = {first.rect.left, first.rect.top, first.rect.right, last.rect.bottom};
    for (int i = 0; i < system.staffCount; ++i) {
      const NiffRect& r = staves_[static_cast<size_t>(system.firstStaff + i)].rect;
      system.rect.left = std::min(system.rect.left, r.left);
      system.rect.right = std::max(system.rect.right, r.right);
    }
  }
  // Has to follow the loop above, because it copies the finished right edge of the system.
  if (creatorFlag_) {
    for (Staff& staff : staves_) staff.rect.right = systems_[static_cast<size_t>(staff.system)].rect.right;
  }
  return 0;
}

// Measures each staff from its time-slices, then spreads the staves over the page with equal gaps.
// Returns a negative code when slices lack placement or the page has no room.
int CNiffReader::EstimatePage(Page& page) {
  struct Measured {
    int64_t width = 0, height = 0;
  };
  std::vector<Measured> measured;
  int64_t largest = 0, heights = 0;
  std::vector<int64_t> columns(kEstimateColumns);
  for (int s = 0; s < page.systemCount; ++s) {
    const System& system = systems_[static_cast<size_t>(page.firstSystem + s)];
    for (int t = 0; t < system.staffCount; ++t) {
      const Staff& staff = staves_[static_cast<size_t>(system.firstStaff + t)];
      std::fill(columns.begin(), columns.end(), 0);
      int64_t sumY = 0, count = 0;
      for (const uint8_t* c = NextListChild(staff.list, nullptr); c; c = NextListChild(staff.list, c)) {
        const NiffChunkId id = ChunkId(c);
        if (id == NiffId("tmsl")) {
          // The preset 1 stands when the table has no entry for the id, and at least one byte is
          // required in any case because fixed[0] is read below.
          uint32_t fixedLength = 1;
          FindFixedLength(id, &fixedLength);
          const uint8_t* fixed = FixedPart(c, std::max<uint32_t>(1, fixedLength));
          if (!fixed) return niff_result::kBadData;
          const uint8_t* placement = FindTag(c, niff_tag_id::kPlacement);
          int x = 0, y = 0;
          if (!TagValue16(placement, 0, &x) || !TagValue16(placement, 2, &y)) return niff_result::kNoGraphics;
          // Other slices must carry a placement too, but they add nothing to the size.
          if (fixed[0] != 1) continue;
          const uint8_t* ending = FindTag(c, niff_tag_id::kEndingNumber);
          if (ending && TagSize(ending) >= 1) {
            // Alternative endings are measured side by side, not added up. With 100 of common
            // width, 50 in ending 1 and 80 in ending 2, the columns hold 150 and 180, and the
            // staff is 180 wide.
            columns[TagData(ending)[0]] += x;
          } else {
            for (int64_t& column : columns) column += x;
          }
          sumY += y;
          ++count;
        } else if (id == NiffId("stem")) {
          if (!FindTag(c, niff_tag_id::kHeight) || !FindTag(c, niff_tag_id::kLogicalPlacement))
            return niff_result::kNoGraphics;
        }
      }
      // A staff without counted slices has no size, and the average below would divide by zero.
      if (count == 0) return niff_result::kBadData;
      Measured m;
      m.width = std::max<int64_t>(0, *std::max_element(columns.begin(), columns.end()));
      // The height is the average y of the counted slices, rounded half up: 10 and 11 give 11.
      m.height = DivideHalfUp(sumY, count);
      largest = std::max(largest, m.width);
      heights += m.height;
      measured.push_back(m);
    }
  }
  const int64_t staves = static_cast<int64_t>(measured.size());
  if (staves == 0 || largest > page.width || heights > page.height) return niff_result::kBadData;
  // Centers the widest staff; the same margin is used at the top and bottom.
  const int64_t margin = DivideDown(page.width - largest, 2);
  // A page of one staff leaves nothing to share out between staves.
  const int64_t parts = page.systemCount + staves - 2;
  if (parts <= 0) return niff_result::kBadData;
  // With a page height of 1000, a margin of 50 and four staves of 40, the gap is (1000 - 100 -
  // 160) / 4 = 185, and the last staff ends at 950, one margin above the bottom.
  const int64_t gap = DivideHalfUp(page.height - 2 * margin - heights, parts);
  if (gap <= 0) return niff_result::kBadData;
  int64_t y = margin;
  size_t n = 0;
  for (int s = 0; s < page.systemCount; ++s) {
    const System& system = systems_[static_cast<size_t>(page.firstSystem + s)];
    // `n` runs on across systems, in the same order in which `measured` was filled.
    for (int t = 0; t < system.staffCount; ++t, ++n) {
      Staff& staff = staves_[static_cast<size_t>(system.firstStaff + t)];
      // Staves share the right edge, so a narrower one is indented. On a page 800 wide with a
      // margin of 50, a staff of 600 runs from 150 to 750.
      const int64_t left = page.width - measured[n].width - margin;
      staff.rect = {Clamp32(left), Clamp32(y), Clamp32(left + measured[n].width), Clamp32(y + measured[n].height)};
      y += measured[n].height + gap;
    }
    // Adds the second gap that separates systems.
    y += gap;
  }
  return 0;
}

void CNiffReader::RepairPageSizes() {
  for (Page& page : pages_) {
    if (page.systemCount == 0) continue;
    // Gathers the bounds of all systems on the page, starting from the first so that a zero
    // rectangle does not distort them.
    NiffRect all = systems_[static_cast<size_t>(page.firstSystem)].rect;
    for (int s = 1; s < page.systemCount; ++s) {
      const NiffRect& r = systems_[static_cast<size_t>(page.firstSystem + s)].rect;
      all.left = std::min(all.left, r.left);
      all.top = std::min(all.top, r.top);
      all.right = std::max(all.right, r.right);
      all.bottom = std::max(all.bottom, r.bottom);
    }
    // The right and bottom edges must stay at least 2 units short of the page size: a width of 300
    // allows a right edge of up to 298. The sums are 64-bit so that extreme values cannot
    // overflow.
    const bool inside = all.right >= 0 && int64_t{all.right} <= int64_t{page.width} - 2 && all.bottom >= 0 &&
                        int64_t{all.bottom} <= int64_t{page.height} - 2;
    if (inside) continue;
    // Content outside the page is first taken as a sign of exchanged width and height; the swapped
    // size is not tested again.
    if (page.width != page.height) {
      std::swap(page.width, page.height);
    } else {
      // Swapping a square page changes nothing, so its height grows instead, to two heights of the
      // last staff plus 1 below the content. A bottom of 900 and a staff of 40 give 981.
      const System& last = systems_[static_cast<size_t>(page.firstSystem + page.systemCount - 1)];
      int64_t staffHeight = 0;
      if (last.staffCount > 0) {
        const NiffRect& r = staves_[static_cast<size_t>(last.firstStaff + last.staffCount - 1)].rect;
        staffHeight = int64_t{r.bottom} - r.top;
      }
      page.height = Clamp32(int64_t{all.bottom} + 2 * staffHeight + 1);
    }
  }
}

int CNiffReader::ReportError(int code, const QString& path) const {
  if (code >= 0) return 1;
  unsigned id = 0, icon = 0;
  switch (code) {
    case niff_result::kSizeMismatch: id = kMsgSizeMismatch; break;
    case niff_result::kNotNiff: id = kMsgNotNiff; break;
    case niff_result::kNoMemory: id = kMsgNoMemory, icon = ScoreMessageService::kIconStop; break;
    case niff_result::kBadSetup: id = kMsgBadSetup; break;
    case niff_result::kBadVersion: id = kMsgBadVersion, icon = ScoreMessageService::kIconInformation; break;
    case niff_result::kNoGraphics: id = kMsgNoGraphics, icon = ScoreMessageService::kIconInformation; break;
    default: id = kMsgBadData; break;
  }
  // Remembered so that the bit is set again only if it was set before the message.
  const bool importing = modeBits_ && (*modeBits_ & kModeNiffImport);
  if (importing) *modeBits_ &= ~kModeNiffImport;
  ShowProgramMessage(LoadResString(id).arg(path), icon);
  if (importing) *modeBits_ |= kModeNiffImport;
  return 0;
}

int CNiffReader::Load(const QString& path) {
  uint64_t needed = 0;
  if (!ReportError(CheckHeader(path, &needed), path)) return 0;
  if (!ReportError(ReadImage(path, needed), path)) return 0;
  if (!ReportError(ReadSetupSection(), path)) return 0;
  // A refusal has already been shown to the user, so this only stops the load.
  if (!CheckVersion(path)) return 0;
  if (!ReportError(ReadUnits(), path)) return 0;
  if (!ReportError(ScanDataSection(), path)) return 0;
  if (!ReportError(ComputeStaffGeometry(), path)) return 0;
  // Comes last because it compares the page sizes with the finished system rectangles; it has no
  // failure to report.
  RepairPageSizes();
  return 1;
}

void CNiffReader::FillFileInfo(NiffFileInfo& info) const {
  const uint8_t* fixed = nnfo_ ? nnfo_ + 8 : nullptr;
  if (!fixed) return;
  char text[9] = {};
  std::memcpy(text, fixed, 8);
  info.version = QString::fromLatin1(text);
  const int type = fixed[8];
  info.programType = LoadResString(type >= 1 && type <= 6 ? kStrProgramTypes + static_cast<unsigned>(type - 1)
                                                          : kStrUnknown);
  const int units = fixed[9], absolute = GetBE16(fixed, 10);
  // The resource strings carry a "%u" placeholder, which QString::arg would not fill, so it is
  // replaced as text.
  auto withNumber = [](unsigned id, int64_t n) { return LoadResString(id).replace(QStringLiteral("%u"), QString::number(n)); };
  if (units == 1) info.units = withNumber(kStrDpi, absolute);
  else if (units == 2) info.units = withNumber(kStrPpm, int64_t{absolute} * 100);
  else if (units == 3) info.units = withNumber(kStrPerPoint, absolute);
  else info.units = LoadResString(kStrUnknown);
  // -1 stands for no MIDI; zero and the other negative values count as unknown.
  const int clocks = GetBE16s(fixed, 12);
  info.midiClocks = clocks == -1 ? LoadResString(kStrNoMidi)
                    : clocks <= 0 ? LoadResString(kStrUnknown)
                                  : withNumber(kStrPerQuarter, clocks);
  info.infoCount = 0;
  // Stops at 8 entries, the size of the label and text arrays, since a file may repeat INFO ids.
  for (const uint8_t* c = NextListChild(infoList_, nullptr); c && info.infoCount < 8; c = NextListChild(infoList_, c)) {
    const int kind = NiffChunkKind(ChunkId(c));
    // Skips unknown ids, which have kind 0, as well as the ids of music chunks.
    if (kind < kFirstInfoKind) continue;
    const char* from = reinterpret_cast<const char*>(c + 8);
    // The text ends at its first zero or, without one, at the end of the chunk.
    const void* zero = std::memchr(from, 0, ChunkLength(c));
    const size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - from) : ChunkLength(c);
    info.labels[static_cast<size_t>(info.infoCount)] = LoadResString(kStrInfoLabels + static_cast<unsigned>(kind - kFirstInfoKind));
    info.texts[static_cast<size_t>(info.infoCount)] = QString::fromLatin1(from, static_cast<qsizetype>(n));
    ++info.infoCount;
  }
  info.pages = QString::number(pages_.size());
  info.systems = QString::number(systems_.size());
  info.staves = QString::number(staves_.size());
}

int CNiffReader::WithinScoreLimits() const {
  constexpr int kMaxPages = 64, kMaxSystems = 36, kMaxStaves = 36;
  if (pages_.empty() || GetPageCount() > kMaxPages) return 0;
  for (const Page& page : pages_)
    if (page.systemCount < 1 || page.systemCount > kMaxSystems) return 0;
  for (const System& system : systems_)
    if (system.staffCount < 1 || system.staffCount > kMaxStaves) return 0;
  // A staff that does not state its lines passes, because its default is five.
  for (const Staff& staff : staves_)
    if (staff.lines != 5) return 0;
  return 1;
}

// ---- Counts ----

int CNiffReader::GetSystemCount(int page) const {
  return page >= 0 && page < GetPageCount() ? pages_[static_cast<size_t>(page)].systemCount : -1;
}

int CNiffReader::GetStaffCount(int page, int system) const {
  // A bad page gives -1 here, and no system index from 0 up is below that, so the next test
  // refuses both kinds of bad index.
  const int n = GetSystemCount(page);
  if (system < 0 || system >= n) return -1;
  return systems_[static_cast<size_t>(pages_[static_cast<size_t>(page)].firstSystem + system)].staffCount;
}

int CNiffReader::GetStaffLines(int page, int system, int staff) const {
  const int n = GetStaffCount(page, system);
  if (staff < 0 || staff >= n) return -1;
  const System& s = systems_[static_cast<size_t>(pages_[static_cast<size_t>(page)].firstSystem + system)];
  return staves_[static_cast<size_t>(s.firstStaff + staff)].lines;
}

// ---- Cursors ----

const CNiffReader::Cursor* CNiffReader::Slot(int slot) const {
  if (slot < 0 || slot >= kCursorSlots || !cursors_[static_cast<size_t>(slot)].inUse) return nullptr;
  return &cursors_[static_cast<size_t>(slot)];
}

CNiffReader::Cursor* CNiffReader::Slot(int slot) {
  // Reuses the checks of the const overload; removing const is valid because this object is not
  // const here.
  return const_cast<Cursor*>(static_cast<const CNiffReader*>(this)->Slot(slot));
}

int CNiffReader::OpenCursor() {
  for (int i = 0; i < kCursorSlots; ++i) {
    Cursor& c = cursors_[static_cast<size_t>(i)];
    if (c.inUse) continue;
    // Clears the slot, so a new cursor starts unpositioned at all levels.
    c = Cursor{};
    c.inUse = true;
    ++openCursors_;
    return i;
  }
  // Means that all slots are taken; no memory is involved.
  return niff_result::kNoMemory;
}

int CNiffReader::CloseCursor(int slot) {
  Cursor* c = Slot(slot);
  if (!c) return -2;
  *c = Cursor{};
  --openCursors_;
  return 0;
}

int CNiffReader::CloneCursor(int slot) {
  const Cursor* from = Slot(slot);
  if (!from) return -2;
  const Cursor copy = *from;
  const int to = OpenCursor();
  // The copy comes from an open slot, so its inUse is set and the new slot stays open; OpenCursor
  // has already counted it.
  if (to >= 0) cursors_[static_cast<size_t>(to)] = copy;
  return to;
}

namespace {

// The index a seek leads to among `count`, from `current`; -1 outside the range, -4 for an index
// at or beyond the count or a bad argument.
int SeekIndex(int current, int count, int where, bool* moved) {
  *moved = false;
  // From an unpositioned cursor, next leads to the first index and previous to the last. With 3
  // items, next from index 2 gives -1 and leaves `moved` false, so the caller keeps its old
  // position.
  int target;
  if (where >= 0) {
    if (where >= count) return -4;
    target = where;
  } else if (where == CNiffReader::kLast) {
    target = count - 1;
  } else if (where == CNiffReader::kNext) {
    target = current < 0 ? 0 : current + 1;
  } else if (where == CNiffReader::kPrevious) {
    target = current < 0 ? count - 1 : current - 1;
  } else if (where == CNiffReader::kUnpositioned) {
    *moved = true;
    // The same -1 as for running off the end; only `moved` tells the caller to store it.
    return -1;
  } else {
    return -4;
  }
  if (target < 0 || target >= count) return -1;
  *moved = true;
  return target;
}

}  // namespace

int CNiffReader::SeekPage(int slot, int where) {
  Cursor* c = Slot(slot);
  if (!c) return -2;
  bool moved = false;
  const int index = SeekIndex(c->page, GetPageCount(), where, &moved);
  if (!moved) return index;
  c->page = index;
  // Deeper positions are relative to their parent, so they are dropped whenever the parent is
  // sought anew, even to the same index.
  c->system = c->staff = -1;
  c->chunk = nullptr;
  return index;
}

int CNiffReader::SeekSystem(int slot, int where) {
  Cursor* c = Slot(slot);
  if (!c) return -2;
  // An unpositioned page is set to the first one. That step remains even if the system seek after
  // it fails.
  if (c->page < 0 && SeekPage(slot, 0) < 0) return -1;
  bool moved = false;
  const int index = SeekIndex(c->system, GetSystemCount(c->page), where, &moved);
  if (!moved) return index;
  c->system = index;
  c->staff = -1;
  c->chunk = nullptr;
  return index;
}

int CNiffReader::SeekStaff(int slot, int where) {
  Cursor* c = Slot(slot);
  if (!c) return -2;
  // SeekSystem in turn positions the page, so a fresh cursor can go straight to a staff.
  if (c->system < 0 && SeekSystem(slot, 0) < 0) return -1;
  bool moved = false;
  const int index = SeekIndex(c->staff, GetStaffCount(c->page, c->system), where, &moved);
  if (!moved) return index;
  c->staff = index;
  c->chunk = nullptr;
  return index;
}

const CNiffReader::Page* CNiffReader::CursorPage(const Cursor& c) const {
  return c.page >= 0 && c.page < GetPageCount() ? &pages_[static_cast<size_t>(c.page)] : nullptr;
}

const CNiffReader::System* CNiffReader::CursorSystem(const Cursor& c) const {
  const Page* p = CursorPage(c);
  if (!p || c.system < 0 || c.system >= p->systemCount) return nullptr;
  // The cursor counts within its page and the table over the whole file: system 1 of a page with
  // firstSystem 2 is entry 3.
  return &systems_[static_cast<size_t>(p->firstSystem + c.system)];
}

const CNiffReader::Staff* CNiffReader::CursorStaff(const Cursor& c) const {
  const System* s = CursorSystem(c);
  if (!s || c.staff < 0 || c.staff >= s->staffCount) return nullptr;
  return &staves_[static_cast<size_t>(s->firstStaff + c.staff)];
}

const uint8_t* CNiffReader::NextStaffChunk(int slot, int where) {
  Cursor* c = Slot(slot);
  if (!c) return nullptr;
  if (where == kUnpositioned) {
    c->chunk = nullptr;
    return nullptr;
  }
  // Starts at the first staff when none is chosen; it does not move on to another staff when the
  // chunks run out.
  if (c->staff < 0) {
    if (c->system < 0 && SeekSystem(slot, 0) < 0) return nullptr;
    if (SeekStaff(slot, 0) < 0) return nullptr;
  }
  const Staff* staff = CursorStaff(*c);
  if (!staff) return nullptr;
  if (where == kNext) {
    // The first step from no chunk returns the staff header. At the end the position becomes null,
    // so one more call starts over at the header; callers must stop at the first null.
    c->chunk = NextListChild(staff->list, c->chunk);
  } else if (where == 0) {
    // Goes to the chunk after the header, or to null if the staff holds nothing else.
    c->chunk = NextListChild(staff->list, NextListChild(staff->list, nullptr));
  } else {
    return nullptr;
  }
  return c->chunk;
}

int CNiffReader::GetPageIndex(int slot) const {
  const Cursor* c = Slot(slot);
  // -2 marks a slot that is not open, unlike -1 for an open but unpositioned cursor.
  return c ? c->page : -2;
}

int CNiffReader::GetSystemIndex(int slot) const {
  const Cursor* c = Slot(slot);
  return c ? c->system : -2;
}

int CNiffReader::GetStaffIndex(int slot) const {
  const Cursor* c = Slot(slot);
  return c ? c->staff : -2;
}

const uint8_t* CNiffReader::GetCurrentChunk(int slot) const {
  const Cursor* c = Slot(slot);
  return c ? c->chunk : nullptr;
}

const uint8_t* CNiffReader::GetSystemList(int slot) const {
  const Cursor* c = Slot(slot);
  const System* s = c ? CursorSystem(*c) : nullptr;
  return s ? s->list : nullptr;
}

const uint8_t* CNiffReader::GetSystemHeader(int slot) const {
  const uint8_t* list = GetSystemList(slot);
  // Hands out the first child of the system whatever its id is.
  return list ? NextListChild(list, nullptr) : nullptr;
}

bool CNiffReader::GetPageSize(int slot, int32_t* width, int32_t* height) const {
  const Cursor* c = Slot(slot);
  const Page* p = c ? CursorPage(*c) : nullptr;
  *width = p ? p->width : 0;
  *height = p ? p->height : 0;
  return p != nullptr;
}

NiffRect CNiffReader::GetSystemRect(int slot) const {
  const Cursor* c = Slot(slot);
  const System* s = c ? CursorSystem(*c) : nullptr;
  // An unpositioned cursor gives a zero rectangle, which cannot be told from a stored one.
  return s ? s->rect : NiffRect{};
}

NiffRect CNiffReader::GetStaffRect(int slot) const {
  const Cursor* c = Slot(slot);
  const Staff* s = c ? CursorStaff(*c) : nullptr;
  return s ? s->rect : NiffRect{};
}

int CNiffReader::GetStaffPartId(int slot) const {
  const Cursor* c = Slot(slot);
  const Staff* s = c ? CursorStaff(*c) : nullptr;
  // -1 stands both for no current staff and for a staff without the tag.
  return s ? s->partId : -1;
}

int CNiffReader::GetStaffId(int slot) const {
  const Cursor* c = Slot(slot);
  const Staff* s = c ? CursorStaff(*c) : nullptr;
  return s ? s->staffId : -1;
}

const uint8_t* CNiffReader::FindCurrentTag(int slot, int id) const { return FindTag(GetCurrentChunk(slot), id); }

int CNiffReader::GetCurrentPlacement(int slot, int* x, int* y) const {
  const uint8_t* tag = FindCurrentTag(slot, niff_tag_id::kPlacement);
  *x = *y = 0;
  // A tag of 2 or 3 bytes fills x before y fails, so both are cleared again and the caller never
  // gets half a position.
  if (!TagValue16(tag, 0, x) || !TagValue16(tag, 2, y)) {
    *x = *y = 0;
    return 0;
  }
  return 1;
}
