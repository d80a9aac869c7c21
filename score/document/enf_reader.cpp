// Reading ENF files into the score tree of a store, level by level through cursor row 3.
#include <QFileInfo>
#include <QString>
#include <cstring>
#include <utility>

#include "score/engine/current_store.h"
#include "shell/message_box.h"
#include "shell/progress_dialog.h"
#include "platform/resources.h"
#include "score/document/buffered_file.h"
#include "score/document/emf_score.h"
#include "score/document/enf_engine_link.h"
#include "score/document/enf_format.h"
#include "score/document/enf_messages.h"
#include "score/document/enf_record_layouts.h"
#include "score/document/styled_text.h"
#include "score/model/text_area.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_entry_points.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/staff_definitions.h"
#include "score/model/staff_stream.h"
#include "score/model/voice_channels.h"

namespace {

// A count, size or length outside what the score model can hold.
struct Corrupted {};

// For failures whose text names the file. A count or size out of range is reported through
// ShowEnfMessage instead.
void ShowReadFailure(EnfReadFailure failure, const QString& path, const QString& reason = QString()) {
  ShowMessageBoxCaption(enf::kCaption, EnfReadFailureText(failure, path, reason), 0, MB_ICONSTOP, nullptr);
}

}  // namespace

// Builds the score tree while walking the file once from front to back. Each level from part to
// staff allocates its block, stores the handle in its parent, raises the parent's count, enters
// the block through the cursor and then reads its fields and children. The reads follow the file's
// field order, so a value that is not kept must still be read. A 0 from a level stops all levels
// above it.
class EnfReader {
 public:
  EnfReader(CEMFScore& score, CBufferedFile& file) : s_(score), f_(file) {}

  // Returns 1 when the whole score was read. The score's header is replaced early on, so a 0 does
  // not mean that the score is as it was before the call.
  int ReadScore();

 private:
  int ReadPart(int i);
  int ReadPage(int j);
  int ReadSystem(int k);
  int ReadStaff(int s);
  int ReadStaffRecord(int offset);
  void ReadPageFormat(uint8_t* format);
  void ReadStaffTable(uint8_t* table);
  void ReadShortRect(uint8_t* at);
  void ReadPartStaves(uint8_t* part);
  void ReadTextStyles();
  void ReadDrumPattern();
  void ReadCounted(uint8_t* field, int capacity);
  void ConvertLegacyLyricStyles(uint8_t* stream);
  void ShiftLegacyTextStyles(uint8_t* stream);
  uint8_t* Block(int level) const;

  // The exception passes through all levels and is turned into a message in ReadEnf.
  static void Check(bool ok) {
    if (!ok) throw Corrupted{};
  }
  int Version() const { return s_.m_nFileVersion; }
  ScoreHeader* H() const { return s_.Header(); }

  CEMFScore& s_;
  CBufferedFile& f_;
  // Highest link id met so far, kept up to date by ReadRecordBody. ReadScore continues the record
  // ids above it.
  uint16_t maxLinkId_ = 0;
};

// Gives the block that the file cursor row is in at this moment. Ask again after a call that can
// move the block, such as StreamGrow, instead of keeping the pointer.
uint8_t* EnfReader::Block(int level) const {
  const BlockCursor& c = H()->rows[enf::kFileRow];
  switch (level) {
    case kDepthPart: return c.partBlock;
    case kDepthPage: return c.pageBlock;
    case kDepthSystem: return c.systemBlock;
    default: return c.staffBlock;
  }
}

void EnfReader::ReadCounted(uint8_t* field, int capacity) { enf::ReadCountedString(f_, field, capacity); }

// The set marker is not stored: a format read is set, unless it has no page size. Such a format
// was written from a block without a format of its own; left unset, the block takes the format
// that applies above it, as it did before it was saved.
void EnfReader::ReadPageFormat(uint8_t* format) {
  // Starts at byte 2 because the first word is not in the file; reading it would shift all later
  // fields.
  for (size_t at = 2; at < page_format::kSize; at += 2) Put16(format, at, f_.ReadWordBE());
  const bool sized = GetU16(format, page_format::kWidth) != 0 && GetU16(format, page_format::kHeight) != 0;
  Put16(format, page_format::kSetMarker, sized ? 1 : 0);
}

void EnfReader::ReadShortRect(uint8_t* at) {
  for (size_t i = 0; i < 4; ++i) Put16(at, 2 * i, f_.ReadWordBE());
}

// A null table means that the file holds one here that has no place in the score: it is read into
// a local buffer, so that the file position still moves past it.
void EnfReader::ReadStaffTable(uint8_t* table) {
  using namespace staff_table;
  uint8_t dropped[kSize];
  uint8_t* t = table ? table : dropped;
  std::memset(t, 0, kSize);
  Put16(t, kSet, 1);
  Put16(t, kLeftIndent, f_.ReadWordBE());
  Put16(t, kRightIndent, f_.ReadWordBE());
  const int count = f_.ReadWordBE();
  // The table has room for kMaxEntries entries, so the count is checked before the first one is
  // written.
  Check(count <= static_cast<int>(kMaxEntries));
  Put16(t, kCount, count);
  for (int i = 0; i < count; ++i) {
    uint8_t* e = Entry(t, i);
    for (int b = 1; b <= 7; ++b) e[b] = f_.ReadByte();
    // Before version 273 an entry has four more bytes, which are passed over.
    if (Version() < 273)
      for (int b = 0; b < 4; ++b) f_.ReadByte();
    Put16(e, kDistance, f_.ReadWordBE());
    // The top bit of the word is the flag and the rest is the number: 0x8003 gives groups 3 and
    // flag 1.
    const uint16_t groups = f_.ReadWordBE();
    Put16(e, kGroups, groups & 0x7FFF);
    e[kFlag] = (groups & 0x8000) ? 1 : 0;
  }
}

void EnfReader::ReadTextStyles() {
  CTextStyleList& styles = s_.TextStyles();
  // Starting from a fresh list also covers files before version 267, which store no styles.
  styles = CTextStyleList();
  if (Version() < 267) return;
  const int count = f_.ReadWordBE();
  const bool renamed = Version() < 298;
  styles.SetSize(renamed ? count + 3 : count);
  for (int n = 0; n < count; ++n) {
    // Leaves a gap of three for the built-ins inserted below. With 5 stored styles the list gets 8
    // entries: 0 and 1 stay, and 2, 3 and 4 move to 5, 6 and 7. ShiftLegacyTextStyles moves the
    // references in the staves by the same step.
    const int entry = renamed && n >= 2 ? n + 3 : n;
    TextStyleRecord record{};
    for (uint8_t& b : record) b = f_.ReadByte();
    if (entry < styles.GetSize()) styles[entry] = record;
  }
  if (renamed) {
    // The built-ins the file lacks, in the file order: composer 2, title 3, instrument name 4.
    for (const auto& [entry, builtIn] : {std::pair{2, 3}, std::pair{3, 2}, std::pair{4, 4}})
      if (entry < styles.GetSize()) styles[entry] = CTextStyleList::BuiltIn(builtIn);
    // The first two styles get the names from the program's resources in place of those stored in
    // the older file.
    if (styles.GetSize() > 0) styles.SetName(0, LoadResString8(enf::kStyleNameDefault).c_str());
    if (styles.GetSize() > 1) styles.SetName(1, LoadResString8(enf::kStyleNameLyric).c_str());
  }
}

void EnfReader::ReadDrumPattern() {
  CDrumPattern& pattern = s_.m_drumPattern;
  pattern.Clear();
  auto readName = [&](int length) {
    std::string name;
    for (int i = 0; i < length; ++i) name.push_back(static_cast<char>(f_.ReadByte()));
    return name;
  };
  // From version 296 the pattern is a list of named ranges; before that it is a single name, and
  // an empty name leaves the pattern empty.
  if (Version() >= 296) {
    const int count = f_.ReadWordBE();
    for (int i = 0; i < count; ++i) {
      const int32_t first = static_cast<int32_t>(f_.ReadDWordBE());
      const int32_t last = static_cast<int32_t>(f_.ReadDWordBE());
      // The name is read before the range is judged, so that a rejected range still leaves the
      // file at the next entry.
      const std::string name = readName(f_.ReadWordBE());
      // A range that starts before the score or ends before it starts would break the pattern.
      if (first >= 0 && last >= first) pattern.InsertStyleRange(name, first, last);
    }
  } else {
    const std::string name = readName(f_.ReadWordBE());
    if (!name.empty()) pattern.AppendStyle(name);
  }
}

int EnfReader::ReadScore() {
  // Read raw, without the byte swap of the other numbers, so that the four characters can be
  // compared in file order.
  const uint32_t magic = f_.ReadRaw32();
  if (std::memcmp(&magic, enf::kMagic, 4) != 0 && std::memcmp(&magic, enf::kMagicAlt, 4) != 0) {
    ShowReadFailure(EnfReadFailure::kNotScore, f_.GetFilePath());
    return 0;
  }
  // Must be set before anything else is read: Version() takes it from the score, and the layout of
  // nearly all that follows depends on it.
  s_.m_nFileVersion = f_.ReadWordBE();
  if (!s_.CheckFileVersion()) return 0;
  const int v = Version();

  SetCurrentScoreStore(s_.GetStore());
  ScoreHeader* header = ScoreStoreInit(s_.GetStore());
  if (!header) return 0;
  // H() gets the header from the score, so this has to come before the first ReadPart.
  s_.SetScoreHeader(header);
  s_.SetRecordIdMark(1);

  ReadTextStyles();

  const int kinds = f_.ReadWordBE();
  Check(kinds <= enf::kMaxStaffKinds);
  // The count is the first word and six-byte entries follow, so entry 1 starts at byte 8. The file
  // holds the first two words of an entry.
  Put16(header->staffKinds, 0, kinds);
  for (int i = 0; i < kinds; ++i) {
    Put16(header->staffKinds, 2 + 6u * i, f_.ReadWordBE());
    Put16(header->staffKinds, 4 + 6u * i, f_.ReadWordBE());
  }

  uint8_t* instruments = header->instruments;
  const int instrumentCount = f_.ReadWordBE();
  Check(instrumentCount <= enf::kMaxInstruments);
  Put16(instruments, instrument_table::kCount, instrumentCount);
  Put16(instruments, instrument_table::kValueA, f_.ReadWordBE());
  for (int i = 0; i < instrumentCount; ++i) {
    using namespace instrument_table;
    uint8_t* e = Entry(instruments, i);
    // The top bit is a flag beside the number: 0x8005 gives number 5 and flag 1.
    const uint16_t number = f_.ReadWordBE();
    Put16(e, kNumber, number & 0x7FFF);
    e[kFlag] = (number & 0x8000) ? 1 : 0;
    ReadCounted(e + kName, static_cast<int>(kNameSize));
    ReadCounted(e + kShortName, static_cast<int>(kShortNameSize));
    Put16(e, kProgram, f_.ReadWordBE());
    if (v < 276) f_.ReadWordBE(), f_.ReadWordBE();
    Put16(e, kTranspose, f_.ReadWordBE());
    PutLE32(e, kColour, f_.ReadDWordBE());
  }

  if (v >= 292) ReadDrumPattern();
  ReadPageFormat(header->pageFormat);
  if (v < 276) ReadStaffTable(nullptr);

  const int parts = f_.ReadWordBE();
  if (parts < 1) {
    ShowEnfMessage(enf::kMsgCorrupted, MB_ICONSTOP);
    return 0;
  }
  Check(parts <= enf::kMaxParts);

  ReadCounted(reinterpret_cast<uint8_t*>(header->title), sizeof header->title);
  ReadCounted(reinterpret_cast<uint8_t*>(header->composer), sizeof header->composer);
  // Values that an older file lacks get fixed defaults: first measure 0 before version 286, and a
  // tempo beat of 4 before 265.
  header->firstMeasure = v >= 286 ? static_cast<int16_t>(f_.ReadWordBE()) : 0;
  header->tempo = static_cast<int16_t>(f_.ReadWordBE());
  header->tempoBeat = v >= 265 ? static_cast<int16_t>(f_.ReadWordBE()) : 4;
  if (v >= 271) {
    const int bytes = f_.ReadWordBE();
    HMEM handle = 0;
    uint8_t* data = nullptr;
    // The header receives the handle, pointer and length only once the block was read completely,
    // so a failed read leaves no half-set tempo data.
    if (!f_.ReadGlobalBlock(&handle, &data, bytes, 0)) {
      ShowEnfMessage(enf::kMsgCorrupted, MB_ICONSTOP);
      return 0;
    }
    header->tempoDataLength = static_cast<uint16_t>(bytes);
    header->tempoDataHandle = handle;
    header->tempoData = data;
  }
  if (v >= 276) {
    header->searchOutput = f_.ReadByte();
    header->searchChannel = f_.ReadByte();
    header->searchDirection = static_cast<int16_t>(f_.ReadWordBE());
    header->soloOutput = f_.ReadByte();
    header->soloChannel = f_.ReadByte();
    for (uint8_t& b : header->channelUsage) b = f_.ReadByte();
  }
  if (v >= 287) {
    for (char& c : header->channelModes) c = static_cast<char>(f_.ReadByte());
    header->channelModeFlag = f_.ReadByte();
  }

  for (int i = 0; i < parts; ++i)
    if (!ReadPart(i)) return 0;

  // A file of version 275 takes both steps, in this order: the voices are reset, then channels are
  // assigned, since files before 276 hold no voice records.
  if (v < 287) ScoreResetVoices(header);
  if (v < 276) ScoreAssignVoiceChannels(header);
  RebuildEngineTempoBuffer(header);
  // New ids must not meet those in the file. With 40 as the highest link id the mark becomes 41
  // and the counter 40; with none the mark is 2 and the counter 1.
  s_.SetRecordIdMark(static_cast<uint16_t>((maxLinkId_ > 1 ? maxLinkId_ : 1) + 1));
  SetRecordIdCounter(static_cast<uint16_t>(s_.GetRecordIdMark() - 1));
  return 1;
}

void EnfReader::ReadPartStaves(uint8_t* part) {
  uint8_t* table = part + part_block::kStaffTable;
  ReadStaffTable(table);
  const int staves = staff_table::Count(table);
  for (int k = 0; k < staves; ++k) {
    uint8_t* def = PartStaffDefinition(part, k);
    // Before version 276 a staff names no instrument and gets 0xFFFF.
    Put16(def, staff_definition::kInstrument, Version() >= 276 ? f_.ReadWordBE() : 0xFFFF);
    ReadCounted(def + staff_definition::kName, static_cast<int>(staff_definition::kNameSize));
    ReadCounted(def + staff_definition::kShortName, static_cast<int>(staff_definition::kShortNameSize));
  }
  if (Version() >= 276) {
    // An older file fills the records of the first 32 staves; the remaining ones stay as
    // ScorePartAlloc made them.
    const int stored = Version() >= 288 ? enf::kVoiceStavesNew : enf::kVoiceStavesOld;
    const int bytes = stored * 4 * kVoiceRecordSize;
    for (int i = 0; i < bytes; ++i) part[part_block::kVoiceRecords + static_cast<size_t>(i)] = f_.ReadByte();
  }
}

int EnfReader::ReadPart(int i) {
  ScoreHeader* h = H();
  const HMEM handle = ScorePartAlloc();
  if (!handle) return 0;
  h->parts[i] = handle;
  // The count grows with each part instead of being set ahead, so a read that stops midway never
  // counts a part without a block. Pages, systems and staves do the same.
  h->partCount = static_cast<int16_t>(i + 1);
  if (CursorEnterPart(h, enf::kFileRow, i) <= 0) return 0;
  uint8_t* part = Block(kDepthPart);
  for (int b = 0; b < 4; ++b) part[b] = f_.ReadByte();
  ReadPageFormat(part + part_block::kPageFormat);
  if (Version() < 276) ReadStaffTable(nullptr);
  ReadPartStaves(part);
  if (Version() >= 282) {
    Put16(part, part_block::kHeadingY, f_.ReadWordBE());
    part[part_block::kHeadingOptions] = f_.ReadByte();
  }
  // The part flag byte follows the part value and byte.
  constexpr size_t kPartFlags = part_block::kVoiceLimit;
  if (Version() >= 283) part[kPartFlags] = static_cast<uint8_t>((part[kPartFlags] & 0x80) | (f_.ReadByte() & 0x7F));
  ReadCounted(part + part_block::kName, static_cast<int>(part_block::kNameSize));
  ReadCounted(part + part_block::kShortName, static_cast<int>(part_block::kShortNameSize));
  // Bit 0x80 is carried over, and the low seven bits end as 4 whatever the file's version.
  part[kPartFlags] = static_cast<uint8_t>((part[kPartFlags] & 0x80) | 0x04);
  const int pages = f_.ReadWordBE();
  // The part has a fixed number of page handle slots, so the count is checked before ReadPage
  // writes into them.
  Check(pages <= static_cast<int>(part_block::kMaxPages));
  for (int j = 0; j < pages; ++j)
    if (!ReadPage(j)) return 0;
  return 1;
}

int EnfReader::ReadPage(int j) {
  ScoreHeader* h = H();
  const HMEM handle = PageAlloc();
  if (!handle) return 0;
  uint8_t* part = Block(kDepthPart);
  PutHandle(part, part_block::kPages + 4u * j, handle);
  Put16(part, part_block::kPageCount, j + 1);
  if (CursorEnterPage(h, enf::kFileRow, j) <= 0) return 0;
  uint8_t* page = Block(kDepthPage);
  page[0] = f_.ReadByte();
  page[1] = f_.ReadByte();
  ReadPageFormat(page + page_block::kPageFormat);
  ReadCounted(page + page_block::kText, static_cast<int>(page_block::kTextSize));
  Put16(page, page_block::kNumber, f_.ReadWordBE());
  const int systems = f_.ReadWordBE();
  Check(systems <= static_cast<int>(page_block::kMaxSystems));
  for (int k = 0; k < systems; ++k)
    if (!ReadSystem(k)) return 0;
  return 1;
}

int EnfReader::ReadSystem(int k) {
  ScoreHeader* h = H();
  const HMEM handle = SystemAlloc();
  if (!handle) return 0;
  uint8_t* page = Block(kDepthPage);
  PutHandle(page, page_block::kSystems + 4u * k, handle);
  Put16(page, page_block::kSystemCount, k + 1);
  if (CursorEnterSystem(h, enf::kFileRow, k) <= 0) return 0;
  uint8_t* system = Block(kDepthSystem);
  system[0] = f_.ReadByte();
  system[1] = f_.ReadByte();
  ReadStaffTable(system + system_block::kStaffTable);
  ReadShortRect(system + system_block::kRect);
  const int staves = f_.ReadWordBE();
  Check(staves <= static_cast<int>(system_block::kMaxStaves));
  for (int s = 0; s < staves; ++s)
    if (!ReadStaff(s)) return 0;
  // Runs once all staves of the system are in place.
  SystemUpdateStaffGaps(h, enf::kFileRow);
  return 1;
}

// Reads the staff's head, gives the block the size the file asks for, then reads the records and
// last the text area at the block's end. The order matters: the text is placed by the final block
// size, and the lyric and text style conversions need both records and text.
int EnfReader::ReadStaff(int s) {
  ScoreHeader* h = H();
  const int v = Version();
  const HMEM handle = StaffStreamAlloc();
  if (!handle) return 0;
  uint8_t* system = Block(kDepthSystem);
  PutHandle(system, system_block::kStaves + 4u * s, handle);
  Put16(system, system_block::kStaffCount, s + 1);
  if (CursorEnterStaff(h, enf::kFileRow, s) <= 0) return 0;

  // The head is collected on the stack because the block may still be reallocated once its size is
  // known.
  uint8_t head[stream::kRecords] = {};
  head[0] = f_.ReadByte();
  head[1] = f_.ReadByte();
  ReadShortRect(head + stream::kRect);
  if (v >= 279) Put16(head, stream::kKeptValue, f_.ReadWordBE());
  Put16(head, stream::kStaffNumber, f_.ReadWordBE());
  Put16(head, stream::kFirstStaffNumber, f_.ReadWordBE());
  const int size = f_.ReadWordBE();
  int free = f_.ReadWordBE();
  const int recordsEnd = f_.ReadWordBE();
  const int used = f_.ReadWordBE();
  // These two versions carry a counted run of bytes here that is passed over.
  if (v == 271 || v == 272) {
    const int dropped = f_.ReadWordBE();
    for (int i = 0; i < dropped; ++i) f_.ReadByte();
  }
  int text = 4;
  if (v >= 266)
    text = f_.ReadWordBE();
  else
    free -= 4;
  // The sizes come from the file, so each is limited alone and then their sum against the block.
  // Without this, records or text could be written past the block's end.
  Check(size >= stream::kInitialSize && size <= stream::kMaxBlockSize);
  Check(recordsEnd >= 0 && recordsEnd <= stream::kMaxRecordsEnd && text >= 4 && free >= 0);
  Check(static_cast<int>(stream::kRecords) + recordsEnd + text + free <= size);

  if (size > stream::kInitialSize) {
    // The cursor leaves the staff before its block is reallocated and enters it again afterwards,
    // which renews the block pointer.
    CursorLeaveStaff(h, enf::kFileRow);
    if (!MemReAlloc(handle, static_cast<size_t>(size), MEM_MOVEABLE | MEM_ZEROINIT)) {
      ReportScoreAllocationFailure();
      return 0;
    }
    if (CursorEnterStaff(h, enf::kFileRow, s) <= 0) return 0;
  }
  uint8_t* st = Block(kDepthStaff);
  std::memcpy(st, head, sizeof head);
  // These fields are written after the copy, because the copied head holds zeros in their places.
  Put16(st, stream::kBlockSize, size);
  Put16(st, stream::kFree, free);
  Put16(st, stream::kRecordsEnd, recordsEnd);
  Put16(st, stream::kSendOffset, used);
  Put16(st, stream::kTextLength, text);

  int offset = 0;
  // The end is read again on each turn, since a record that changes length or is dropped moves it.
  while (offset < GetU16(Block(kDepthStaff), stream::kRecordsEnd)) {
    // Keeps room ahead of each record, as one may come out longer than it was stored.
    if (GetU16(Block(kDepthStaff), stream::kFree) < enf::kMinFreeForRecord) {
      StreamGrow(h, enf::kFileRow);
      if (GetU16(Block(kDepthStaff), stream::kFree) < enf::kMinFreeForRecord) {
        // Further records cannot be placed; the rest of the file would be read out of step.
        ShowEnfMessage(enf::kMsgOldVersionProblems, MB_ICONEXCLAMATION);
        return 0;
      }
    }
    const int r = ReadStaffRecord(offset);
    if (r == 0) return 0;
    if (r > 0) {
      offset += r;
      continue;
    }
    // r is negative for a dropped record. For -20 the free space grows by 20 and the end of
    // records and the send offset go back by 20. The offset stays, so the next record takes the
    // same place.
    st = Block(kDepthStaff);
    Put16(st, stream::kFree, GetU16(st, stream::kFree) - r);
    Put16(st, stream::kRecordsEnd, GetU16(st, stream::kRecordsEnd) + r);
    Put16(st, stream::kSendOffset, Get16(st, stream::kSendOffset) + r);
  }

  st = Block(kDepthStaff);
  // StreamGrow may have enlarged the block and converted records may have moved their end, so the
  // fit is checked again with the current values before the text is read into the last bytes.
  const int block = GetU16(st, stream::kBlockSize);
  Check(static_cast<int>(stream::kRecords) + GetU16(st, stream::kRecordsEnd) + text <= block);
  if (v >= 266)
    for (int i = block - text; i < block; ++i) st[i] = f_.ReadByte();

  if (v < 295) {
    ConvertLegacyLyricStyles(st);
    ScoreUpdateLyricConnections(h, enf::kFileRow);
  }
  if (v < 298) ShiftLegacyTextStyles(Block(kDepthStaff));

  const int length = f_.GetBufferLength();
  // Progress in thousandths of the file, multiplied in 64 bits: half of the file read gives 500. A
  // zero from SetProgressPos stops the reading.
  const int position = length > 0 ? static_cast<int>(1000LL * f_.GetBufferPosition() / length) : 0;
  return SetProgressPos(position) != 0 ? 1 : 0;
}

// Reads one record in place at the given offset. Returns its final length if kept, the negated
// length if dropped, and 0 if the user refuses, which ends the whole read. Adjusts the stream's
// sizes itself for a kept record; for a dropped one ReadStaff does it.
int EnfReader::ReadStaffRecord(int offset) {
  uint8_t* st = Block(kDepthStaff);
  uint8_t* rec = st + stream::kRecords + offset;
  const int v = Version();
  const uint32_t tag = f_.ReadRaw32();
  std::memcpy(rec, &tag, 4);
  int length;
  if (v >= 285) {
    length = f_.ReadByte();
    rec[record::kFlags] = f_.ReadByte();
    Put16(rec, record::kXOffset, f_.ReadWordBE());
  } else {
    // Before version 285 the length has seven bits, so a stored 0x94 means 20; there are no flags,
    // and the x offset is a single byte.
    length = f_.ReadByte() & 0x7F;
    rec[record::kFlags] = 0;
    Put16(rec, record::kXOffset, f_.ReadByte());
  }
  rec[record::kLength] = static_cast<uint8_t>(length);
  const int head = enf::RecordHeadSize(rec);
  // The stored lengths make up the end of records: a record reaching past it is damage.
  Check(offset + length <= GetU16(st, stream::kRecordsEnd));
  // Only a head of 16 bytes has an extent stored in it.
  if (head == 16) ReadShortRect(rec + record::kExtent);

  const int r = enf::ReadRecordBody(f_, st, rec, v, &maxLinkId_);
  if (r == length) return r;
  if (r > 0) {
    // The body may take another length in the present layout. If 20 bytes become 24, the free
    // space shrinks by 4 and the end of records grows by 4. The send offset moves too, except when
    // the "send" record itself changed, as its start stays put.
    rec[record::kLength] = static_cast<uint8_t>(r);
    const int d = r - length;
    Put16(st, stream::kFree, GetU16(st, stream::kFree) - d);
    Put16(st, stream::kRecordsEnd, GetU16(st, stream::kRecordsEnd) + d);
    if (std::memcmp(rec, "send", 4) != 0) Put16(st, stream::kSendOffset, Get16(st, stream::kSendOffset) + d);
    return r;
  }

  // No layout for the tag: its body is read by the stored length, then dropped or refused.
  Check(length >= head);
  for (int i = head; i < length; ++i) rec[i] = f_.ReadByte();
  const QString name = QString::fromLatin1(reinterpret_cast<const char*>(rec), 4);
  const int answer = ShowEnfMessage(enf::kMsgUnknownChunkRead, MB_YESNO | MB_ICONEXCLAMATION, name);
  // Yes drops the record, and the cleared bytes are then taken by the next one. Any other answer
  // leaves 0, which the caller takes as a refusal.
  const int dropped = answer == IDYES ? length : 0;
  std::memset(rec, 0, static_cast<size_t>(dropped));
  return -dropped;
}

// For each lyric line, compares a column with the last earlier column that had this line and moves
// the hyphen back to it. A column's old style is read before the next column changes it, so the
// walk from left to right never judges by an already converted style.
void EnfReader::ConvertLegacyLyricStyles(uint8_t* st) {
  // Older files kept a syllable's hyphen on the syllable after it.
  int cursors[kMaxLyricLines];
  bool started = false;
  const int end = GetU16(st, stream::kRecordsEnd);
  for (int offset = 0; offset < end;) {
    uint8_t* rec = st + stream::kRecords + offset;
    const int length = rec[record::kLength];
    // A zero length would keep the loop at the same record forever.
    if (length == 0) break;
    if (std::memcmp(rec, "vrte", 4) == 0) {
      if (!started) {
        // The first column has no predecessor; it merely becomes the earlier column for all lines.
        for (int& c : cursors) c = offset;
        started = true;
      } else {
        int currentLength = 0;
        const char* current = TextAreaString(st, GetU16(rec, column::kLyric), &currentLength);
        CStyledText now;
        if (current) now.AssignEncoded(std::string(current, static_cast<size_t>(currentLength)));
        const int lines = now.GetLineCount() < kMaxLyricLines ? now.GetLineCount() : kMaxLyricLines;
        for (int i = 0; i < lines; ++i) {
          uint8_t* earlier = st + stream::kRecords + cursors[i];
          int earlierLength = 0;
          char* text = TextAreaString(st, GetU16(earlier, column::kLyric), &earlierLength);
          if (text) {
            CStyledText before;
            before.AssignEncoded(std::string(text, static_cast<size_t>(earlierLength)));
            if (i < before.GetLineCount()) {
              const int at = before.GetLineStart(i);
              const uint8_t p = before.GetStyleAt(at);
              const uint8_t c = now.GetLineStyle(i);
              uint8_t changed = p;
              // A low nibble of 14 is the old mark. If this syllable has it, the earlier one gets
              // the hyphen; if just the earlier one has it, that becomes a word end; otherwise
              // nothing changes.
              if ((c & 0x0F) == 14)
                changed = StyleAsHyphen(p);
              else if ((p & 0x0F) == 14)
                changed = StyleAsWordEnd(p);
              // Only the style byte changes, so the entry keeps its length and is rewritten in place.
              if (changed != p && at + 1 < earlierLength) text[at + 1] = static_cast<char>(changed);
            }
          }
          // Moves on for the lines this column has. A column with one line leaves the second
          // line's cursor where it was, so a later syllable there still finds its true
          // predecessor.
          cursors[i] = offset;
        }
      }
    }
    offset += length;
  }
}

void EnfReader::ShiftLegacyTextStyles(uint8_t* st) {
  // Version 298 inserted three built-in styles at indexes 2 to 4.
  const int end = GetU16(st, stream::kRecordsEnd);
  for (int offset = 0; offset < end;) {
    uint8_t* rec = st + stream::kRecords + offset;
    const int length = rec[record::kLength];
    if (length == 0) break;
    if (std::memcmp(rec, "text", 4) == 0) {
      const int key = GetU16(rec, text_record::kTextId);
      const int style = TextAreaGetStyle(st, key);
      // Styles 0 and 1 keep their index, while 2 becomes 5, matching the gap ReadTextStyles leaves
      // in the list.
      if (style > 1) TextAreaSetStyle(st, key, style + 3);
    }
    offset += length;
  }
}

// Opens the file, loads it whole, and leaves the parsing to EnfReader. Returns 1 on success and 0
// on failure.
int CEMFScore::ReadEnf(const QString& path) {
  CBufferedFile file(path, CBufferedFile::modeRead, CBufferedFile::kRead);
  if (!file.IsOpen()) {
    if (file.OpenError() == QFileDevice::PermissionsError)
      ShowReadFailure(EnfReadFailure::kNoPermission, path);
    else
      ShowReadFailure(EnfReadFailure::kUnreadable, path, file.OpenErrorString());
    return 0;
  }
  OpenProgress(enf::kMsgLoading, false);
  // Closes the progress display on every way out from here, early returns and exceptions included.
  struct CloseOnExit {
    ~CloseOnExit() { CloseProgress(); }
  } close;
  const uint8_t* bytes = file.ReadWholeFile();
  const int held = file.GetBufferLength();
  if (!bytes) {
    // No bytes can mean an empty file or a failed read; the size on disk tells which.
    if (QFileInfo(path).size() == 0)
      ShowReadFailure(EnfReadFailure::kEmpty, path);
    else
      ShowReadFailure(EnfReadFailure::kUnreadable, path, file.DeviceErrorString());
    return 0;
  }
  // Fewer bytes than the magic: the start of a score file cut short, or something else.
  if (held < 4) {
    // Compares as many bytes as there are: a file holding just "EN" counts as a score cut short,
    // one holding "AB" as something else.
    const bool scoreStart = std::memcmp(bytes, enf::kMagic, static_cast<size_t>(held)) == 0 ||
                            std::memcmp(bytes, enf::kMagicAlt, static_cast<size_t>(held)) == 0;
    ShowReadFailure(scoreStart ? EnfReadFailure::kEndsEarly : EnfReadFailure::kNotScore, path);
    return 0;
  }
  EnfReader reader(*this, file);
  try {
    return reader.ReadScore();
  } catch (const CFileException& e) {
    // An exception from the buffered file during parsing is reported as data that ends too soon.
    ShowReadFailure(EnfReadFailure::kEndsEarly, e.m_strFileName);
  } catch (const Corrupted&) {
    ShowEnfMessage(enf::kMsgCorrupted, MB_ICONSTOP);
  }
  return 0;
}
