// The event list's columns of every event: texts, titles, values, parsing and setting with undo, and
// the in-place editors; and the velocity texts.
#include "midi/model/event_columns.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "midi/model/midi_document_core.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_object.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "midi/model/song_edit_services.h"
#include "midi/model/song_time.h"
#include "midi/model/midi_undo_list.h"
#include "platform/resources.h"

namespace {

// String ids.
constexpr unsigned kNoteOnName = 20484;
// The id skipped here, 20485, is the note-off name, which GetKindName reaches as kNoteOnName + 1.
constexpr unsigned kPolyPressureName = 20486;
constexpr unsigned kProgramChangeName = 20488;
constexpr unsigned kChannelPressureName = 20489;
constexpr unsigned kPitchBendName = 20490;
constexpr unsigned kFirstMetaName = 20506;  // "# Number" .. "# Sequencer Specyfic"
// Indexed by controller number, so the names must stay consecutive: controller 7 is string 20587.
constexpr unsigned kFirstControllerName = 20580;
constexpr unsigned kUndefinedMetaName = 26160;
// Columns 0 to 9 take ten consecutive ids from here, which end just before kPitchTitle.
constexpr unsigned kFirstColumnTitle = 26161;  // "Status" .. "P6"
constexpr unsigned kPitchTitle = 26171;
constexpr unsigned kPressureTitle = 26172;
constexpr unsigned kSysExName = 26173;
constexpr unsigned kTimeCodeName = 26174;
constexpr unsigned kSongPositionName = 26175;
constexpr unsigned kSongSelectName = 26176;
constexpr unsigned kSimpleName = 26177;
// The key texts are indexed by 7 + key: -7 is string 26178, 0 is 26185 and 7 is 26192.
constexpr unsigned kFirstKeyText = 26178;  // "7 b" .. "7 #"
constexpr unsigned kMajorText = 26193;
// Minor comes before major here, the reverse of kMajorText and the id after it, so this pair is
// picked by name and not by adding the mode byte.
constexpr unsigned kLowerMinorText = 26195;
constexpr unsigned kLowerMajorText = 26196;

// Two markers share the range of column values: kNone for a column that holds nothing, kText for
// one whose content is a string. Test for both before using a value as a number.
constexpr int32_t kNone = CMidiEvent::kColumnNoValue;
constexpr int32_t kText = CMidiEvent::kColumnText;

// 0 shows velocities as stored, 1 as percentages. FormatVelocity and ParseVelocity both read it,
// so a text has to be parsed in the mode it was made in.
int g_velocityMode = 0;

std::string Format(const char* pattern, unsigned long a) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, pattern, a);
  return buffer;
}

// Notes pass this test too, so code meant for controllers, programs, pressure or pitch bend must
// also check IsNote before casting to CChannelEvent.
bool IsChannelKind(const CMidiEvent& e) { return e.IsMidiEvent() && e.status() >= 0x80 && e.status() < 0xF0; }
bool IsMeta(const CMidiEvent& e) { return e.status() == 0xFF; }
// An unchecked downcast: call it after IsMeta has returned true.
const CMetaEvent& Meta(const CMidiEvent& e) { return static_cast<const CMetaEvent&>(e); }

// Meta data as text types show it.
bool IsTextMeta(int type) { return type >= 1 && type <= 15; }

// Types 0 to 7 map straight onto the first eight names. The later types have gaps between their
// numbers, so each gets its place by hand: a tempo is string 20506 + 10 = 20516.
unsigned MetaNameId(int type) {
  switch (type) {
    case 0x00: case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07:
      return kFirstMetaName + type;
    case kMetaChannelPrefix: return kFirstMetaName + 8;
    case kMetaEndOfTrack: return kFirstMetaName + 9;
    case kMetaTempo: return kFirstMetaName + 10;
    case kMetaSmpteOffset: return kFirstMetaName + 11;
    case kMetaTimeSignature: return kFirstMetaName + 12;
    case kMetaKeySignature: return kFirstMetaName + 13;
    case 0x7F: return kFirstMetaName + 14;
    default: return kUndefinedMetaName;
  }
}

// Microseconds a quarter, stored as three bytes with the highest first: 07 A1 20 gives 500000. It
// checks for null but not for length, so callers make sure of three bytes first.
uint32_t TempoOf(const CMidiEvent& e) {
  const uint8_t* d = e.GetDataPointer();
  return d ? (uint32_t{d[0]} << 16) | (uint32_t{d[1]} << 8) | d[2] : 0;
}

// Verse n (from 1) of a lyric: verses are separated by 0x19.
std::string Verse(const CMidiEvent& e, int n) {
  const auto* d = reinterpret_cast<const char*>(e.GetDataPointer());
  const uint32_t length = e.GetDataLength();
  uint32_t start = 0;
  // Each round steps past one separator. When the separators run out before verse n, the verse
  // does not exist and the result is empty, the same as for a verse that is present but blank.
  for (int v = 1; v < n; ++v) {
    const void* sep = d ? std::memchr(d + start, 0x19, length - start) : nullptr;
    if (!sep) return {};
    start = static_cast<uint32_t>(static_cast<const char*>(sep) - d) + 1;
  }
  // After a separator that ends the data, start equals length. That is a valid empty last verse,
  // so only a start beyond the length is refused.
  if (!d || start > length) return {};
  const void* sep = std::memchr(d + start, 0x19, length - start);
  const uint32_t end = sep ? static_cast<uint32_t>(static_cast<const char*>(sep) - d) : length;
  return std::string(d + start, end - start);
}

// A decimal number with nothing after it (spaces after it allowed when asked).
bool ParseDecimal(const std::string& text, int64_t* value, bool trailingSpaces, size_t* end = nullptr) {
  // With `end` null the whole text must be the number. With `end` given, parsing stops after the
  // digits and the caller judges the rest. On failure `value` is left untouched.
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  const size_t digits = i;
  int64_t v = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    v = v * 10 + (text[i++] - '0');
    // Checked after each digit, so the 64-bit sum cannot overflow however long the text is, and an
    // accepted number fits an int with either sign.
    if (v > INT_MAX) return false;
  }
  if (i == digits) return false;
  if (end) *end = i;
  if (trailingSpaces)
    while (i < text.size() && text[i] == ' ') ++i;
  if (!end && i != text.size()) return false;
  *value = negative ? -v : v;
  return true;
}

// Null when no document is current; the callers here check for that and still carry out the edit.
MidiDocumentCore* Doc() { return CurrentMidDoc(); }

// The sharps (positive) or flats of a key text: "C", "2 b", "7 #", or a number; kNoKey when none.
constexpr int kNoKey = INT_MIN;
// "2 b" gives -2, "7 #" gives 7 and "-3" gives -3. The range is not checked here: ParseColumnText
// passes the result to IsValidColumnValue, which limits it to -7..7.
int ParseKeyText(const std::string& text) {
  std::string t = text;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  if (t == "C" || t == "c") return 0;
  int64_t n = 0;
  size_t end = 0;
  if (!ParseDecimal(t, &n, false, &end)) return kNoKey;
  size_t i = end;
  while (i < t.size() && t[i] == ' ') ++i;
  if (i == t.size()) return end == t.size() ? static_cast<int>(n) : kNoKey;
  // A sign and a letter together, as in "-3 b", are refused, and exactly one character may follow
  // the number and its spaces.
  if (n < 0 || i + 1 != t.size()) return kNoKey;
  if (t[i] == 'b') return -static_cast<int>(n);
  if (t[i] == '#') return static_cast<int>(n);
  return kNoKey;
}

// The value picker a column edits with, 0 for none.
int ColumnPicker(const CMidiEvent& e, int column) {
  if (e.IsNote()) return column == 4 ? ColumnEditorFactory::kPitchPicker : 0;
  // The length check covers both bytes of a key signature, key and mode, so a damaged one gets no
  // picker.
  if (!IsMeta(e) || Meta(e).type() != kMetaKeySignature || e.GetDataLength() < 2) return 0;
  return column == 5 ? ColumnEditorFactory::kKeyPicker : column == 6 ? ColumnEditorFactory::kModePicker : 0;
}

void MarkModified() {
  if (MidiDocumentCore* doc = Doc()) doc->SetModifiedFlag(true);
}

// A change of the song's timing: the views redraw everything, the consoles follow.
void NotifyTimingChange() {
  MidiDocumentCore* doc = Doc();
  if (!doc) return;
  CMidiUpdateHint hint;
  // No single track is named, because a timing change shifts the display of all of them.
  hint.track = kNoTrack;
  doc->NotifyViews(nullptr, kUpdateSongLength, &hint);
  // consoleQuiet holds back just the console message; the views have been told by then.
  if (!doc->consoleQuiet) doc->NotifyConsoles(kConsolePosition, 0);
}

}  // namespace

// ---- velocity texts ----

int VelocityDisplayMode() { return g_velocityMode; }
void SetVelocityDisplayMode(int mode) { g_velocityMode = mode ? 1 : 0; }

// In percent mode 63 is added before dividing, to round to the nearest: 100 gives 10063 / 127 =
// 79, and 127 gives 100. The clamp keeps a negative input from becoming a huge unsigned number.
std::string FormatVelocity(int velocity) {
  const unsigned v = static_cast<unsigned>(std::clamp(velocity, 0, 255));
  if (g_velocityMode == 0) return std::to_string(v);
  return std::to_string((v * 100 + 63) / 127) + " %";
}

// Text that does not fit is cut, and the buffer is still terminated. The result counts the
// characters copied without the terminator, 0 when there is no buffer.
int FormatVelocity(int velocity, char* buffer, size_t size) {
  const std::string text = FormatVelocity(velocity);
  if (!buffer || size == 0) return 0;
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// 255 is the failure result, outside the range of velocities. Zero is a failure too, both typed as
// such and when a percentage comes to 0.
int ParseVelocity(const std::string& text) {
  int64_t n = 0;
  size_t end = 0;
  // ParseDecimal runs first and fails on an empty text, so text[0] exists when the sign is tested.
  if (!ParseDecimal(text, &n, false, &end) || text[0] == '-' || text[0] == '+') return 255;
  size_t i = end;
  while (i < text.size() && text[i] == ' ') ++i;
  // The percent sign is optional in percent mode. In the plain mode it is left over and makes the
  // next check fail.
  if (g_velocityMode == 1 && i < text.size() && text[i] == '%') ++i;
  if (i != text.size()) return 255;
  // The inverse of FormatVelocity, rounded: "50 %" gives 6400 / 100 = 64, which is shown as 50 %
  // again. "101" gives 128 and is refused below.
  if (g_velocityMode == 1) n = (n * 127 + 50) / 100;
  return n == 0 || n > 127 ? 255 : static_cast<int>(n);
}

// ---- column texts ----

int CMidiEvent::GetColumnCount() const {
  if (!IsMeta(*this)) return 5;
  const int type = Meta(*this).type();
  if (type == kMetaLyric) return 8;
  if ((type >= 1 && type <= 15) || type == kMetaTempo) return 5;
  // Data byte k sits in column 5 + k, so the last column is the length plus 4: four bytes end at
  // column 8. The cap is applied before the cast, so a huge length cannot turn negative.
  return static_cast<int>(std::min<uint32_t>(GetDataLength(), 0x10000)) + 4;
}

std::string CMidiEvent::GetColumnTitle(int column) const {
  if ((status_ & 0xF0) == 0xA0 && IsChannelKind(*this) && (column == 4 || column == 5))
    return LoadResString8(column == 4 ? kPitchTitle : kPressureTitle);
  // A program change uses the program's name as the title of column 5, not a fixed string.
  if ((status_ & 0xF0) == 0xC0 && IsChannelKind(*this) && column == 5) return GetColumn5Text();
  if (column < 0 || column > 9) return {};
  return LoadResString8(kFirstColumnTitle + column);
}

std::string CMidiEvent::GetKindName() const {
  if (IsNote()) return LoadResString8(IsNoteOn() ? kNoteOnName : kNoteOnName + 1);
  // Without the high bit this is no MIDI status, so the bare number is shown in hex.
  if (!(status_ & 0x80)) return Format("%2lX", status_);
  if (IsChannelKind(*this)) {
    switch (status_ & 0xF0) {
      case 0xA0: return LoadResString8(kPolyPressureName);
      case 0xB0: return LoadResString8(kFirstControllerName + static_cast<const CChannelEvent*>(this)->data1());
      case 0xC0: return LoadResString8(kProgramChangeName);
      case 0xD0: return LoadResString8(kChannelPressureName);
      case 0xE0: return LoadResString8(kPitchBendName);
      // Reached by status 0x80 or 0x90 on an event that IsNote does not accept.
      default: return Format("%2lX", status_);
    }
  }
  switch (status_) {
    case 0xF0: case 0xF7: return LoadResString8(kSysExName);
    case 0xF1: return LoadResString8(kTimeCodeName);
    case 0xF2: return LoadResString8(kSongPositionName);
    case 0xF3: return LoadResString8(kSongSelectName);
    case 0xFF: return LoadResString8(MetaNameId(Meta(*this).type()));
    default: return LoadResString8(kSimpleName);
  }
}

std::string CMidiEvent::GetChannelText() const {
  // Channels are stored from 0 and shown from 1: a stored 9 reads "10". ParseColumnText takes the
  // 1 off again.
  if (!IsChannelKind(*this) || GetChannel() > 15) return {};
  return Format("%2u", static_cast<unsigned>(GetChannel() + 1));
}

std::string CMidiEvent::GetTimeText() const { return FormatMidiTime(GetTime(), kTimeDisplay, false); }

std::string CMidiEvent::GetColumn4Text() const {
  if ((status_ & 0xF0) == 0xA0 && IsChannelKind(*this)) {
    const auto* c = static_cast<const CChannelEvent*>(this);
    return TheEventListNamesService().KeyLabel(static_cast<int8_t>(track_), c->GetChannel(), c->data1());
  }
  if (status_ == 0xF1) return Format("%4u", static_cast<const CSystemEvent*>(this)->data1());
  if (IsMeta(*this) && Meta(*this).type() == kMetaLyric) return {};
  return {};
}

std::string CMidiEvent::GetColumn5Text() const {
  if (IsChannelKind(*this) && !IsNote()) {
    const auto* c = static_cast<const CChannelEvent*>(this);
    switch (status_ & 0xF0) {
      case 0xA0: case 0xB0: case 0xD0: return Format("%4u", status_ == 0xD0 ? c->data1() : c->data2());
      case 0xC0: return TheEventListNamesService().ProgramName(static_cast<int8_t>(track_), c->GetChannel(), c->data1());
      // Pitch bend is a 14-bit number with its low seven bits in data1: data1 0 and data2 64 give
      // 8192, the middle position.
      case 0xE0: return Format("%4u", c->data1() + 128u * c->data2());
      default: return {};
    }
  }
  if (status_ == 0xF1) return Format("%4u", static_cast<const CSystemEvent*>(this)->data2());
  if (!IsMeta(*this)) return {};
  const int type = Meta(*this).type();
  const uint8_t* d = GetDataPointer();
  const uint32_t n = GetDataLength();
  char buffer[64];
  if (type == kMetaLyric) return Verse(*this, 1);
  // The text has no terminator of its own, so the string is built from pointer and length.
  if (IsTextMeta(type)) return d ? std::string(reinterpret_cast<const char*>(d), n) : std::string();
  // Each type below asks for the bytes it prints. An event too short for its type falls through to
  // the generic value at the end instead of being read past its data.
  if (type == kMetaChannelPrefix && n >= 1) return Format("%u", d[0]);
  if (type == kMetaTempo && n >= 3) return Format("%lu", TempoOf(*this));
  if (type == kMetaSmpteOffset && n >= 5) {
    std::snprintf(buffer, sizeof buffer, "%2u %2u %2u %2u %2u", d[0], d[1], d[2], d[3], d[4]);
    return buffer;
  }
  if (type == kMetaTimeSignature && n >= 4) {
    // The denominator is stored as a power of two: bytes 6 and 3 print as 6/8. Limiting the power
    // to 31 keeps the shift defined for damaged data.
    std::snprintf(buffer, sizeof buffer, "%u/%u   %u   %u", d[0], 1u << std::min<unsigned>(d[1], 31), d[2], d[3]);
    return buffer;
  }
  if (type == kMetaKeySignature && n >= 2) {
    // Flats are stored as a negative byte: 0xFD is -3, string 26182. The clamp keeps damaged data
    // inside the fifteen key texts.
    const int key = std::clamp<int>(static_cast<int8_t>(d[0]), -7, 7);
    return LoadResString8(kFirstKeyText + 7 + key) + "  " + LoadResString8(kMajorText + (d[1] ? 1 : 0));
  }
  // Types without a format of their own show their first data byte, and nothing when they have no
  // data.
  const int32_t v = GetColumnValue(5);
  return v == kNone ? std::string() : Format("%lu", static_cast<unsigned long>(static_cast<uint32_t>(v)));
}

std::string CMidiEvent::GetColumnText(int column) const {
  switch (column) {
    case 0: return GetKindName();
    case 1: return GetChannelText();
    case 2: return GetTimeText();
    case 3: return GetColumn3Text();
    case 4: return GetColumn4Text();
    case 5: return GetColumn5Text();
    default: break;
  }
  if (IsMeta(*this) && column > 5) {
    const int type = Meta(*this).type();
    // Column 5 is verse 1, so column 6 asks for verse 2.
    if (type == kMetaLyric && column <= 8) return Verse(*this, column - 4);
    if (type == kMetaTimeSignature && column == 6 && GetDataLength() >= 2)
      return Format("%u", 1u << std::min<unsigned>(GetDataPointer()[1], 31));
    if (type == kMetaKeySignature && column == 6 && GetDataLength() >= 2)
      return LoadResString8(GetDataPointer()[1] ? kLowerMinorText : kLowerMajorText);
  }
  // Text columns not handled above show nothing, since their marker is not a number to print.
  const int32_t v = GetColumnValue(column);
  return v == kNone || v == kText ? std::string() : Format("%lu", static_cast<unsigned long>(static_cast<uint32_t>(v)));
}

// ---- values ----

int32_t CMidiEvent::GetColumnValue(int column) const {
  if (!IsMeta(*this)) {
    if (column == 0) return status_;
    if (column == 2) return GetTime();
    // For a note this base version knows the channel but not length, pitch or velocity;
    // CNoteEvent::GetColumnValue supplies those.
    if (!IsChannelKind(*this) || IsNote()) return column == 1 && IsChannelKind(*this) ? GetChannel() : kNone;
    const auto* c = static_cast<const CChannelEvent*>(this);
    if (column == 1) return c->GetChannel();
    switch (status_ & 0xF0) {
      case 0xA0: return column == 4 ? c->data1() : column == 5 ? c->data2() : kNone;
      // The controller number has no column value: it shows up as the event's name in column 0.
      case 0xB0: return column == 5 ? c->data2() : kNone;
      case 0xC0: case 0xD0: return column == 5 ? c->data1() : kNone;
      case 0xE0: return column == 5 ? c->data1() + 128 * c->data2() : kNone;
      default: return kNone;
    }
  }
  if (column == 0) return status_;
  if (column == 2) return GetTime();
  if (column < 5) return kNone;
  const int type = Meta(*this).type();
  const uint8_t* d = GetDataPointer();
  const uint32_t n = GetDataLength();
  // Tested before the data bytes, so that the first letter of a text is not taken for a number.
  if (IsTextMeta(type) && (column == 5 || (type == kMetaLyric && column <= 9))) return kText;
  if (column == 5) {
    if (type == kMetaTempo) {
      if (n != 3) return kNone;
      const uint32_t q = TempoOf(*this);
      if (q == 0) return kNone;  // a damaged tempo has no rate
      // Quarters a minute, rounded to the nearest: 500000 gives 60250000 / 500000 = 120.
      return static_cast<int32_t>((q / 2 + 60000000u) / q);
    }
    if (n == 0) return kNone;
    // The key byte is signed, so three flats come back as -3 and not as 253.
    return type == kMetaKeySignature ? static_cast<int8_t>(d[0]) : d[0];
  }
  // Both limits matter: the column count can exceed the data a type really holds, as a damaged
  // tempo shows.
  if (column <= GetColumnCount() && static_cast<uint32_t>(column - 5) < n) return d[column - 5];
  return kNone;
}

bool CMidiEvent::IsValidColumnValue(int column, int32_t value) const {
  // The range for columns without a rule of their own. A text column accepts just the marker,
  // because its content goes through SetMetaText and not through a number.
  auto base = [&]() {
    if (column == 0) return value >= 0x80 && value <= 0xFF;
    if (column == 2) return value >= 0 && value <= 0x7FFFFFFE;
    if (GetColumnValue(column) == kText) return value == kText;
    return value >= 0 && value <= 127;
  };
  if (IsChannelKind(*this)) {
    if (column == 1) return value >= 0 && value <= 15;
    // 16383 is the largest 14-bit value, 127 + 128 * 127.
    if ((status_ & 0xF0) == 0xE0 && !IsNote() && column == 5) return value >= 0 && value <= 16383;
    return base();
  }
  if (!IsMeta(*this) || column < 5) return base();
  const int type = Meta(*this).type();
  if (type < 0x10 && (column == 5 || (type == kMetaLyric && column <= 9))) return value == kText;
  if (column == 5 && type == kMetaTempo) return value >= 1 && value <= 600;
  if (column == 5 && type == kMetaKeySignature) return value >= -7 && value <= 7;
  if (column <= GetColumnCount()) return value >= 0 && value <= 255;
  return base();
}

// `value` is written before the range check, so it may hold a number out of range when the result
// is false. Callers must look at the result first.
bool CMidiEvent::ParseColumnText(int column, const std::string& text, int32_t* value) const {
  if (column == 5 && IsMeta(*this) && Meta(*this).type() == kMetaKeySignature) {
    const int key = ParseKeyText(text);
    if (key == kNoKey) return false;
    if (value) *value = key;
    return IsValidColumnValue(5, key);
  }
  if (column == 2) {
    const int32_t t = ParseMidiTime(text, false);
    if (t == kNone) return false;
    if (value) *value = t;
    return IsValidColumnValue(2, t);
  }
  // Any text will do here and `value` stays unset; SetColumnFromText then passes the text itself
  // to SetMetaText.
  if (GetColumnValue(column) == kText) return true;
  int64_t n = 0;
  if (column == 1 && IsChannelKind(*this)) {
    // The first character must be a digit, which rules out a sign. "1" is stored as 0, while "0"
    // becomes -1 and fails the range check.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) || !ParseDecimal(text, &n, false)) return false;
    if (value) *value = static_cast<int32_t>(n - 1);
    return IsValidColumnValue(1, static_cast<int32_t>(n - 1));
  }
  if (!ParseDecimal(text, &n, false)) return false;
  if (value) *value = static_cast<int32_t>(n);
  return IsValidColumnValue(column, static_cast<int32_t>(n));
}

namespace {

constexpr uint8_t kVerseSeparator = 0x19;

// The lyric's data with verse `index` (0 for the first) replaced by `text`: missing verses are
// added empty, and an emptied last verse goes with the separator before it.
std::string WithVerse(const std::string& data, size_t index, const std::string& text) {
  // There is one verse from the start, so empty data counts as a single blank verse and front()
  // below is valid.
  std::vector<std::string> verses(1);
  for (const char c : data) {
    if (static_cast<uint8_t>(c) == kVerseSeparator) verses.emplace_back();
    else verses.back() += c;
  }
  // Setting index 2 of "a" to "c" gives "a", two separators and "c": the verse in between is
  // blank.
  if (index >= verses.size()) verses.resize(index + 1);
  verses[index] = text;
  // A blank verse in the middle stays, or the later ones would move up a column. The first verse
  // stays too, even as the last one left.
  if (text.empty() && index + 1 == verses.size() && index > 0) verses.pop_back();
  std::string out = verses.front();
  for (size_t i = 1; i < verses.size(); ++i) out += static_cast<char>(kVerseSeparator) + verses[i];
  return out;
}

}  // namespace

// Like the other setters it returns 0 when nothing changed, otherwise the update code that the
// caller passes to NotifyViews.
int CMidiEvent::SetColumnFromText(int column, const std::string& text) {
  int32_t v = 0;
  if (!ParseColumnText(column, text, &v)) return 0;
  if (GetColumnValue(column) == kText) return IsMeta(*this) ? SetMetaText(column, text) : 0;
  return SetColumnValue(column, v);
}

int CMidiEvent::SetMetaText(int column, const std::string& text) {
  auto& meta = static_cast<CMetaEvent&>(*this);
  const uint8_t* d = GetDataPointer();
  const std::string data(reinterpret_cast<const char*>(d), d ? GetDataLength() : 0);
  std::string next;
  if (meta.type() == kMetaLyric) {
    const size_t index = static_cast<size_t>(column - 5);
    const size_t verses = static_cast<size_t>(std::count(data.begin(), data.end(), static_cast<char>(kVerseSeparator))) + 1;
    if (index >= verses && text.empty()) return 0;  // an empty text adds no verse
    next = WithVerse(data, index, text);
  } else {
    if (column != 5) return 0;
    next = text;
  }
  // Unchanged text leaves neither an undo record nor a modified document.
  if (next == data) return 0;
  // The undo record has to be made while the event still holds its old data; every setter here
  // keeps this order.
  RecordUndoChange(nullptr);
  meta.SetData(reinterpret_cast<const uint8_t*>(next.data()), static_cast<uint32_t>(next.size()));
  MarkModified();
  return kUpdateEventsChanged;
}

int CMidiEvent::SetColumnValue(int column, int32_t value) {
  if (!IsValidColumnValue(column, value)) return 0;
  MidiDocumentCore* doc = Doc();
  if (column == 2) {
    // With no time range and no objects selected, the edit position follows the typed time. This
    // comes before the comparison, so it happens even when the event's own time stays the same.
    if (doc && doc->selStart >= doc->selEnd && doc->sequence.selection().IsEmpty())
      doc->selStart = doc->selEnd = value;
    if (value == GetTime()) return 0;
    RecordUndoChange(nullptr);
    SetTime(value);
    MarkModified();
    // The event now has a new time but its old place in the track's list. The caller must reorder
    // it, as StoreColumnEditor does on column 2.
    return kUpdateEventsMoved;
  }
  if (column == 0) {
    // The status may change within the event's kind only: its object stays what it is.
    const bool sameKind = IsChannelKind(*this) ? (value & 0xF0) == (status_ & 0xF0) : !IsMeta(*this) || value == 0xFF;
    // Channel events are turned away altogether, since their low four bits are the channel, which
    // column 1 sets.
    if (value == status_ || !sameKind || IsChannelKind(*this)) return 0;
    RecordUndoChange(nullptr);
    status_ = static_cast<uint8_t>(value);
    MarkModified();
    return kUpdateEventsChanged;
  }
  if (IsChannelKind(*this)) {
    if (column == 1) {
      if (value == GetChannel()) return 0;
      RecordUndoChange(nullptr);
      SetChannel(value);
      MarkModified();
      return kUpdateEventsChanged;
    }
    // CNoteEvent sets a note's own columns, because both halves have to change together.
    if (IsNote() || GetColumnValue(column) == kNone) return 0;
    auto* c = static_cast<CChannelEvent*>(this);
    if (GetColumnValue(column) == value) return 0;
    RecordUndoChange(nullptr);
    switch (status_ & 0xF0) {
      case 0xA0:
        if (column == 4) c->set_data1(value);
        else c->set_data2(value);
        break;
      case 0xB0: c->set_data2(value); break;
      case 0xC0: case 0xD0: c->set_data1(value); break;
      case 0xE0:
        // Splits the number into two 7-bit halves: 8200 becomes 8 in data1 and 64 in data2.
        c->set_data1(value & 0x7F);
        c->set_data2((value >> 7) & 0x7F);
        break;
      default: break;
    }
    MarkModified();
    return kUpdateEventsChanged;
  }
  if (!IsMeta(*this) || column < 5) return 0;
  auto& meta = static_cast<CMetaEvent&>(*this);
  const int type = meta.type();
  if (IsTextMeta(type)) return 0;
  if (column == 5 && type == kMetaTempo) {
    if (GetDataLength() != 3) return 0;
    const uint32_t tempo = static_cast<uint32_t>((value / 2 + 60000000) / value);
    // Compares microseconds, not rates. A stored 499999 also shows as 120, yet setting 120 still
    // changes it, to 500000.
    if (tempo == TempoOf(*this)) return 0;
    BeginMidiUndoGroup(nullptr, kUndoTagSongLength);
    RecordUndoChange(nullptr);
    // Highest byte first, the order TempoOf reads.
    const uint8_t bytes[3] = {uint8_t(tempo >> 16), uint8_t(tempo >> 8), uint8_t(tempo)};
    meta.SetData(bytes, 3);
    EndMidiUndoGroup(nullptr, kUndoTagSongLength);
    MarkModified();
    // Sent after the new bytes are in place, so that whatever redraws in answer reads the new
    // tempo.
    NotifyTimingChange();
    return kUpdateEventsChanged;
  }
  const uint32_t index = static_cast<uint32_t>(column - 5);
  // Guards the direct write into the data below: an edit can replace an existing byte but not
  // lengthen the event.
  if (column > GetColumnCount() || index >= GetDataLength()) return 0;
  // Read as signed for the key, so that it compares equal to a value such as -3.
  const int32_t stored = type == kMetaKeySignature && column == 5 ? static_cast<int8_t>(GetDataPointer()[0])
                                                                    : GetDataPointer()[index];
  if (stored == value) return 0;
  // Key signatures are announced like time signatures. Other types get an untagged undo group and
  // no timing message.
  const bool timing = type == kMetaTimeSignature || type == kMetaKeySignature;
  BeginMidiUndoGroup(nullptr, timing ? kUndoTagSongLength : 0);
  RecordUndoChange(nullptr);
  // The cast stores a negative key as its signed byte: -3 becomes 0xFD.
  meta.MutableData()[index] = static_cast<uint8_t>(value);
  EndMidiUndoGroup(nullptr, timing ? kUndoTagSongLength : 0);
  MarkModified();
  if (timing) NotifyTimingChange();
  return kUpdateEventsChanged;
}

// ---- in-place editors ----

MidiColumnEditor* CMidiEvent::CreateColumnEditor(int column, void* parent, void* view) {
  // Returns null for a column that cannot be edited in place: the name, or one without a value.
  if (column == 0 || (column != 2 && GetColumnValue(column) == kNone)) return nullptr;
  ColumnEditorFactory& factory = TheColumnEditorFactory();
  const int track = static_cast<int8_t>(track_);
  MidiColumnEditor* editor = nullptr;
  if (const int picker = ColumnPicker(*this, column))
    editor = factory.CreatePicker(picker, column, parent, view, *this, track);
  // The plain editor also steps in when the factory has no picker to give.
  if (!editor) editor = factory.Create(column, column == 1 && IsChannelKind(*this), parent, view, *this, track);
  if (editor) LoadColumnEditor(column, *editor);
  return editor;
}

int CMidiEvent::LoadColumnEditor(int column, MidiColumnEditor& editor) {
  if (column == 0 || column == 3 || (column != 2 && GetColumnValue(column) == kNone)) return 0;
  if (column == 1 && IsChannelKind(*this)) {
    editor.SetChannel(GetChannel());
    return 1;
  }
  if (ColumnPicker(*this, column)) {
    // A key's own text: column 5 of a key signature also names the mode.
    const int32_t v = GetColumnValue(column);
    editor.SetChoice(v);
    // The shown text of a key signature has the mode after the key, which ParseKeyText would
    // refuse on the way back, so the editor gets the key alone.
    editor.SetText(column == 5 && IsMeta(*this) ? LoadResString8(kFirstKeyText + 7 + std::clamp(v, -7, 7))
                                                : GetColumnText(column));
    return 1;
  }
  editor.SetText(GetColumnText(column));
  MidiDocumentCore* doc = Doc();
  // Opening the editor on a time moves the edit position to the event, under the same condition as
  // in SetColumnValue.
  if (column == 2 && doc && doc->selStart >= doc->selEnd && doc->sequence.selection().IsEmpty())
    doc->selStart = doc->selEnd = GetTime();
  return 1;
}

int CMidiEvent::StoreColumnEditor(int column, MidiColumnEditor& editor) {
  const int choice = editor.Choice();
  // A channel comes first, then a picked choice, and the typed text when nothing was picked.
  const int code = column == 1 && IsChannelKind(*this) ? SetColumnValue(1, editor.Channel())
                   : choice != MidiColumnEditor::kNoChoice ? SetColumnValue(column, choice)
                                                           : SetColumnFromText(column, editor.Text());
  if (!code) return 0;
  if (column == 2) {
    // Must come before the views are notified, so that they find the list in time order.
    if (CMidiTrack* t = GetTrack()) t->ReorderEvent(listPos_);
  }
  // A move names no view as its source, because the rows change places; other changes name the
  // editor's own view.
  NotifyViews(code, column == 2 ? nullptr : editor.OwnerView());
  return code;
}

void CMidiEvent::DestroyColumnEditor(MidiColumnEditor* editor) {
  if (editor) TheColumnEditorFactory().Destroy(editor);
}

// ---- note columns ----

namespace {

constexpr unsigned kVelocityTitle = 32988;

// The note-on and note-off of a note row, or null halves.
std::pair<CNoteEvent*, CNoteEvent*> NoteHalves(CNoteEvent& n) {
  // Starts from either half and goes by way of the note-on, so both rows of a note yield the same
  // pair.
  CNoteEvent* on = n.IsNoteOn() ? &n : AsNoteEvent(n.GetPartner());
  CNoteEvent* off = on ? AsNoteEvent(on->GetPartner()) : nullptr;
  return {on, off};
}

}  // namespace

std::string CNoteEvent::GetColumnTitle(int column) const {
  if (column == 4) return LoadResString8(kPitchTitle);
  if (column == 5) return LoadResString8(kVelocityTitle);
  return CMidiEvent::GetColumnTitle(column);
}

std::string CNoteEvent::GetColumn3Text() const {
  // INT_MAX stands for a note without a known length, shown as a blank cell. IsValidColumnValue
  // refuses the same number as input.
  const int32_t length = GetNoteLength();
  return length == INT_MAX ? std::string() : FormatMidiTime(length, kTimeDisplay, true);
}

std::string CNoteEvent::GetColumn4Text() const {
  return TheEventListNamesService().KeyLabel(static_cast<int8_t>(track()), GetChannel(), GetPitch());
}

std::string CNoteEvent::GetColumn5Text() const { return FormatVelocity(GetVelocity()); }

int32_t CNoteEvent::GetColumnValue(int column) const {
  switch (column) {
    case 3: return GetNoteLength();
    case 4: return GetPitch();
    // The stored velocity, whatever the display mode; the percentage exists just in the texts.
    case 5: return GetVelocity();
    default: return CMidiEvent::GetColumnValue(column);
  }
}

bool CNoteEvent::IsValidColumnValue(int column, int32_t value) const {
  if (column == 3) return value >= 0 && value != INT_MAX;
  if (column == 5) return value >= 0 && value <= 127;
  return CMidiEvent::IsValidColumnValue(column, value);
}

bool CNoteEvent::ParseColumnText(int column, const std::string& text, int32_t* value) const {
  int32_t v = 0;
  if (column == 3) {
    // The flag asks for a length instead of a position, matching the flag GetColumn3Text formats
    // with.
    v = ParseMidiTime(text, true);
    if (v == kNone) return false;
  } else if (column == 5) {
    // Follows the display mode, so "50 %" arrives here as 64.
    v = ParseVelocity(text);
    if (v == 255) return false;
  } else {
    return CMidiEvent::ParseColumnText(column, text, value);
  }
  if (value) *value = v;
  return IsValidColumnValue(column, v);
}

int CNoteEvent::SetColumnValue(int column, int32_t value) {
  if (column != 1 && (column < 2 || column > 5)) return CMidiEvent::SetColumnValue(column, value);
  if (!IsValidColumnValue(column, value)) return 0;
  // Has to run before the halves are looked up: the times and partners used below are those of the
  // note after merging.
  MergeTieChain();
  auto [on, off] = NoteHalves(*this);
  // A note missing a half can still be moved in time as a single event; its other columns are
  // refused.
  if (!on || !off) return column == 2 ? CMidiEvent::SetColumnValue(column, value) : 0;
  const int32_t start = on->OwnTime(), end = off->OwnTime();
  switch (column) {
    case 2:
      if (IsNoteOff()) {
        // The note-off's row: the note ends there.
        if (value == end || value < start) return 0;
        // On this row just the end moves, so the length changes and the start stays.
        off->RecordUndoChange(nullptr);
        off->SetTime(value);
      } else {
        if (value == start) return 0;
        on->RecordUndoChange(nullptr);
        off->RecordUndoChange(nullptr);
        on->SetTime(value);
        // Keeps the length: a note from 480 to 720 moved to 960 ends at 1200. Both times were read
        // before the note-on was moved.
        off->SetTime(value + (end - start));
      }
      MarkModified();
      return kUpdateEventsMoved;
    case 3:
      if (value == end - start) return 0;
      off->RecordUndoChange(nullptr);
      // The length counts from the start: 240 on a note at 480 puts the note-off at 720.
      off->SetTime(start + value);
      MarkModified();
      return kUpdateEventsMoved;
    default: break;
  }
  if (GetColumnValue(column) == value) return 0;
  // Channel, pitch and velocity go to both halves, so that they keep matching. Each half gets its
  // own undo record before its change.
  for (CNoteEvent* half : {on, off}) {
    half->RecordUndoChange(nullptr);
    if (column == 1) half->SetChannel(value);
    else if (column == 4) half->SetPitch(value);
    else half->SetVelocity(value);
  }
  MarkModified();
  return kUpdateEventsChanged;
}

int CNoteEvent::LoadColumnEditor(int column, MidiColumnEditor& editor) {
  // The base version turns column 3 away, so the note length is loaded here.
  if (column != 3) return CMidiEvent::LoadColumnEditor(column, editor);
  editor.SetText(GetColumn3Text());
  return 1;
}

int CNoteEvent::StoreColumnEditor(int column, MidiColumnEditor& editor) {
  int32_t value = 0;
  const int choice = editor.Choice();
  if (column == 1) value = editor.Channel();
  else if (choice != MidiColumnEditor::kNoChoice) value = choice;
  else if (!ParseColumnText(column, editor.Text(), &value)) return 0;
  const int code = SetColumnValue(column, value);
  if (!code) return 0;
  // Looked up after the change, since SetColumnValue may have merged a tie chain.
  auto [on, off] = NoteHalves(*this);
  if (code == kUpdateEventsMoved && on && off) {
    CMidiTrack* t = on->GetTrack();
    if (t) {
      t->ReorderEvent(on->list_position());
      // The note-off's position is read now and not earlier, because moving the note-on may have
      // shifted it.
      t->ReorderEvent(off->list_position());
      // The overlap cleanup may swallow the note into another.
      if (t->MergeOverlappingNotes(on->list_position(), editor.OwnerView()) == kUpdateEventsRemoved) return code;
    }
  }
  // A note swallowed by the overlap cleanup has returned above, so it is not used again here.
  NotifyViews(code, editor.OwnerView());
  return code;
}
