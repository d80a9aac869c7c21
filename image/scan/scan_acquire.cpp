/*
 * Drives the scanner through the twain layer. Callers first queue capabilities and an area, which
 * are held in file-level state, and then ask for one page or for a feeder run. Either run opens
 * the source with default settings, applies the queue in order, transfers, closes the source and
 * empties the queue. A single page is also cropped when the scanner reported an area other than
 * the requested one; feeder pages go straight into a TIFF file. The chosen device is kept in the
 * profile and read again at each opening.
 */
#include "image/scan/scan_acquire.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "settings/settings_profile.h"
#include "image/bmp_file.h"
#include "image/image_api.h"
#include "image/page/page_holder.h"
#include "platform/ui/modal.h"

namespace {

// The profile entry of the chosen device.
constexpr SettingId kScannerDevice = 25520;

std::vector<AcquireRequest> g_requests;
// Inches, in the order left, top, right, bottom. ClearAcquireRequests leaves it alone, and
// AcquirePage reads it again after the transfer to work out the crop.
double g_area[4] = {-1.0, -1.0, -1.0, -1.0};
int g_showSourceDialog = 1;
int g_autoBrightness = 1;
QWidget* g_openWindow = nullptr;

void RestoreFocus(QWidget* window) {
  if (window && !window->isActiveWindow()) window->window()->activateWindow();
}

bool PumpWhileScanning() {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return true;
}

// The value in the item type: sign-extended or masked; false for a type that is not a number.
bool ToItemType(int itemType, double chosen, double* out) {
  // The fraction is dropped before narrowing, and a value too big for a small type wraps: 300 as
  // an 8-bit signed item gives 44, -1 as a 16-bit unsigned one gives 65535.
  const int64_t v = static_cast<int64_t>(chosen);
  switch (itemType) {
    case twain::kInt8: *out = static_cast<int8_t>(v); return true;
    case twain::kInt16: *out = static_cast<int16_t>(v); return true;
    case twain::kUInt8: *out = static_cast<uint8_t>(v); return true;
    case twain::kUInt16: *out = static_cast<uint16_t>(v); return true;
    case twain::kInt32:
    case twain::kUInt32: *out = static_cast<double>(v); return true;
    case twain::kFix32: *out = std::trunc(chosen); return true;
    default: return false;
  }
}

twain::Area AreaOf(const ScanFrame& f) {
  return {FromFix32(f.left), FromFix32(f.top), FromFix32(f.right), FromFix32(f.bottom)};
}

ScanFrame FrameOf(const twain::Area& a) { return MakeScanFrame(a.left, a.top, a.right, a.bottom); }

// Sends the area entry; with `readBack`, reads the scanner's area and, when it differs from the
// one asked for, widens it once and takes the area read then as the actual one.
bool SendArea(bool readBack, ScanFrame* actual) {
  // The result is false also when the scanner took the area as asked, since the page then needs no
  // crop. Comparing in fixed point keeps differences below its resolution from counting as a
  // change.
  const ScanFrame requested = MakeScanFrame(g_area[0], g_area[1], g_area[2], g_area[3]);
  if (!twain::SetArea(AreaOf(requested)) || !readBack) return false;
  twain::Area got;
  if (!twain::GetArea(&got)) return false;
  ScanFrame frame = FrameOf(got);
  // Whole values are compared: a scanner that moved an edge by whole inches is cropped too.
  if (frame == requested) return false;
  // An edge with a fraction is pushed out by one inch so that the page can cover the requested
  // edge: asked for 8.284 and told 8.25, the code asks for 9.25. The surplus is cut off later by
  // CropToRequestedArea.
  if (requested.right.frac) ++frame.right.whole;
  if (requested.bottom.frac) ++frame.bottom.whole;
  twain::SetArea(AreaOf(frame));
  if (!twain::GetArea(&got)) return false;
  *actual = FrameOf(got);
  return true;
}

// Applies the requests in order; true when the page is to be cropped to `actual`.
bool ApplyRequests(bool readBack, ScanFrame* actual) {
  bool crop = false;
  // The result of a negotiation is ignored, so a scanner without a contrast setting can still
  // deliver a page.
  for (const AcquireRequest& r : g_requests) {
    if (r.capability) {
      NegotiateCapability(r.capability, r.value);
    } else {
      crop = SendArea(readBack, actual);
    }
  }
  return crop;
}

}  // namespace

// The high half is the floor, so the fraction counts upwards for negative values too: -0.5 scales
// to -32768 and splits into whole -1 and frac 32768. The whole part must fit 16 signed bits.
Fix32 ToFix32(double value) {
  const double scaled = value * 65536.0;
  const int32_t v = static_cast<int32_t>(scaled < 0 ? -std::floor(-scaled + 0.5) : std::floor(scaled + 0.5));
  Fix32 f;
  f.whole = static_cast<int16_t>(v >> 16);
  f.frac = static_cast<uint16_t>(v & 0xFFFF);
  return f;
}

double FromFix32(Fix32 value) { return value.whole + value.frac / 65536.0; }

ScanFrame MakeScanFrame(double left, double top, double right, double bottom) {
  return {ToFix32(left), ToFix32(top), ToFix32(right), ToFix32(bottom)};
}

const std::vector<AcquireRequest>& AcquireRequests() { return g_requests; }

int AddAcquireCapability(int kind, int32_t value) {
  static constexpr uint16_t kCapabilities[] = {twain::kCapContrast, twain::kCapBrightness, twain::kCapXResolution,
                                               twain::kCapYResolution, twain::kCapBitDepth};
  // Kind 3 is the first table entry, so the order of the table fixes the meaning of the kinds.
  if (kind >= 3 && kind <= 7) g_requests.push_back({kCapabilities[kind - 3], value});
  return 0;
}

int SetAcquireLayout(double left, double top, double right, double bottom) {
  g_area[0] = left;
  g_area[1] = top;
  g_area[2] = right;
  g_area[3] = bottom;
  // The entry is a marker: the values stay in g_area, so SendArea uses the latest area whichever
  // entry triggers it.
  g_requests.push_back({0, 0});
  return 0;
}

void ClearAcquireRequests() { g_requests.clear(); }

void ImgSetScannerUi(int show) { g_showSourceDialog = show; }
void ImgSetAutoBrightness(int on) { g_autoBrightness = on; }

QString SelectedScanner() { return GetSettingString(kScannerDevice); }

// What gets set is the value NearestAllowed picks from the scanner's own container, sent back in
// that container's item type; it can differ from the one asked for.
int NegotiateCapability(uint16_t capability, int32_t value) {
  twain::Container container;
  if (!twain::GetCapability(capability, &container)) return 1;
  double item = 0;
  if (!ToItemType(container.itemType, twain::NearestAllowed(container, value), &item)) return 1;
  return twain::SetCapability(capability, container.itemType, item) ? 0 : 1;
}

int ImgTwainOpen(QWidget* window, int grey) {
  if (twain::LoadManager() != 0) return -1;
  if (twain::OpenSource(SelectedScanner()) != 0) {
    twain::UnloadManager();
    return -3;
  }
  g_openWindow = window;
  // SANE sources have no dialog of their own: the show-dialog setting changes nothing.
  const int pixelType = grey ? twain::kGray : twain::kBlackWhite;
  if (twain::SupportsPixelType(pixelType)) NegotiateCapability(twain::kCapPixelType, pixelType);
  NegotiateCapability(twain::kCapBitDepth, grey ? 8 : 1);
  // Units are set before the resolutions and before an area request, which are given in terms of
  // inches. Failures here do not stop the opening, and 300 dpi is the value until a queued request
  // replaces it.
  NegotiateCapability(twain::kCapUnits, twain::kInches);
  NegotiateCapability(twain::kCapXResolution, 300);
  NegotiateCapability(twain::kCapYResolution, 300);
  if (g_autoBrightness) {
    NegotiateCapability(twain::kCapAutoBright, 1);
  } else {
    NegotiateCapability(twain::kCapAutoBright, 0);
    NegotiateCapability(twain::kCapBrightness, 0);
  }
  RestoreFocus(window);
  return 0;
}

int ImgTwainClose() {
  twain::UnloadManager();
  RestoreFocus(g_openWindow);
  g_openWindow = nullptr;
  return 1;
}

ImageRecord* ImgTwainAcquire() {
  HMEM dib = 0;
  if (twain::AcquireNative(&dib, PumpWhileScanning) != twain::kAcquired) return nullptr;
  ImageRecord* image = ImgNewFromDibHandle(dib);
  MemFree(dib);
  return image;
}

bool CropToRequestedArea(int width, int height, const ScanFrame& requested, const ScanFrame& actual, CropRect* out) {
  const double l = FromFix32(requested.left), t = FromFix32(requested.top);
  const double r = FromFix32(requested.right), b = FromFix32(requested.bottom);
  const double L = FromFix32(actual.left), T = FromFix32(actual.top);
  const double R = FromFix32(actual.right), B = FromFix32(actual.bottom);
  if (R == L || B == T) return false;
  // Inches become pixels by the ratio of image size to scanned size: 925 pixels over 0 to 9.25,
  // with 1 to 8.25 requested, give x = 100 and width = 725.
  out->x = static_cast<int>(width * std::fabs(l - L) / std::fabs(R - L));
  out->y = static_cast<int>(height * std::fabs(t - T) / std::fabs(B - T));
  out->width = static_cast<int>(width * std::fabs(r - l) / std::fabs(R - L));
  out->height = static_cast<int>(height * std::fabs(b - t) / std::fabs(B - T));
  // A scanner that could not reach a requested edge gives the part that it has.
  out->x = std::min(out->x, width);
  out->y = std::min(out->y, height);
  // Measured from the clamped x, so the rectangle ends inside the image. A start at the far edge
  // leaves a width of 0, and the function returns false.
  out->width = std::min(out->width, width - out->x);
  out->height = std::min(out->height, height - out->y);
  return out->width > 0 && out->height > 0;
}

int AcquirePage(QWidget* window, int showDialog, PageHolder* holder, int grey) {
  *holder = nullptr;
  ImgSetScannerUi(showDialog);
  ImgSetAutoBrightness(0);
  if (ImgTwainOpen(window, grey) != 0) return -1;
  *holder = NewHolder(nullptr);
  if (!*holder) {
    ImgTwainClose();
    return -1;
  }
  // For such a source the area is sent but not read back, so crop stays false and the page is kept
  // as scanned.
  const bool wia = twain::SourceName().startsWith(QLatin1String("WIA-"));
  ScanFrame actual;
  const bool crop = ApplyRequests(!wia, &actual);
  ImageRecord* image = ImgTwainAcquire();
  RestoreFocus(window);
  ImgTwainClose();
  const ScanFrame requested = MakeScanFrame(g_area[0], g_area[1], g_area[2], g_area[3]);
  ClearAcquireRequests();
  // The holder made above stays with the caller, without an image, and is the caller's to free.
  if (!image) return -1;
  CropRect rect;
  if (crop && CropToRequestedArea(GetImageWidth(image), GetImageHeight(image), requested, actual, &rect)) {
    if (ImageRecord* cropped = ImgCrop(image, rect.x, rect.y, rect.width, rect.height)) {
      ImgDelete(image);
      image = cropped;
    }
  }
  **holder = image;
  // Grey pages keep the library's values until they are thresholded.
  if (GetImageBitCount(image) == 1) SetBilevelPalette(*holder, nullptr);
  return 0;
}

int ScanFeederToFile(QWidget* window, const char* path, int showDialog, int grey, int maxPages, bool untilEmpty,
                     int level) {
  ImgSetScannerUi(showDialog);
  ImgSetAutoBrightness(0);
  if (ImgTwainOpen(window, grey) != 0) return -1;
  int written = 0;
  if (twain::SelectFeeder(true)) {
    ScanFrame unused;
    ApplyRequests(false, &unused);
    const int limit = untilEmpty ? 32 : std::clamp(maxPages, 0, 32);
    while (written < limit) {
      HMEM dib = 0;
      const twain::AcquireStatus status = twain::AcquireNative(&dib, PumpWhileScanning);
      if (status != twain::kAcquired) {
        // An error after some pages keeps them: a stop after page 3 returns 3. An error on the
        // first page gives -1.
        if (status != twain::kNoDocuments) written = written ? written : -1;
        break;
      }
      ImageRecord* image = ImgNewFromDibHandle(dib);
      MemFree(dib);
      // Group 4 coding takes one bit per pixel, so deeper pages are reduced first.
      if (image && GetImageBitCount(image) > 1) ImgThreshold(image, level);
      const int saved = !image                ? -1
                        : written == 0        ? ImgSave(path, image, IMG_FORMAT_TIFF_G4_ALT)
                                              : ImgAppendPage(path, image, IMG_FORMAT_TIFF_G4_ALT);
      ImgDelete(image);
      if (saved != 0) {
        written = -1;
        break;
      }
      ++written;
    }
  }
  ImgTwainClose();
  ClearAcquireRequests();
  return written > 0 ? written : -1;
}

int ImgSelectScanner(QWidget* window) {
  if (twain::LoadManager() != 0) return 0;
  const QStringList devices = twain::ListSources();
  twain::UnloadManager();
  QDialog dialog(window);
  dialog.setWindowTitle(QStringLiteral("Select Source"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("Sources:"), &dialog));
  auto* list = new QListWidget(&dialog);
  list->addItems(devices);
  const QString current = SelectedScanner();
  // A saved name that is not in the list gives -1, which selects the first row instead.
  list->setCurrentRow(std::max(0, static_cast<int>(devices.indexOf(current))));
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog.setProperty("modalText", devices.join(QLatin1Char(',')));
  if (RunModal(dialog) != QDialog::Accepted || !list->currentItem()) return 0;
  WriteSettingString(kScannerDevice, list->currentItem()->text());
  return 1;
}
