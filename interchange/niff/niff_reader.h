// The reading side of a NIFF import: the whole file kept as one read-only image, the chunks of its
// setup section, tables that number every page, system and staff of its data section with their
// rectangles in the file's own units, cursors over them and access to chunk tags. Nothing here
// changes a score; the importer walks the file through it.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "interchange/niff/niff_ids.h"

// Result codes of the reader's steps and of the import.
namespace niff_result {
constexpr int kSizeMismatch = -1, kNotNiff = -2, kNoMemory = -3, kBadSetup = -4, kBadData = -5, kBadVersion = -6,
              kNoGraphics = -7;
}  // namespace niff_result

// Tag ids the reader and the importer look at.
namespace niff_tag_id {
constexpr int kPlacement = 1, kEndingNumber = 2, kHeight = 17, kId = 18, kLogicalPlacement = 22, kStaffLines = 29,
              kPartId = 32, kWidth = 48;
}  // namespace niff_tag_id

// The text fields of the file information, filled on request.
struct NiffFileInfo {
  QString version, programType, units, midiClocks;
  int infoCount = 0;
  std::array<QString, 8> labels, texts;
  QString pages, systems, staves;
};

// A rectangle in file units, right and bottom exclusive of nothing: as computed.
struct NiffRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The position in the chunk order of the import: 1 "pghd" to 40 "user", 41 to 48 the INFO ids; 0
// for any other id.
int NiffChunkKind(NiffChunkId id);

class CNiffReader {
 public:
  static constexpr int kCursorSlots = 8;
  // Seek arguments besides an index.
  static constexpr int kLast = -1, kNext = -2, kPrevious = -3, kUnpositioned = -4;

  CNiffReader() = default;
  CNiffReader(const CNiffReader&) = delete;
  CNiffReader& operator=(const CNiffReader&) = delete;

  // Loads and checks the file, reporting a failure once with its message; 1 or 0.
  int Load(const QString& path);
  // The steps of the load, each 0 or a negative result code (CheckVersion: 1 or 0, its own message).
  int CheckHeader(const QString& path, uint64_t* needed) const;
  int ReadImage(const QString& path, uint64_t needed);
  int ReadSetupSection();
  int CheckVersion(const QString& path);
  int ReadUnits();
  int ScanDataSection();
  int ComputeStaffGeometry();
  void RepairPageSizes();
  // 1 for a code of 0 or more; for a negative code shows its message and returns 0.
  int ReportError(int code, const QString& path) const;
  // The application mode word whose import bit is cleared while a message is up; none by default.
  void SetModeBits(uint32_t* bits) { modeBits_ = bits; }
  void FillFileInfo(NiffFileInfo& info) const;
  // 1 when a score can hold the file: 1-64 pages, 1-36 systems a page, 1-36 staves a system, five
  // lines a staff; else 0 (the caller shows the message).
  int WithinScoreLimits() const;

  // Walking; each returns null at the end or on a bad argument.
  const uint8_t* NextListChild(const uint8_t* list, const uint8_t* child) const;
  const uint8_t* NextChunk(const uint8_t* chunk) const;
  const uint8_t* NextTag(const uint8_t* chunk, const uint8_t* tag) const;
  const uint8_t* FindTag(const uint8_t* chunk, int id) const;
  // Index of the id in the file's chunk length table with its fixed length; -1 when absent.
  int FindFixedLength(NiffChunkId id, uint32_t* length = nullptr) const;
  // The fixed part of a chunk when it holds at least `needed` bytes, else null.
  const uint8_t* FixedPart(const uint8_t* chunk, uint32_t needed) const;
  // The zero-terminated string at an offset of the string table, cut at the table's end.
  std::string GetString(int64_t offset) const;

  static NiffChunkId ChunkId(const uint8_t* chunk);
  static uint32_t ChunkLength(const uint8_t* chunk);
  static NiffChunkId ListType(const uint8_t* list);  // 0 for a chunk that is no list
  static int TagId(const uint8_t* tag) { return tag[0]; }
  static int TagSize(const uint8_t* tag) { return tag[1]; }
  static const uint8_t* TagData(const uint8_t* tag) { return tag + 2; }
  // A signed 16-bit value at an offset of a tag's data; false when the tag is too short.
  static bool TagValue16(const uint8_t* tag, int offset, int* value);

  // Setup.
  const uint8_t* Info() const { return nnfo_; }
  const uint8_t* InfoList() const { return infoList_; }
  const std::vector<const uint8_t*>& Parts() const { return parts_; }
  const std::vector<const uint8_t*>& Fonts() const { return fonts_; }
  bool WidePartLayout() const { return widePartLayout_; }
  bool CreatorExtendsStaves() const { return creatorFlag_; }
  int VersionIndex() const { return version_; }
  int StandardUnits() const { return standardUnits_; }
  int AbsoluteUnits() const { return absoluteUnits_; }
  bool StavesEstimated() const { return estimated_; }
  uint64_t ImageSize() const { return image_.size(); }

  // Counts; -1 for an index out of range.
  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  int GetSystemCount(int page) const;
  int GetStaffCount(int page, int system) const;
  int GetStaffLines(int page, int system, int staff) const;
  int TotalSystems() const { return static_cast<int>(systems_.size()); }
  int TotalStaves() const { return static_cast<int>(staves_.size()); }

  // Cursors: slots 0-7; -2 for a slot that is not open.
  int OpenCursor();
  int CloseCursor(int slot);
  int CloneCursor(int slot);
  int SeekPage(int slot, int where);
  int SeekSystem(int slot, int where);
  int SeekStaff(int slot, int where);
  const uint8_t* NextStaffChunk(int slot, int where);
  int GetPageIndex(int slot) const;
  int GetSystemIndex(int slot) const;
  int GetStaffIndex(int slot) const;
  const uint8_t* GetCurrentChunk(int slot) const;
  const uint8_t* GetSystemHeader(int slot) const;
  const uint8_t* GetSystemList(int slot) const;
  bool GetPageSize(int slot, int32_t* width, int32_t* height) const;
  NiffRect GetSystemRect(int slot) const;
  NiffRect GetStaffRect(int slot) const;
  int GetStaffPartId(int slot) const;
  int GetStaffId(int slot) const;
  const uint8_t* FindCurrentTag(int slot, int id) const;
  int GetCurrentPlacement(int slot, int* x, int* y) const;

 private:
  struct Page {
    int32_t width = 0, height = 0;
    int firstSystem = 0, systemCount = 0;
    const uint8_t* list = nullptr;
  };
  struct System {
    NiffRect rect;
    int page = 0, firstStaff = 0, staffCount = 0;
    const uint8_t* list = nullptr;
  };
  struct Staff {
    NiffRect rect;
    int system = 0, lines = 5, partId = -1, staffId = -1;
    const uint8_t* list = nullptr;
  };
  struct Cursor {
    bool inUse = false;
    int page = -1, system = -1, staff = -1;  // indexes within their parent; -1 unpositioned
    const uint8_t* chunk = nullptr;
  };

  const uint8_t* Begin() const { return image_.data(); }
  const uint8_t* End() const { return image_.data() + image_.size(); }
  // The chunk at `at` when its header and data lie before `end`, else null.
  const uint8_t* ChunkAt(const uint8_t* at, const uint8_t* end) const;
  const uint8_t* ChunkDataEnd(const uint8_t* chunk) const { return chunk + 8 + ChunkLength(chunk); }
  const Cursor* Slot(int slot) const;
  Cursor* Slot(int slot);
  const Page* CursorPage(const Cursor& c) const;
  const System* CursorSystem(const Cursor& c) const;
  const Staff* CursorStaff(const Cursor& c) const;
  int EstimatePage(Page& page);
  int CheckFixedParts(const std::vector<const uint8_t*>& chunks, NiffChunkId id) const;

  std::vector<uint8_t> image_;  // filled by ReadImage, then only read
  const uint8_t* setup_ = nullptr;
  const uint8_t* data_ = nullptr;
  const uint8_t* nnfo_ = nullptr;
  const uint8_t* clt_ = nullptr;  // data of the chunk length table
  uint32_t cltPairs_ = 0;
  const uint8_t* stbl_ = nullptr;  // data of the string table
  uint32_t stblLength_ = 0;
  const uint8_t* infoList_ = nullptr;
  std::vector<const uint8_t*> parts_, fonts_;
  bool widePartLayout_ = false;
  bool creatorFlag_ = false;
  bool estimated_ = false;
  int version_ = 0;
  int standardUnits_ = 0, absoluteUnits_ = 0;
  std::vector<Page> pages_;
  std::vector<System> systems_;
  std::vector<Staff> staves_;
  std::array<Cursor, kCursorSlots> cursors_{};
  int openCursors_ = 0;
  uint32_t* modeBits_ = nullptr;
};
