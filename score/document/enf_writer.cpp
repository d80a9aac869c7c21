// Writing the score tree of a store as an ENF file of the current version, through cursor row 3.
#include <cstring>

#include "shell/message_box.h"
#include "shell/progress_dialog.h"
#include "platform/save_file.h"
#include "score/document/buffered_file.h"
#include "score/document/emf_score.h"
#include "score/document/enf_format.h"
#include "score/document/enf_messages.h"
#include "score/document/enf_record_layouts.h"
#include "score/model/block_cursor.h"
#include "score/model/staff_definitions.h"
#include "score/model/staff_stream.h"

// Appends everything in file order and never goes back, so the sequence of calls is the format.
// WriteScore, WritePart, WritePage, WriteSystem and WriteStaff nest, and each level finds its
// block through cursor row enf::kFileRow, which the level above has just moved; none of them may
// be called without that step. A zero from any level is passed straight up and ends the save.
class EnfWriter {
 public:
  EnfWriter(CEMFScore& score, CBufferedFile& file) : s_(score), f_(file) {}

  int WriteScore();
  int CountAllStaves();

 private:
  int WritePart();
  int WritePage();
  int WriteSystem();
  int WriteStaff();
  int WriteStaffRecord(const uint8_t* records, int offset);
  void WritePageFormat(const uint8_t* format);
  void WriteStaffTable(const uint8_t* table);
  void WriteShortRect(const uint8_t* at);
  void WritePartStaves(const uint8_t* part);
  void WriteDrumPattern();
  void WriteCounted(const void* field, int capacity);
  void Byte(uint8_t b) { f_.Write(&b, 1); }
  // A page's, system's or staff's two flag bytes without the selection's marks: a selection is
  // not saved, as a record's selected bit is not, so selecting never changes the file. (A part's
  // bit 7 is kept: files carry it.)
  static constexpr uint8_t kPageSystemMarks = 0xC0, kStaffMark = 0x80;
  void Flags(const uint8_t* block, uint8_t marks) {
    // Only the first byte is masked: 0xC5 with marks 0xC0 goes out as 0x05, while the second byte
    // is written as it stands.
    Byte(static_cast<uint8_t>(block[0] & ~marks));
    Byte(block[1]);
  }

  CEMFScore& s_;
  CBufferedFile& f_;
};

void EnfWriter::WriteCounted(const void* field, int capacity) {
  enf::WriteCountedString(f_, static_cast<const uint8_t*>(field), capacity);
}

// Starts at offset 2, so the format's first word is left out; the rest goes out word by word,
// turned to big-endian.
void EnfWriter::WritePageFormat(const uint8_t* format) {
  for (size_t at = 2; at < page_format::kSize; at += 2) f_.WriteWordBE(GetU16(format, at));
}

void EnfWriter::WriteShortRect(const uint8_t* at) {
  for (size_t i = 0; i < 4; ++i) f_.WriteWordBE(GetU16(at, 2 * i));
}

// Writes the two indents, the entry count and then the entries, for a part's table as well as a
// system's.
void EnfWriter::WriteStaffTable(const uint8_t* table) {
  using namespace staff_table;
  // The limited count is also the one written, so the number in the file agrees with the entries
  // that follow even when the table claims more than kMaxEntries.
  const int count = Count(table) < static_cast<int>(kMaxEntries) ? Count(table) : static_cast<int>(kMaxEntries);
  f_.WriteWordBE(GetU16(table, kLeftIndent));
  f_.WriteWordBE(GetU16(table, kRightIndent));
  f_.WriteWordBE(static_cast<uint16_t>(count));
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = table + kEntries + kEntrySize * static_cast<size_t>(i);
    f_.Write(e + 1, 7);
    f_.WriteWordBE(GetU16(e, kDistance));
    // The flag byte travels as the top bit of the groups word: groups 0x0005 with a flag set gives
    // 0x8005, without it 0x0005. Bit 15 of the stored groups value is dropped first so that it
    // cannot pass for the flag.
    f_.WriteWordBE(static_cast<uint16_t>((GetU16(e, kGroups) & 0x7FFF) | (e[kFlag] ? 0x8000 : 0)));
  }
}

void EnfWriter::WriteDrumPattern() {
  CDrumPattern& pattern = s_.m_drumPattern;
  // The count goes out before the items, so CountNamedItems must count exactly those the loop does
  // not skip, the ones with a non-empty name.
  f_.WriteWordBE(static_cast<uint16_t>(pattern.CountNamedItems()));
  for (const CDrumData& item : pattern.Items()) {
    const std::string& name = item.GetName();
    if (name.empty()) continue;
    f_.WriteDWordBE(static_cast<uint32_t>(item.rangeStart));
    f_.WriteDWordBE(static_cast<uint32_t>(item.rangeEnd));
    f_.WriteWordBE(static_cast<uint16_t>(name.size()));
    f_.Write(name.data(), static_cast<int>(name.size()));
  }
}

// Gives the range of the progress bar, which WriteStaff advances by one for each staff. Each loop
// runs until the cursor can enter no further block, and the row is taken out of the part at the
// end so that WriteScore starts from the score level.
int EnfWriter::CountAllStaves() {
  ScoreHeader* h = s_.Header();
  int staves = 0;
  for (int p = 0; CursorEnterPart(h, enf::kFileRow, p) > 0; ++p)
    for (int g = 0; CursorEnterPage(h, enf::kFileRow, g) > 0; ++g)
      for (int y = 0; CursorEnterSystem(h, enf::kFileRow, y) > 0; ++y) staves += CursorGetStaffCount(h, enf::kFileRow);
  CursorLeavePart(h, enf::kFileRow);
  return staves;
}

// Writes the score's own data and then its parts. Returns 1 when all of it went out; 0 means that
// what has been written so far is incomplete and must not be committed.
int EnfWriter::WriteScore() {
  ScoreHeader* h = s_.Header();
  f_.Write(enf::kMagic, 4);
  f_.WriteWordBE(enf::kWriteVersion);

  const CTextStyleList& styles = s_.TextStyles();
  f_.WriteWordBE(static_cast<uint16_t>(styles.GetSize()));
  for (int i = 0; i < styles.GetSize(); ++i) f_.Write(styles[i].data(), static_cast<int>(text_style::kSize));

  int kinds = GetU16(h->staffKinds, 0);
  // Limited before it is written, so that the count in the file and the pairs after it agree.
  if (kinds > enf::kMaxStaffKinds) kinds = enf::kMaxStaffKinds;
  f_.WriteWordBE(static_cast<uint16_t>(kinds));
  for (int i = 0; i < kinds; ++i) {
    // The table is a count word followed by entries of 6 bytes, of which the first two words are
    // saved: entry 0 is read at offsets 2 and 4, entry 1 at 8 and 10.
    f_.WriteWordBE(GetU16(h->staffKinds, 2 + 6u * i));
    f_.WriteWordBE(GetU16(h->staffKinds, 4 + 6u * i));
  }

  uint8_t* instruments = h->instruments;
  const int instrumentCount = instrument_table::Count(instruments);
  f_.WriteWordBE(static_cast<uint16_t>(instrumentCount));
  f_.WriteWordBE(GetU16(instruments, instrument_table::kValueA));
  for (int i = 0; i < instrumentCount; ++i) {
    using namespace instrument_table;
    const uint8_t* e = Entry(instruments, i);
    // Packed like the groups word of a staff table: the number in the low 15 bits, the flag in bit
    // 15.
    f_.WriteWordBE(static_cast<uint16_t>((GetU16(e, kNumber) & 0x7FFF) | (e[kFlag] ? 0x8000 : 0)));
    WriteCounted(e + kName, static_cast<int>(kNameSize));
    WriteCounted(e + kShortName, static_cast<int>(kShortNameSize));
    f_.WriteWordBE(GetU16(e, kProgram));
    f_.WriteWordBE(GetU16(e, kTranspose));
    f_.WriteDWordBE(GetLE32(e, kColour));
  }

  WriteDrumPattern();
  WritePageFormat(h->pageFormat);
  f_.WriteWordBE(static_cast<uint16_t>(h->partCount));
  WriteCounted(h->title, sizeof h->title);
  WriteCounted(h->composer, sizeof h->composer);
  f_.WriteWordBE(static_cast<uint16_t>(h->firstMeasure));
  f_.WriteWordBE(static_cast<uint16_t>(h->tempo));
  f_.WriteWordBE(static_cast<uint16_t>(h->tempoBeat));

  // Without a handle the length counts as 0, whatever the length field says, and no data follows
  // the length word.
  const int tempoBytes = h->tempoDataHandle ? h->tempoDataLength : 0;
  f_.WriteWordBE(static_cast<uint16_t>(tempoBytes));
  if (tempoBytes > 0) {
    const uint8_t* data = h->tempoData;
    // A null data pointer means that the block is not locked at the moment. It is then locked
    // here, and only in that case unlocked again, so a lock held elsewhere stays in place.
    const bool locked = data == nullptr;
    if (locked) data = static_cast<const uint8_t*>(MemLock(h->tempoDataHandle));
    // A block smaller than its stated length would be read past its end. The length word has
    // already been written by now, so the whole save is given up.
    if (!data || MemSize(h->tempoDataHandle) < static_cast<size_t>(tempoBytes)) {
      if (locked && data) MemUnlock(h->tempoDataHandle);
      return 0;
    }
    f_.Write(data, tempoBytes);
    if (locked) MemUnlock(h->tempoDataHandle);
  }

  Byte(h->searchOutput);
  Byte(h->searchChannel);
  f_.WriteWordBE(static_cast<uint16_t>(h->searchDirection));
  Byte(h->soloOutput);
  Byte(h->soloChannel);
  f_.Write(h->channelUsage, sizeof h->channelUsage);
  f_.Write(h->channelModes, sizeof h->channelModes);
  Byte(h->channelModeFlag);

  // The part count is already in the file, so a part that cannot be entered fails the save instead
  // of being skipped. Pages, systems and staves follow the same rule. After a failure the row
  // stays where it was, which is why WriteEnf first leaves the part.
  for (int p = 0; p < h->partCount; ++p)
    if (CursorEnterPart(h, enf::kFileRow, p) <= 0 || !WritePart()) return 0;
  CursorLeavePart(h, enf::kFileRow);
  return 1;
}

void EnfWriter::WritePartStaves(const uint8_t* part) {
  const uint8_t* table = part + part_block::kStaffTable;
  WriteStaffTable(table);
  const int staves = staff_table::Count(table) < kMaxStaves ? staff_table::Count(table) : kMaxStaves;
  for (int k = 0; k < staves; ++k) {
    const uint8_t* def = part + part_block::kStaffDefinitions + static_cast<size_t>(kStaffDefinitionSize) * k;
    f_.WriteWordBE(GetU16(def, staff_definition::kInstrument));
    WriteCounted(def + staff_definition::kName, static_cast<int>(staff_definition::kNameSize));
    WriteCounted(def + staff_definition::kShortName, static_cast<int>(staff_definition::kShortNameSize));
  }
  // The voice records go out as one block of fixed size, whatever the number of staves in the
  // table.
  f_.Write(part + part_block::kVoiceRecords, enf::kVoiceStavesNew * 4 * kVoiceRecordSize);
}

// Expects the row to stand on the part. The page count is read from the block, written, and then
// used to drive the loop, so the file announces exactly as many pages as it holds.
int EnfWriter::WritePart() {
  ScoreHeader* h = s_.Header();
  const uint8_t* part = h->rows[enf::kFileRow].partBlock;
  f_.Write(part, 4);
  WritePageFormat(part + part_block::kPageFormat);
  WritePartStaves(part);
  f_.WriteWordBE(GetU16(part, part_block::kHeadingY));
  Byte(part[part_block::kHeadingOptions]);
  // Bit 7 of the voice limit is not saved: 0x84 is written as 0x04.
  Byte(part[part_block::kVoiceLimit] & 0x7F);
  WriteCounted(part + part_block::kName, static_cast<int>(part_block::kNameSize));
  WriteCounted(part + part_block::kShortName, static_cast<int>(part_block::kShortNameSize));
  const int pages = GetU16(part, part_block::kPageCount);
  f_.WriteWordBE(static_cast<uint16_t>(pages));
  for (int g = 0; g < pages; ++g)
    if (CursorEnterPage(h, enf::kFileRow, g) <= 0 || !WritePage()) return 0;
  return 1;
}

int EnfWriter::WritePage() {
  ScoreHeader* h = s_.Header();
  const uint8_t* page = h->rows[enf::kFileRow].pageBlock;
  Flags(page, kPageSystemMarks);
  WritePageFormat(page + page_block::kPageFormat);
  WriteCounted(page + page_block::kText, static_cast<int>(page_block::kTextSize));
  f_.WriteWordBE(GetU16(page, page_block::kNumber));
  const int systems = GetU16(page, page_block::kSystemCount);
  f_.WriteWordBE(static_cast<uint16_t>(systems));
  for (int y = 0; y < systems; ++y)
    if (CursorEnterSystem(h, enf::kFileRow, y) <= 0 || !WriteSystem()) return 0;
  return 1;
}

int EnfWriter::WriteSystem() {
  ScoreHeader* h = s_.Header();
  const uint8_t* system = h->rows[enf::kFileRow].systemBlock;
  Flags(system, kPageSystemMarks);
  WriteStaffTable(system + system_block::kStaffTable);
  WriteShortRect(system + system_block::kRect);
  const int staves = GetU16(system, system_block::kStaffCount);
  f_.WriteWordBE(static_cast<uint16_t>(staves));
  for (int s = 0; s < staves; ++s)
    if (CursorEnterStaff(h, enf::kFileRow, s) <= 0 || !WriteStaff()) return 0;
  return 1;
}

// Writes one staff: flags, rectangle, eight header words, the records, then the text. StepProgress
// is called first, and a zero from it ends the save before this staff is written.
int EnfWriter::WriteStaff() {
  if (!StepProgress()) return 0;
  const BlockCursor& row = s_.Header()->rows[enf::kFileRow];
  const uint8_t* st = row.staffBlock;
  const int size = GetU16(st, stream::kBlockSize);
  const int end = GetU16(st, stream::kRecordsEnd);
  const int text = GetU16(st, stream::kTextLength);
  // A stream whose sizes disagree with its block would make a file that cannot be read back.
  if (static_cast<size_t>(size) > MemSize(row.staffHandle) ||
      static_cast<int>(stream::kRecords) + end + text > size)
    return 0;

  Flags(st, kStaffMark);
  WriteShortRect(st + stream::kRect);
  for (size_t at : {stream::kKeptValue, stream::kStaffNumber, stream::kFirstStaffNumber, stream::kBlockSize,
                    stream::kFree, stream::kRecordsEnd, stream::kSendOffset, stream::kTextLength})
    f_.WriteWordBE(GetU16(st, at));

  const uint8_t* records = st + stream::kRecords;
  for (int offset = 0; offset < end;) {
    const int length = records[offset + record::kLength];
    // A length shorter than the record's own head, zero included, would stall the loop or upset
    // the body size, and one running over the end would read foreign bytes: at offset 20 with end
    // 30, a length of 12 reaches 32 and fails.
    if (length < enf::RecordHeadSize(records + offset) || offset + length > end) return 0;
    WriteStaffRecord(records, offset);
    offset += length;
  }
  // The text sits at the very end of the block: with size 200 and 20 bytes of text it is bytes 180
  // to 199. The gap between the last record and the text is not written.
  f_.Write(st + size - text, text);
  return 1;
}

// Writes the common head field by field and leaves the rest to enf::WriteRecordBody. The caller
// must have checked the length against the head size, since the raw copy below subtracts one from
// the other.
int EnfWriter::WriteStaffRecord(const uint8_t* records, int offset) {
  const uint8_t* rec = records + offset;
  f_.Write(rec, 4);
  Byte(rec[record::kLength]);
  Byte(rec[record::kFlags] & static_cast<uint8_t>(~record::kSelected));
  f_.WriteWordBE(GetU16(rec, record::kXOffset));
  const int head = enf::RecordHeadSize(rec);
  // The tag, length, flags and x offset take 4 + 1 + 1 + 2 = 8 bytes; only a head of 16 has the 8
  // bytes of the extent rectangle as well.
  if (head == 16) WriteShortRect(rec + record::kExtent);
  // A record the body writer turns down is kept by copying its remaining bytes unswapped, 8 of
  // them for length 24 and head 16. The user is told its four-character tag and the save goes on.
  if (!enf::WriteRecordBody(f_, rec)) {
    f_.Write(rec + head, rec[record::kLength] - head);
    ShowEnfMessage(enf::kMsgUnknownChunkSaved, MB_ICONEXCLAMATION,
                   QString::fromLatin1(reinterpret_cast<const char*>(rec), 4));
  }
  return rec[record::kLength];
}

int CEMFScore::WriteEnf(const QString& path) {
  std::unique_ptr<SaveFile> file = MakeSaveFile(path);
  if (!file->Open()) {
    ShowEnfMessage(enf::kMsgWriteError, MB_ICONSTOP, path);
    return 0;
  }
  return WriteEnf(std::move(file));
}

// Takes over the device, open or not, and saves through it. The row has to be back at score depth
// before anything is opened, because the counting and the writing both start from there.
int CEMFScore::WriteEnf(std::unique_ptr<SaveFile> device) {
  ScoreHeader* h = Header();
  if (!h || !device) return 0;
  CursorLeavePart(h, enf::kFileRow);
  if (CursorGetDepth(h, enf::kFileRow) != kDepthScore) return 0;
  // Copied now, as the device is moved into the buffered file below and the error messages still
  // need its name.
  const QString path = device->fileName();
  if (!device->isOpen() && !device->Open()) {
    ShowEnfMessage(enf::kMsgWriteError, MB_ICONSTOP, path);
    return 0;
  }

  CBufferedFile file(std::move(device), CBufferedFile::kWrite);
  OpenProgress(enf::kMsgSaving, false);
  // Closes the progress display on each way out from here on, the early returns and exceptions
  // included.
  struct CloseOnExit {
    ~CloseOnExit() { CloseProgress(); }
  } close;
  file.AllocBuffer(enf::kWriteBufferSize);
  EnfWriter writer(*this, file);
  SetProgressRange(0, writer.CountAllStaves());
  SetProgressStep(1);
  try {
    // Anything short of a whole file leaves the target as it was.
    if (!writer.WriteScore()) return 0;
  } catch (const CFileException&) {
    ShowEnfMessage(enf::kMsgWriteError, MB_ICONSTOP, path);
    return 0;
  }
  // Reached only after WriteScore has returned 1. A failed commit is reported in the same way as a
  // failed write.
  if (!file.Commit()) {
    ShowEnfMessage(enf::kMsgWriteError, MB_ICONSTOP, path);
    return 0;
  }
  return 1;
}
