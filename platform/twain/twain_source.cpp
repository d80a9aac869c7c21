/*
 * Runs one scanner at a time through SANE and turns its data into packed bottom-up DIBs. Calls go
 * in order: LoadManager, OpenSource, settings, AcquireNative, then CloseSource or UnloadManager.
 * Capabilities are translated to option names and end in GetOption, SetOption or SetOptionText,
 * which look the option up on the open device and convert its value. The device handle, feeder and
 * bilevel choices are file-wide state, and the lock is recursive because the public functions call
 * each other.
 */
#include "platform/twain/twain_source.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/bytes.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace twain {
namespace {

// SANE is not reentrant: the start-up detection may run on another thread, everything else on
// the user-interface thread; the lock keeps them apart.
std::recursive_mutex g_saneLock;

// Every SANE call runs under the lock. The backends keep some memory until the process ends,
// also after sane_exit unloads them: under the leak checker their allocations are not ours.
class SaneGuard {
 public:
  // The lock is taken before the checker is switched off and, as a member, released after the
  // destructor body has switched it on again. Nested guards are fine for both.
  SaneGuard() : lock_(g_saneLock) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
  }
  ~SaneGuard() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
  }
  SaneGuard(const SaneGuard&) = delete;
  SaneGuard& operator=(const SaneGuard&) = delete;

 private:
  std::lock_guard<std::recursive_mutex> lock_;
};
bool g_loaded = false;
SANE_Handle g_device = nullptr;
QString g_deviceName;
// A bilevel request on a source without a line-art mode: grey at depth 1.
bool g_bilevelAsGray = false;
AcquireHook g_acquireHook;
// A feeder batch stays started between its pages.
bool g_feeder = false;

// Counts from 1 because option 0 holds the number of options; the null descriptor past the last
// one ends the search. The index is written on a match and otherwise left alone.
const SANE_Option_Descriptor* FindOption(const char* name, SANE_Int* index) {
  if (!g_device) return nullptr;
  for (SANE_Int i = 1;; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(g_device, i);
    if (!d) return nullptr;
    if (d->name && std::strcmp(d->name, name) == 0) {
      *index = i;
      return d;
    }
  }
}

bool Usable(const SANE_Option_Descriptor* d) {
  return d && SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap);
}

double FromWord(const SANE_Option_Descriptor* d, SANE_Word w) {
  return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w);
}

// Integers are rounded, halves away from zero: 7.5 becomes 8.
SANE_Word ToWord(const SANE_Option_Descriptor* d, double v) {
  if (d->type == SANE_TYPE_FIXED) return SANE_FIX(v);
  if (d->type == SANE_TYPE_BOOL) return v != 0 ? SANE_TRUE : SANE_FALSE;
  return static_cast<SANE_Word>(std::lround(v));
}

QStringList StringList(const SANE_Option_Descriptor* d) {
  QStringList out;
  if (d && d->type == SANE_TYPE_STRING && d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
    for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s) out << QString::fromUtf8(*s);
  return out;
}

QByteArray CurrentText(const char* name) {
  SANE_Int index = 0;
  const SANE_Option_Descriptor* d = FindOption(name, &index);
  if (!d || d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_ACTIVE(d->cap) || d->size <= 0) return {};
  QByteArray buffer(d->size, '\0');
  if (sane_control_option(g_device, index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) != SANE_STATUS_GOOD) return {};
  // Copying from the raw pointer stops at the first null byte, dropping the padding that would
  // spoil a mode comparison.
  return QByteArray(buffer.constData());
}

// The edge must be 0 to 3, in the order of Area's fields, which SetArea and GetArea rely on.
const char* AreaOption(int edge) {
  static const char* const kNames[] = {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X, SANE_NAME_SCAN_BR_Y};
  return kNames[edge];
}

// An axis takes its own option when that can be set, otherwise the shared one; on such a device
// setting one axis sets both.
const char* ResolutionOption(uint16_t capability) {
  const char* own = capability == kCapXResolution ? SANE_NAME_SCAN_X_RESOLUTION : SANE_NAME_SCAN_Y_RESOLUTION;
  SANE_Int index = 0;
  return Usable(FindOption(own, &index)) ? own : SANE_NAME_SCAN_RESOLUTION;
}

const char* OptionOf(uint16_t capability) {
  switch (capability) {
    case kCapBrightness: return SANE_NAME_BRIGHTNESS;
    case kCapContrast: return SANE_NAME_CONTRAST;
    case kCapXResolution:
    case kCapYResolution: return ResolutionOption(capability);
    case kCapBitDepth: return SANE_NAME_BIT_DEPTH;
    default: return nullptr;
  }
}

int ItemTypeOf(const SANE_Option_Descriptor* d) {
  if (d->type == SANE_TYPE_FIXED) return kFix32;
  if (d->type == SANE_TYPE_BOOL) return kBool;
  return kInt32;
}

bool IsLineart(const QString& mode) { return mode.compare(QLatin1String("Lineart"), Qt::CaseInsensitive) == 0; }
bool IsGray(const QString& mode) {
  return mode.compare(QLatin1String("Gray"), Qt::CaseInsensitive) == 0 ||
         mode.compare(QLatin1String("Grey"), Qt::CaseInsensitive) == 0;
}

// Returns the device's own spelling of the mode, ready to be handed back to SetOptionText; an
// empty string means no such mode.
QString ModeFor(int pixelType) {
  for (const QString& mode : StringList([] {
         SANE_Int index = 0;
         return FindOption(SANE_NAME_SCAN_MODE, &index);
       }())) {
    if (pixelType == kBlackWhite && IsLineart(mode)) return mode;
    if (pixelType == kGray && IsGray(mode)) return mode;
    if (pixelType == kRgb && mode.compare(QLatin1String("Color"), Qt::CaseInsensitive) == 0) return mode;
  }
  return {};
}

// For 98 pixels by 51 lines at 1 bit, header and palette take 40 + 2 * 4 = 48 bytes and the rows
// 51 * 16, together 864. The caller owns the block; 0 means the allocation failed.
HMEM MakeDib(const std::vector<uint8_t>& data, int bytesPerLine, int width, int lines, int depth, double dpi) {
  const int entries = depth == 1 ? 2 : 256;
  const uint32_t stride = ((static_cast<uint32_t>(width) * depth + 31) / 32) * 4;
  const size_t headerSize = 40 + static_cast<size_t>(entries) * 4;
  const size_t size = headerSize + static_cast<size_t>(stride) * lines;
  const HMEM block = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, size);
  if (!block) return 0;
  MemLockGuard lock(block);
  uint8_t* p = lock.data();
  const uint32_t pelsPerMeter = static_cast<uint32_t>(std::lround(dpi * 39.37007874015748));
  // Fields not written stay zero from the allocation, among them the compression at 16, where zero
  // means uncompressed. The positive height marks the rows as bottom-up.
  PutLE32(p, 0, 40);
  PutLE32(p, 4, static_cast<uint32_t>(width));
  PutLE32(p, 8, static_cast<uint32_t>(lines));
  PutLE16(p, 12, 1);
  PutLE16(p, 14, static_cast<uint16_t>(depth));
  PutLE32(p, 20, stride * static_cast<uint32_t>(lines));
  PutLE32(p, 24, pelsPerMeter);
  PutLE32(p, 28, pelsPerMeter);
  PutLE32(p, 32, static_cast<uint32_t>(entries));
  uint8_t* palette = p + 40;
  if (depth == 1) {
    // A set bit is black, as SANE delivers it.
    std::memset(palette, 255, 3);
  } else {
    for (int i = 0; i < 256; ++i) std::memset(palette + 4 * i, i, 3);
  }
  // The device's line may be longer or shorter than the padded row; the smaller length keeps the
  // copy inside both.
  const size_t copy = std::min<size_t>(stride, static_cast<size_t>(bytesPerLine));
  for (int row = 0; row < lines; ++row) {
    uint8_t* to = p + headerSize + static_cast<size_t>(lines - 1 - row) * stride;
    std::memcpy(to, data.data() + static_cast<size_t>(row) * bytesPerLine, copy);
    // Clears the bits after the last pixel in its byte. For width 98, 98 % 8 = 2 and the low byte
    // of 0xFF00 >> 2 is 0xC0, which keeps the top two bits of byte 12.
    if (depth == 1 && width % 8) to[width / 8] &= static_cast<uint8_t>(0xFF00 >> (width % 8));
  }
  return block;
}

Container OneValue(int itemType, double value) {
  Container c;
  c.itemType = itemType;
  c.current = value;
  return c;
}

}  // namespace

int LoadManager() {
  SaneGuard guard;
  if (g_loaded) return 0;
  SANE_Int version = 0;
  if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) return -1;
  g_loaded = true;
  return 0;
}

void UnloadManager() {
  SaneGuard guard;
  // The device must be closed before sane_exit, which ends the validity of its handle.
  CloseSource();
  if (g_loaded) sane_exit();
  g_loaded = false;
}

bool ManagerLoaded() { return g_loaded; }

QStringList ListSources() {
  SaneGuard guard;
  QStringList names;
  const SANE_Device** devices = nullptr;
  if (!g_loaded || sane_get_devices(&devices, SANE_TRUE) != SANE_STATUS_GOOD || !devices) return names;
  for (const SANE_Device** d = devices; *d; ++d) names << QString::fromUtf8((*d)->name);
  return names;
}

int OpenSource(const QString& name) {
  SaneGuard guard;
  // The old source is closed first, so after a failed open no source is left open.
  CloseSource();
  const QStringList names = ListSources();
  if (names.isEmpty()) return -3;
  const QString chosen = names.contains(name) ? name : names.first();
  SANE_Handle handle = nullptr;
  if (sane_open(chosen.toUtf8().constData(), &handle) != SANE_STATUS_GOOD) return -3;
  g_device = handle;
  g_deviceName = chosen;
  g_bilevelAsGray = false;
  g_feeder = false;
  return 0;
}

void CloseSource() {
  SaneGuard guard;
  if (g_device) sane_close(g_device);
  g_device = nullptr;
  g_deviceName.clear();
}

void SetAcquireHook(AcquireHook hook) { g_acquireHook = std::move(hook); }

bool SourceOpen() { return g_device != nullptr; }
QString SourceName() { return g_deviceName; }

bool GetOption(const char* name, Container* out) {
  SaneGuard guard;
  SANE_Int index = 0;
  const SANE_Option_Descriptor* d = FindOption(name, &index);
  // The size check admits single-word options; a longer one would write past the one word it is
  // read into below.
  if (!d || !SANE_OPTION_IS_ACTIVE(d->cap) || d->size != static_cast<SANE_Int>(sizeof(SANE_Word))) return false;
  if (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED && d->type != SANE_TYPE_BOOL) return false;
  SANE_Word word = 0;
  if (sane_control_option(g_device, index, SANE_ACTION_GET_VALUE, &word, nullptr) != SANE_STATUS_GOOD) return false;
  Container c;
  c.itemType = ItemTypeOf(d);
  c.current = FromWord(d, word);
  if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
    c.kind = kRange;
    c.minValue = FromWord(d, d->constraint.range->min);
    c.maxValue = FromWord(d, d->constraint.range->max);
    c.step = FromWord(d, d->constraint.range->quant);
  } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
    c.kind = kEnumeration;
    const SANE_Word* list = d->constraint.word_list;
    // Element 0 of a SANE word list is its length, so value i becomes item i - 1. If the current
    // value is not listed, the index stays 0.
    for (SANE_Word i = 1; i <= list[0]; ++i) {
      c.items.push_back(FromWord(d, list[i]));
      if (list[i] == word) c.defaultIndex = static_cast<int>(i - 1);
    }
  }
  *out = c;
  return true;
}

// The value is not fitted to the option's constraint here; callers pass it through NearestAllowed
// first where that matters, as SetArea does.
bool SetOption(const char* name, double value) {
  SaneGuard guard;
  SANE_Int index = 0;
  const SANE_Option_Descriptor* d = FindOption(name, &index);
  if (!Usable(d) || d->size != static_cast<SANE_Int>(sizeof(SANE_Word))) return false;
  if (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED && d->type != SANE_TYPE_BOOL) return false;
  SANE_Word word = ToWord(d, value);
  return sane_control_option(g_device, index, SANE_ACTION_SET_VALUE, &word, nullptr) == SANE_STATUS_GOOD;
}

bool SetOptionText(const char* name, const char* value) {
  SaneGuard guard;
  SANE_Int index = 0;
  const SANE_Option_Descriptor* d = FindOption(name, &index);
  if (!Usable(d)) return false;
  if (d->type == SANE_TYPE_BOOL) {
    const bool on = std::strcmp(value, "yes") == 0 || std::strcmp(value, "1") == 0;
    return SetOption(name, on ? 1 : 0);
  }
  if (d->type != SANE_TYPE_STRING || d->size <= 0) return false;
  // At most size - 1 bytes go into the zeroed buffer, so the text stays terminated; longer text is
  // cut.
  QByteArray buffer(d->size, '\0');
  std::strncpy(buffer.data(), value, static_cast<size_t>(d->size) - 1);
  return sane_control_option(g_device, index, SANE_ACTION_SET_VALUE, buffer.data(), nullptr) == SANE_STATUS_GOOD;
}

double NearestAllowed(const Container& c, double value) {
  if (c.kind == kRange) {
    // std::clamp needs a lower bound not above the upper one; std::max ensures that even for an
    // inverted range.
    double v = std::clamp(value, c.minValue, std::max(c.minValue, c.maxValue));
    if (c.step > 0) {
      v = c.minValue + std::round((v - c.minValue) / c.step) * c.step;
      // Rounding can pass the end when the range is not a whole number of steps: for 0..10 in
      // steps of 4, 10 rounds to 12 and comes back to 8.
      if (v > c.maxValue) v -= c.step;
    }
    return v;
  }
  if ((c.kind == kEnumeration || c.kind == kArray) && !c.items.empty()) {
    double best = c.items.front();
    for (double item : c.items)
      if (std::fabs(item - value) < std::fabs(best - value)) best = item;
    return best;
  }
  return value;
}

bool SupportsPixelType(int pixelType) {
  SaneGuard guard;
  if (!ModeFor(pixelType).isEmpty()) return true;
  // Without a line-art mode, black and white still counts if there is a grey mode whose depth can
  // be 1. An enumeration is searched for 1; a range or plain value is accepted without a look at
  // its limits.
  if (pixelType != kBlackWhite || ModeFor(kGray).isEmpty()) return false;
  Container depth;
  if (!GetOption(SANE_NAME_BIT_DEPTH, &depth)) return false;
  return depth.kind != kEnumeration || std::find(depth.items.begin(), depth.items.end(), 1.0) != depth.items.end();
}

bool GetCapability(uint16_t capability, Container* out) {
  SaneGuard guard;
  if (!g_device) return false;
  if (capability == kCapUnits) {
    *out = OneValue(kUInt16, kInches);
    return true;
  }
  if (capability == kCapPixelType) {
    Container c;
    c.kind = kEnumeration;
    c.itemType = kUInt16;
    for (int type : {kBlackWhite, kGray, kRgb})
      if (SupportsPixelType(type)) c.items.push_back(type);
    const QString mode = QString::fromUtf8(CurrentText(SANE_NAME_SCAN_MODE));
    // Grey at depth 1 is reported as black and white, the type that was asked for. A mode that is
    // neither line art nor grey counts as colour.
    c.current = IsLineart(mode) || g_bilevelAsGray ? kBlackWhite : IsGray(mode) ? kGray : kRgb;
    *out = c;
    return !c.items.empty();
  }
  if (capability == kCapBitDepth && IsLineart(QString::fromUtf8(CurrentText(SANE_NAME_SCAN_MODE)))) {
    *out = OneValue(kUInt16, 1);
    return true;
  }
  const char* name = OptionOf(capability);
  return name && GetOption(name, out);
}

bool SetCapability(uint16_t capability, int itemType, double value) {
  SaneGuard guard;
  if (!g_device) return false;
  (void)itemType;
  if (capability == kCapUnits) return value == kInches;
  if (capability == kCapPixelType) {
    const int type = static_cast<int>(value);
    QString mode = ModeFor(type);
    g_bilevelAsGray = false;
    // With no line-art mode, grey is chosen and the flag calls for depth 1 below. The mode is set
    // before the depth, which applies within it.
    if (mode.isEmpty() && type == kBlackWhite && SupportsPixelType(kBlackWhite)) {
      mode = ModeFor(kGray);
      g_bilevelAsGray = true;
    }
    if (mode.isEmpty()) return false;
    if (!SetOptionText(SANE_NAME_SCAN_MODE, mode.toUtf8().constData())) return false;
    return !g_bilevelAsGray || SetOption(SANE_NAME_BIT_DEPTH, 1);
  }
  if (capability == kCapBitDepth && IsLineart(QString::fromUtf8(CurrentText(SANE_NAME_SCAN_MODE)))) return value == 1;
  const char* name = OptionOf(capability);
  if (!name || !SetOption(name, value)) return false;
  // Keeps the reported pixel type in step: in grey mode, depth 1 reads back as black and white and
  // depth 8 as grey.
  if (capability == kCapBitDepth) g_bilevelAsGray = value == 1;
  // One resolution option serves both directions.
  return true;
}

bool SetArea(const Area& area) {
  SaneGuard guard;
  const double mm[4] = {area.left * 25.4, area.top * 25.4, area.right * 25.4, area.bottom * 25.4};
  bool ok = true;
  for (int edge = 0; edge < 4; ++edge) {
    Container c;
    if (!GetOption(AreaOption(edge), &c)) return false;
    // SetOption stands before the && so that a refused edge does not keep the later ones from
    // being set.
    ok = SetOption(AreaOption(edge), NearestAllowed(c, mm[edge])) && ok;
  }
  return ok;
}

bool GetArea(Area* out) {
  SaneGuard guard;
  double inch[4];
  for (int edge = 0; edge < 4; ++edge) {
    Container c;
    if (!GetOption(AreaOption(edge), &c)) return false;
    // Gives what the device holds, not what was asked: on a whole-millimetre device 1 inch comes
    // back as 25 / 25.4, about 0.984.
    inch[edge] = c.current / 25.4;
  }
  *out = Area{inch[0], inch[1], inch[2], inch[3]};
  return true;
}

bool SelectFeeder(bool feeder) {
  SaneGuard guard;
  SANE_Int index = 0;
  const QStringList sources = StringList(FindOption(SANE_NAME_SCAN_SOURCE, &index));
  for (const QString& source : sources) {
    const bool isFeeder = source.contains(QLatin1String("Feeder"), Qt::CaseInsensitive) ||
                          source.compare(QLatin1String("ADF"), Qt::CaseInsensitive) == 0;
    // Takes the first source of the wanted kind that the device accepts; a name not recognised as
    // a feeder counts as flatbed.
    if (isFeeder == feeder && SetOptionText(SANE_NAME_SCAN_SOURCE, source.toUtf8().constData())) {
      g_feeder = feeder;
      return true;
    }
  }
  return !feeder && sources.isEmpty();
}

AcquireStatus AcquireNative(HMEM* dib, const std::function<bool()>& pump) {
  // The lock is held for the whole scan, pump calls included, so other threads wait until the page
  // is done.
  SaneGuard guard;
  *dib = 0;
  if (!g_device) return kFailed;
  SANE_Status status = sane_start(g_device);
  if (status == SANE_STATUS_NO_DOCS) return kNoDocuments;
  if (status == SANE_STATUS_JAMMED) return kJammed;
  if (status != SANE_STATUS_GOOD) return kFailed;
  SANE_Parameters p{};
  // Refuses colour frames, other depths, and lines too short for their pixels: 98 pixels at 1 bit
  // need (98 + 7) / 8 = 13 bytes. The line length is a divisor later, so it must be above zero.
  if (sane_get_parameters(g_device, &p) != SANE_STATUS_GOOD || p.format != SANE_FRAME_GRAY ||
      (p.depth != 1 && p.depth != 8) || p.pixels_per_line <= 0 || p.bytes_per_line <= 0 ||
      p.bytes_per_line < (p.pixels_per_line * p.depth + 7) / 8) {
    sane_cancel(g_device);
    return kFailed;
  }
  Container resolution;
  const double dpi = GetOption(SANE_NAME_SCAN_RESOLUTION, &resolution) ? resolution.current : 0;
  std::vector<uint8_t> data;
  if (p.lines > 0) data.reserve(static_cast<size_t>(p.lines) * p.bytes_per_line);
  std::vector<uint8_t> chunk(64 * 1024);
  AcquireStatus result = kAcquired;
  for (;;) {
    SANE_Int length = 0;
    status = sane_read(g_device, chunk.data(), static_cast<SANE_Int>(chunk.size()), &length);
    if (status == SANE_STATUS_EOF) break;
    if (status != SANE_STATUS_GOOD) {
      result = status == SANE_STATUS_JAMMED ? kJammed : status == SANE_STATUS_NO_DOCS ? kNoDocuments : kFailed;
      break;
    }
    data.insert(data.end(), chunk.begin(), chunk.begin() + length);
    if (pump && !pump()) {
      result = kFailed;
      break;
    }
  }
  // After a good feeder page the scan stays started, so that the next sane_start takes the
  // following sheet; otherwise sane_cancel ends it.
  if (result != kAcquired || !g_feeder) sane_cancel(g_device);
  // The hook comes in after the device has finished, so a failed read is reported even with a hook
  // set.
  if (result == kAcquired && g_acquireHook) return g_acquireHook(dib);
  if (result != kAcquired) return result;
  // Counts lines from the bytes received, not from the announced height, and drops an incomplete
  // last line: 670 bytes at 13 per line make 51 lines.
  const int lines = static_cast<int>(data.size() / static_cast<size_t>(p.bytes_per_line));
  if (lines <= 0) return kFailed;
  *dib = MakeDib(data, p.bytes_per_line, p.pixels_per_line, lines, p.depth, dpi);
  return *dib ? kAcquired : kFailed;
}

}  // namespace twain
