/*
 * Keeps a list of fixed-size guitar chord shapes and orders, searches, edits, loads and saves it.
 * The comparisons build on one another: label first, then the primary flag, then the diagram;
 * searches use the label and diagram parts, and sorting uses the whole chain. Records handed in or
 * out carry 16 bytes ahead of the shape, which the methods skip. The default load tries the user's
 * file first and turns to the built-in resource when that yields no chords.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/save_file.h"
#include "score/model/guitar_chord_library.h"
#include "score/model/model_services.h"

namespace cl = chord_library;

namespace {

constexpr char kMagic[4] = {'g', 'l', 'i', 'b'};
// Records of file versions before 3 take 70 bytes, with the shape starting at byte 14.
constexpr int kHeaderSize = 12, kOldRecordSize = 70, kOldRecordSkip = 14;

int Sign(int v) { return (v > 0) - (v < 0); }

std::string Text(const uint8_t* field, size_t size) {
  // A field filled to its full width has no terminator, so the length is bounded by the field
  // size.
  const auto* text = reinterpret_cast<const char*>(field);
  return std::string(text, strnlen(text, size));
}

// The grid byte packs two counts: 0x65 means 6 strings and 5 fret lines.
int Strings(const uint8_t* c) { return std::min(c[cl::kGrid] >> 4, 16); }
int FretLines(const uint8_t* c) { return c[cl::kGrid] & 0x0F; }

void Warn(unsigned id) { ScoreMessages().ShowMessage(LoadResString(id), QString(), ScoreMessageService::kIconExclamation); }

}  // namespace

int CompareNoteBytes(uint8_t a, uint8_t b) {
  if ((a & 0xC0) == (b & 0xC0)) return a - b;
  return (a & 0xC0) - (b & 0xC0);
}

int CompareChordLabels(const uint8_t* a, const uint8_t* b) {
  // A missing label sorts before a present one, and two missing labels are equal.
  if (!a || !b) return (a != nullptr) - (b != nullptr);
  if (const int r = CompareNoteBytes(a[cl::kRoot], b[cl::kRoot])) return Sign(r);
  // Tonalities are compared in their short form, so two spellings that shorten to the same text
  // count as one label.
  const std::string ta = ShortChordTonality(Text(a + cl::kTonality, 4).c_str());
  const std::string tb = ShortChordTonality(Text(b + cl::kTonality, 4).c_str());
  if (const int r = ta.compare(tb)) return Sign(r);
  if (const int r = Text(a + cl::kExtension, 6).compare(Text(b + cl::kExtension, 6))) return Sign(r);
  // Unlike the extension above, the augmentation is compared without regard to case.
  const QString aa = QString::fromLatin1(Text(a + cl::kAugmentation, 10).c_str());
  const QString ab = QString::fromLatin1(Text(b + cl::kAugmentation, 10).c_str());
  if (const int r = aa.compare(ab, Qt::CaseInsensitive)) return Sign(r);
  return Sign(CompareNoteBytes(a[cl::kBass], b[cl::kBass]));
}

int CompareChordDiagrams(const uint8_t* a, const uint8_t* b) {
  // Only the low nibble counts here; the high nibble of the same byte is left out.
  if (const int r = (a[cl::kPosition] & 0x0F) - (b[cl::kPosition] & 0x0F)) return Sign(r);
  if (const int r = Strings(a) - Strings(b)) return Sign(r);
  if (const int r = FretLines(a) - FretLines(b)) return Sign(r);
  // The string counts are equal by now, so the count of a bounds the reads from both shapes.
  for (int i = 0; i < Strings(a); ++i)
    if (const int r = GetLE16(a, cl::kStrings + 2 * i) - GetLE16(b, cl::kStrings + 2 * i)) return Sign(r);
  return 0;
}

int CompareChordRecords(const uint8_t* a, const uint8_t* b) {
  if (const int r = CompareChordLabels(a, b)) return r;
  const bool pa = a[cl::kPosition] & cl::kPrimary, pb = b[cl::kPosition] & cl::kPrimary;
  // Puts the primary shape at the head of its label's group when sorted.
  if (pa != pb) return pa ? -1 : 1;
  return CompareChordDiagrams(a, b);
}

int CGuitarChordLibrary::LoadDefault() {
  chords_.clear();
  GuitarChordDialogs().LoadDefaultLibrary(this);
  return GetCount();
}

int CGuitarChordLibrary::Add(const uint8_t* record) {
  GuitarChordShape c;
  // The record must not be null and must hold a full shape after its first 16 bytes.
  std::memcpy(c.data(), record + 16, cl::kSize);
  return Add(c);
}

int CGuitarChordLibrary::GetRecord(int n, uint8_t* record) const {
  if (!record || n < 0 || n >= GetCount()) return -1;
  // Writes the shape only; the 16 bytes before it stay as the caller set them.
  std::memcpy(record + 16, chords_[static_cast<size_t>(n)].data(), cl::kSize);
  return n;
}

int CGuitarChordLibrary::SetRecord(int n, const uint8_t* record) {
  if (!record || n < 0 || n >= GetCount()) return -1;
  std::memcpy(chords_[static_cast<size_t>(n)].data(), record + 16, cl::kSize);
  return n;
}

void CGuitarChordLibrary::RemoveAt(int index, int count) {
  if (index < 0 || count <= 0 || index >= GetCount()) return;
  // A count running past the end is cut: with 10 chords, index 8 and count 5 remove the last two.
  const int end = std::min(GetCount(), index + count);
  chords_.erase(chords_.begin() + index, chords_.begin() + end);
}

int CGuitarChordLibrary::FindByName(const uint8_t* record, int start) const {
  if (!record) return -1;
  // Passing the last hit plus one as `start` continues the search, and a negative start begins at
  // 0.
  for (int i = std::max(start, 0); i < GetCount(); ++i)
    if (CompareChordLabels(chords_[static_cast<size_t>(i)].data(), record + 16) == 0) return i;
  return -1;
}

int CGuitarChordLibrary::FindExact(const uint8_t* record) const {
  if (!record) return -1;
  for (int i = 0; i < GetCount(); ++i) {
    const uint8_t* c = chords_[static_cast<size_t>(i)].data();
    if (CompareChordLabels(c, record + 16) == 0 && CompareChordDiagrams(c, record + 16) == 0) return i;
  }
  return -1;
}

int CGuitarChordLibrary::CountLabel(int* index) const {
  if (!index) return 0;
  if (*index < 0 || *index >= GetCount()) {
    *index = -1;
    return 0;
  }
  const uint8_t* label = chords_[static_cast<size_t>(*index)].data();
  int count = 0, rank = 0;
  // Scans the whole list, so the result also holds when it is unsorted. If a label sits at 3, 4
  // and 7 and *index is 4, the count is 3 and *index becomes 1, its rank among them.
  for (int i = 0; i < GetCount(); ++i)
    if (CompareChordLabels(chords_[static_cast<size_t>(i)].data(), label) == 0) {
      if (i < *index) ++rank;
      ++count;
    }
  *index = rank;
  return count;
}

int CGuitarChordLibrary::SetPrimary(int index) {
  if (index < 0 || index >= GetCount()) return 0;
  const GuitarChordShape label = chords_[static_cast<size_t>(index)];
  int count = 0;
  for (int i = 0; i < GetCount(); ++i) {
    uint8_t* c = chords_[static_cast<size_t>(i)].data();
    if (CompareChordLabels(c, label.data()) != 0) continue;
    ++count;
    // Sets the flag on the chosen shape and clears it on the others with the same label, so a
    // label has one primary shape afterwards.
    c[cl::kPosition] = static_cast<uint8_t>(i == index ? c[cl::kPosition] | cl::kPrimary : c[cl::kPosition] & ~cl::kPrimary);
  }
  return count;
}

void CGuitarChordLibrary::Sort() {
  // Indexes a caller got before sorting may name other chords afterwards, and shapes that compare
  // equal may land in either order.
  std::sort(chords_.begin(), chords_.end(),
            [](const GuitarChordShape& a, const GuitarChordShape& b) { return CompareChordRecords(a.data(), b.data()) < 0; });
}

void CGuitarChordLibrary::ShiftDots(int direction) {
  for (GuitarChordShape& c : chords_)
    for (int i = 0; i < Strings(c.data()); ++i) {
      const size_t at = cl::kStrings + 2 * static_cast<size_t>(i);
      int e = GetLE16(c.data(), at);
      // Entries without bit 0x80 carry no dot to move and stay as they are.
      if (!(e & 0x80)) continue;
      const int row = (e >> 8) & 0x0F;
      // The row sits in bits 8-11, so one row is 0x100: 0x0283 moved by -1 becomes 0x0183. Dots on
      // the first or last row stay put, which also keeps the step from spilling into the
      // neighbouring bits.
      if (direction < 0 && row > 0) e -= 0x100;
      else if (direction > 0 && row < FretLines(c.data()) - 1) e += 0x100;
      PutLE16(c.data(), at, static_cast<uint16_t>(e));
    }
}

int CGuitarChordLibrary::LoadBuiltIn(unsigned id) {
  const RcData data = LoadRcData(id);
  if (!data || data.size < 4) return 0;
  const uint32_t count = GetLE32(data.data, 0);
  // Chords are gathered aside, so a resource that yields none leaves the current list untouched.
  std::vector<GuitarChordShape> read;
  size_t at = 4;
  const auto text = [&](uint8_t* field, size_t size) {
    const size_t length = strnlen(reinterpret_cast<const char*>(data.data + at), data.size - at);
    // Reaching the end of the data without a terminator means the entry is cut off.
    if (at + length >= data.size) return false;
    // A text that leaves no room for its terminator is dropped and the field stays zero, but
    // reading still moves past it. The 4-byte tonality takes up to 3 characters.
    if (length < size) std::memcpy(field, data.data + at, length);
    at += length + 1;
    return true;
  };
  for (uint32_t n = 0; n < count; ++n) {
    GuitarChordShape c{};
    // An incomplete entry ends the loop whatever the stored count says; the complete ones before
    // it are kept.
    if (at + 2 > data.size) break;
    c[cl::kRoot] = data.data[at];
    c[cl::kBass] = data.data[at + 1];
    at += 2;
    if (!text(c.data() + cl::kTonality, 4) || !text(c.data() + cl::kExtension, 6) ||
        !text(c.data() + cl::kAugmentation, 10) || at + 2 > data.size)
      break;
    c[cl::kGrid] = data.data[at];
    c[cl::kPosition] = data.data[at + 1];
    at += 2;
    const size_t strings = static_cast<size_t>(Strings(c.data()));
    if (at + 2 * strings > data.size) break;
    std::memcpy(c.data() + cl::kStrings, data.data + at, 2 * strings);
    at += 2 * strings;
    read.push_back(c);
  }
  if (read.empty()) return 0;
  chords_ = std::move(read);
  return GetCount();
}

int CGuitarChordLibrary::ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  uint8_t header[kHeaderSize];
  if (file.read(reinterpret_cast<char*>(header), kHeaderSize) != kHeaderSize) return -1;
  const uint32_t version = GetLE32(header, 4);
  if (std::memcmp(header, kMagic, 4) != 0 || version > 3) {
    Warn(161);
    // The built-in chords are loaded, yet the result is still -1, so the caller must look at the
    // list's count to see that it has been filled.
    LoadBuiltIn();
    return -1;
  }
  // The count is checked against the bytes the file holds before anything is allocated.
  const uint64_t count = GetLE32(header, 8);
  const qint64 body = file.size() - kHeaderSize;
  if (version == 3) {
    // A version 3 file is taken whole or not at all: a short one empties the list and returns 0.
    if (count * cl::kSize > static_cast<uint64_t>(body)) {
      chords_.clear();
      return 0;
    }
    std::vector<GuitarChordShape> read(static_cast<size_t>(count));
    for (GuitarChordShape& c : read)
      if (file.read(reinterpret_cast<char*>(c.data()), cl::kSize) != static_cast<qint64>(cl::kSize)) {
        chords_.clear();
        return 0;
      }
    chords_ = std::move(read);
  } else {
    // Older files give as many whole records as they hold: with a count of 5 and 150 bytes of
    // body, 2 are read.
    const uint64_t whole = std::min<uint64_t>(count, static_cast<uint64_t>(body) / kOldRecordSize);
    std::vector<GuitarChordShape> read;
    read.reserve(static_cast<size_t>(whole));
    uint8_t old[kOldRecordSize];
    for (uint64_t n = 0; n < whole; ++n) {
      if (file.read(reinterpret_cast<char*>(old), kOldRecordSize) != kOldRecordSize) break;
      GuitarChordShape c;
      std::memcpy(c.data(), old + kOldRecordSkip, cl::kSize);
      read.push_back(c);
    }
    chords_ = std::move(read);
    // Dots from versions 0 and 1 go down one row. ShiftDots works on the member list, so the move
    // above must come first.
    if (version <= 1) ShiftDots(-1);
  }
  return GetCount();
}

bool CGuitarChordLibrary::WriteFile(const QString& path) const {
  uint8_t header[kHeaderSize];
  std::memcpy(header, kMagic, 4);
  PutLE32(header, 4, 3);
  PutLE32(header, 8, static_cast<uint32_t>(chords_.size()));
  // The folder is created first, since it may not exist yet.
  QDir().mkpath(QFileInfo(path).absolutePath());
  const std::unique_ptr<SaveFile> file = MakeSaveFile(path);
  bool ok = file->Open() && file->Write(header, kHeaderSize);
  for (size_t i = 0; ok && i < chords_.size(); ++i) ok = file->Write(chords_[i].data(), cl::kSize);
  // Commit runs only after every write succeeded; any failure on the way ends in the message
  // below.
  if (ok && file->Commit()) return true;
  ScoreMessages().ShowMessage(LoadResString(24972).arg(QDir::toNativeSeparators(path)), QString(),
                              ScoreMessageService::kIconExclamation);
  return false;
}

QString GetDefaultLibraryPath() { return UserDataFolder() + QStringLiteral("/Orvanta.GCL"); }

int LoadDefaultChordLibrary(CGuitarChordLibrary* library) {
  if (!library) return 0;
  const QString path = GetDefaultLibraryPath();
  // ReadFile can fail without touching the list, so it is emptied first to keep old chords from
  // passing as loaded ones.
  library->SetSize(0);
  const QFileInfo info(path);
  if (info.exists()) {
    const int count = library->ReadFile(path);
    // A damaged default file is treated as a foreign one: the built-in chords, the file kept.
    const bool damaged = (count == 0 && info.size() > kHeaderSize) || (count < 0 && info.size() > 0 && info.size() < kHeaderSize);
    // Damaged means no chords despite bytes after the header, or a non-empty file shorter than 12
    // bytes. A bare header with count 0 is an empty library and brings no warning.
    if (damaged) {
      Warn(161);
      library->SetSize(0);
    }
    if (count > 0) return count;
  }
  // After a foreign file ReadFile has usually filled the list already, and the count test then
  // avoids a second load.
  if (library->GetCount() == 0 && library->LoadBuiltIn() == 0) Warn(160);
  return library->GetCount();
}
