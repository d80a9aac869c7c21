// Scanner sources over SANE, in the shape the scanning code asks of a TWAIN source: a source
// manager that is loaded and unloaded, one open source, capabilities read as containers and set
// as single values, a scan area in inches, and one image at a time by native transfer into a
// packed DIB. Capabilities map to the like-named SANE options; a capability without an option
// is refused, like a source that does not offer it.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/memory.h"

namespace twain {

// Capability ids.
constexpr uint16_t kCapPixelType = 0x0101;
constexpr uint16_t kCapUnits = 0x0102;
constexpr uint16_t kCapAutoBright = 0x1100;
constexpr uint16_t kCapBrightness = 0x1101;
constexpr uint16_t kCapContrast = 0x1103;
constexpr uint16_t kCapXResolution = 0x1118;
constexpr uint16_t kCapYResolution = 0x1119;
constexpr uint16_t kCapBitDepth = 0x112B;

// Item types.
enum ItemType : int { kInt8 = 0, kInt16 = 1, kInt32 = 2, kUInt8 = 3, kUInt16 = 4, kUInt32 = 5, kBool = 6, kFix32 = 7 };
// Container kinds.
enum ContainerKind : int { kArray = 3, kEnumeration = 4, kOneValue = 5, kRange = 6 };
// Pixel types.
enum PixelType : int { kBlackWhite = 0, kGray = 1, kRgb = 2 };
// Units.
constexpr int kInches = 0;

struct Container {
  int kind = kOneValue;
  int itemType = kInt32;
  double current = 0;
  // kRange.
  double minValue = 0;
  double maxValue = 0;
  double step = 0;
  // kEnumeration and kArray.
  std::vector<double> items;
  int defaultIndex = 0;
};

// Left, top, right, bottom in inches.
struct Area {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// Outcome of an acquisition.
enum AcquireStatus : int { kAcquired = 0, kFailed = -1, kNoDocuments = -2, kJammed = -3 };

// Loads the source manager: 0, or -1 when SANE does not start.
int LoadManager();
void UnloadManager();
bool ManagerLoaded();
// The local devices SANE lists (the manager must be loaded).
QStringList ListSources();
// Opens `name`, or the first local device when it is empty or not listed: 0, or -3 when there
// is none (or it cannot be opened).
int OpenSource(const QString& name);
void CloseSource();
bool SourceOpen();
// The open device's name, as listed.
QString SourceName();

// A capability's container; false when the source does not offer it.
bool GetCapability(uint16_t capability, Container* out);
// Sets one value; false when refused (not offered, inactive, or the device refuses it).
bool SetCapability(uint16_t capability, int itemType, double value);
// Whether the source can deliver the pixel type at all.
bool SupportsPixelType(int pixelType);

// The scan area: false when the source has no area options or refuses them.
bool SetArea(const Area& area);
bool GetArea(Area* out);
// Chooses the document feeder (or the flatbed): false when the source has no such source.
bool SelectFeeder(bool feeder);

// Scans one image into a new packed DIB (header, palette, rows bottom-up): 1 bit per pixel with
// a set bit black, or 8-bit grey. Data is read in chunks; `pump` runs between them and a false
// answer cancels the scan.
AcquireStatus AcquireNative(HMEM* dib, const std::function<bool()>& pump = {});

// Tests put their own page in place of the device's data: the scan is started and ended on the
// device as usual, and the hook's answer and DIB are taken instead of what was read. An empty
// hook puts the device's data back.
using AcquireHook = std::function<AcquireStatus(HMEM* dib)>;
void SetAcquireHook(AcquireHook hook);

// Options by their SANE names (the capabilities use these, tests reach the backend's own).
bool GetOption(const char* name, Container* out);
bool SetOption(const char* name, double value);
bool SetOptionText(const char* name, const char* value);
// The value to set for `value` under a container's constraint: a range clamps it and keeps it
// on the step; a list takes the nearest allowed item (the first of equally near ones).
double NearestAllowed(const Container& container, double value);

}  // namespace twain
