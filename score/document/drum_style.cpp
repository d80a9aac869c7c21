/*
 * Reads and writes drum styles as small binary files, a fixed header followed by one fixed-size
 * record per hit, and hands out their hits measure by measure. The style's name is the file's base
 * name; reading tries the user's folder and then the program's, while saving goes to the user's.
 * For playing, BeginMeasure maps a score measure onto the repeating style and NextHit then walks
 * the hits of that measure. Hit times are stored in thousandths of a beat, so a style fits any
 * measure length in ticks.
 */
#include "score/document/drum_style.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "platform/profile.h"
#include "platform/save_file.h"
#include "platform/text.h"
#include "settings/settings_records.h"

namespace {

// The style file's layout.
constexpr char kMagic[4] = {'O', 'V', 'D', 'P'};
// Load accepts this version and lower ones and refuses higher ones.
constexpr uint16_t kVersion = 1;
// Byte offsets in the file. The fields are packed without padding, so the 16-bit values at 7 and 9
// and the 32-bit count at 11 are unaligned and go through the byte helpers.
constexpr size_t kVersionAt = 4, kGenreAt = 6, kBeatsAt = 7, kLengthAt = 9, kCountAt = 11, kHeaderSize = 15;
constexpr size_t kHitSize = 9;
namespace hit_record {
// The fields take 2 + 1 + 2 + 1 + 2 + 1 bytes, which must add up to kHitSize.
constexpr size_t kMeasure = 0, kBeat = 2, kPosition = 3, kNote = 5, kDuration = 6, kVelocity = 8;
}

const QString kExtension = QStringLiteral(".ovd");

// `length` is the measure's length in ticks: 1920 with 4 beats gives 480. Zero beats gives 0
// instead of a division by zero.
int32_t TicksPerBeat(int32_t length, int beats) { return beats > 0 ? length / beats : 0; }

}  // namespace

// The position is the index GetDrumGenreName takes, so an entry added in the middle would rename
// those after it.
const char* const DrumGenreNames[kDrumGenreCount] = {
    "Rock",         "Pop",        "Rock & Roll",       "Rhytm & Blues", "Blues",          "Dance",
    "Disco",        "Triad Jazz", "Contemp Jazz",      "Latin",         "Caribbean",      "Country & Western",
    "World Music",  "Ballroom Standard", "Ballroom Latin", "Classic",   "Swing",          "Easy Jazz",
    "Rap",          "House",      "Trance",            "AfroCuban",     "New Country",    "Waltz"};

const char* GetDrumGenreName(int index) {
  return index >= 0 && index < kDrumGenreCount ? DrumGenreNames[index] : "Unknown";
}

// The name becomes a file name, so path separators, control characters and a leading dot, which
// includes "..", are refused.
bool IsValidDrumStyleName(const std::string& name) {
  if (name.empty() || name.size() > kMaxDrumStyleName || name.front() == '.') return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Where char is signed, an accented letter such as 0xE9 would be negative and count as a
    // control character without this cast.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F || c == '/' || c == '\\';
  });
}

QString GetDrumStyleFolder() { return UserDataFolder() + QStringLiteral("/Style"); }

QString GetProgramDrumStyleFolder() {
  const QString program = ProgramFolder.isEmpty() ? QCoreApplication::applicationDirPath() : ProgramFolder;
  return program + QStringLiteral("/Style");
}

// With 1920 ticks and 4 beats, beat 2 at position 500 gives 480 * 2 + 480 * 500 / 1000 = 1200.
// Beats count from 0.
int32_t DrumHit::GetOffsetTicks(int32_t length, int beats) const {
  const int32_t perBeat = TicksPerBeat(length, beats);
  return perBeat * beat + perBeat * position / 1000;
}

// At least one tick, so that rounding down cannot give a note of no length.
int32_t DrumHit::GetDurationTicks(int32_t length, int beats) const {
  return std::max<int32_t>(1, TicksPerBeat(length, beats) * duration / 1000);
}

// The reverse of the two conversions above: offset 1200 at 480 ticks per beat gives beat 2,
// position 500. Division rounds down, so a trip there and back can lose a tick: offset 1 becomes
// position 2, which gives 0 again. Without a beat length the hit stays unchanged.
void DrumHit::SetFromTicks(int32_t offset, int32_t ticks, int32_t length, int beats) {
  const int32_t perBeat = TicksPerBeat(length, beats);
  if (perBeat <= 0) return;
  const auto clamp16 = [](int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 0xFFFF)); };
  beat = static_cast<uint8_t>(std::clamp<int32_t>(offset / perBeat, 0, 0xFF));
  position = clamp16(int64_t{offset % perBeat} * 1000 / perBeat);
  duration = clamp16(int64_t{ticks} * 1000 / perBeat);
}

// Cuts at the last dot only, so "Slow.4.ovd" gives "Slow.4". The result is not checked here.
void CDrumData::SetNameFromFileName(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf('.');
  name_ = ToCp1252(dot < 0 ? fileName : fileName.left(dot));
}

// The range, genre, beats and length keep their values.
void CDrumData::Clear() {
  name_.clear();
  hits_.clear();
  next_ = 0;
}

// Widens the style to hold the hit: one in measure 3 on beat 4, both from 0, makes the length at
// least 4 and the beats at least 5.
void CDrumData::AddHit(const DrumHit& hit) {
  hits_.push_back(hit);
  length = static_cast<uint16_t>(std::max<int>(length, std::min(hit.measureOffset + 1, 0xFFFF)));
  beats = static_cast<uint16_t>(std::max<int>(beats, hit.beat + 1));
}

QString CDrumData::GetFilePath(bool createFolder) const {
  if (createFolder) QDir().mkpath(GetDrumStyleFolder());
  return GetDrumStyleFolder() + '/' + FromCp1252(name_) + kExtension;
}

// A style in the user's folder hides the program's style of the same name. Empty when the name is
// refused or neither folder has the file.
QString CDrumData::ReadablePath() const {
  if (!IsValidDrumStyleName(name_)) return {};
  const QString file = '/' + FromCp1252(name_) + kExtension;
  for (const QString& folder : {GetDrumStyleFolder(), GetProgramDrumStyleFolder()})
    if (QFileInfo(folder + file).isFile()) return folder + file;
  return {};
}

bool CDrumData::FileExists() const {
  const QString path = ReadablePath();
  QFile file(path);
  // The file is really opened, so one that exists but cannot be read counts as missing.
  return !path.isEmpty() && file.open(QIODevice::ReadOnly);
}

bool CDrumData::Load(bool withHits) {
  // Dropped before anything can fail, so after a failed load the style has no hits rather than old
  // ones.
  hits_.clear();
  next_ = 0;
  // A silence has no file and counts as loaded.
  if (name_.empty()) return true;
  const QString path = ReadablePath();
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return false;
  std::array<uint8_t, kHeaderSize> head{};
  if (file.read(reinterpret_cast<char*>(head.data()), kHeaderSize) != static_cast<qint64>(kHeaderSize)) return false;
  if (std::memcmp(head.data(), kMagic, sizeof kMagic) != 0 || GetLE16(head.data(), kVersionAt) > kVersion) return false;
  genre = head[kGenreAt];
  // A zero in the file is raised to 1, as is the length below.
  beats = std::max<uint16_t>(1, GetLE16(head.data(), kBeatsAt));
  length = std::max<uint16_t>(1, GetLE16(head.data(), kLengthAt));
  if (!withHits) return true;
  const uint32_t count = GetLE32(head.data(), kCountAt);
  // The count is checked against what the file holds before anything is read.
  if (count > static_cast<uint64_t>(file.size() - static_cast<qint64>(kHeaderSize)) / kHitSize) return false;
  const QByteArray records = file.read(static_cast<qint64>(count * kHitSize));
  if (records.size() != static_cast<qsizetype>(count * kHitSize)) return false;
  hits_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const auto* r = reinterpret_cast<const uint8_t*>(records.constData()) + i * kHitSize;
    DrumHit hit;
    hit.measureOffset = GetLE16(r, hit_record::kMeasure);
    hit.beat = r[hit_record::kBeat];
    hit.position = GetLE16(r, hit_record::kPosition);
    hit.note = r[hit_record::kNote];
    hit.duration = GetLE16(r, hit_record::kDuration);
    hit.velocity = r[hit_record::kVelocity];
    // Going through AddHit corrects a header that is too small for its hits: a stated length of 2
    // with a hit in measure 3 ends as 4.
    AddHit(hit);
  }
  return true;
}

// The failure text tells the two cases apart: empty for a refused name, path and reason when
// writing failed. `failure` may be null.
bool CDrumData::Save(QString* failure) const {
  if (!IsValidDrumStyleName(name_)) {
    if (failure) failure->clear();
    return false;
  }
  // The exact file size: 10 hits take 15 + 90 = 105 bytes.
  QByteArray bytes(static_cast<qsizetype>(kHeaderSize + kHitSize * hits_.size()), '\0');
  auto* p = reinterpret_cast<uint8_t*>(bytes.data());
  std::memcpy(p, kMagic, sizeof kMagic);
  PutLE16(p, kVersionAt, kVersion);
  p[kGenreAt] = genre;
  PutLE16(p, kBeatsAt, beats);
  PutLE16(p, kLengthAt, length);
  PutLE32(p, kCountAt, static_cast<uint32_t>(hits_.size()));
  uint8_t* r = p + kHeaderSize;
  for (const DrumHit& h : hits_) {
    PutLE16(r, hit_record::kMeasure, h.measureOffset);
    r[hit_record::kBeat] = h.beat;
    PutLE16(r, hit_record::kPosition, h.position);
    r[hit_record::kNote] = h.note;
    PutLE16(r, hit_record::kDuration, h.duration);
    r[hit_record::kVelocity] = h.velocity;
    r += kHitSize;
  }
  QString reason;
  const QString path = GetFilePath(true);
  if (SaveBytes(path, bytes, &reason) == SaveStep::kNone) return true;
  if (failure) *failure = QDir::toNativeSeparators(path) + QStringLiteral("\n") + reason;
  return false;
}

// The style repeats from the start of its range: with start 4 and length 2, measure 7 is style
// measure 1. Adding n before the second remainder keeps measures before the range from going
// negative: measure 3 gives 1 too.
void CDrumData::BeginMeasure(int measure) {
  const int64_t m = int64_t{measure} - rangeStart;
  const int64_t n = std::max<int>(1, length);
  styleMeasure_ = static_cast<int>(((m % n) + n) % n);
  next_ = 0;
}

// Goes through the hits in stored order to the end, because those of one measure need not lie
// together. A negative style measure lets every hit through. The pointer is good until the hits
// are changed.
const DrumHit* CDrumData::NextHit() {
  while (next_ < hits_.size()) {
    const DrumHit& h = hits_[next_++];
    if (styleMeasure_ < 0 || h.measureOffset == styleMeasure_) return &h;
  }
  return nullptr;
}

// Measures are shown from 1, so 0-3 reads as 1 - 4; the tab sets off the name.
std::string CDrumData::FormatListText() const {
  char text[64];
  if (rangeEnd == kOpenEnd) std::snprintf(text, sizeof text, "%3i - ...\t", rangeStart + 1);
  else std::snprintf(text, sizeof text, "%3i - %-3i\t", rangeStart + 1, rangeEnd + 1);
  return text + name_;
}

// Sorted by name within each folder, not overall: the user's styles come first, then those program
// styles whose names are not listed yet.
std::vector<QString> ListDrumStyleNames() {
  std::vector<QString> names;
  for (const QString& folder : {GetDrumStyleFolder(), GetProgramDrumStyleFolder()}) {
    const QStringList files = QDir(folder).entryList({QStringLiteral("*") + kExtension}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
      CDrumData style;
      style.SetNameFromFileName(file);
      const QString name = FromCp1252(style.GetName());
      if (IsValidDrumStyleName(style.GetName()) && std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
    }
  }
  return names;
}
