// Acquisition of scanned pages: opening the scanner for a grey or bilevel scan, the requests the
// scan dialog builds (capabilities and a scan area), the crop to the requested area when the
// scanner adjusted it, one page into a page holder, or feeder pages into a TIFF file.
#pragma once

#include <cstdint>
#include <vector>

#include "image/page/page_image.h"
#include "platform/twain/twain_source.h"

class QWidget;
struct ImageRecord;

// A 16.16 fixed-point value: whole part and fraction.
struct Fix32 {
  int16_t whole = 0;
  uint16_t frac = 0;
  bool operator==(const Fix32&) const = default;
};
// value × 65536 rounded half away from zero.
Fix32 ToFix32(double value);
double FromFix32(Fix32 value);

// A scan frame: left, top, right, bottom in inches.
struct ScanFrame {
  Fix32 left, top, right, bottom;
  bool operator==(const ScanFrame&) const = default;
};
ScanFrame MakeScanFrame(double left, double top, double right, double bottom);

// One acquisition request; capability 0 stands for the scan area.
struct AcquireRequest {
  uint16_t capability = 0;
  int32_t value = 0;
};
const std::vector<AcquireRequest>& AcquireRequests();

// Kinds of AddAcquireCapability: 3 contrast, 4 brightness, 5 x and 6 y resolution, 7 bit depth;
// other kinds are ignored. 0.
int AddAcquireCapability(int kind, int32_t value);
// Stores the area (inches) and appends an area entry. 0.
int SetAcquireLayout(double left, double top, double right, double bottom);
void ClearAcquireRequests();

// The library's acquisition settings: the source's own dialog, automatic brightness.
void ImgSetScannerUi(int show);
void ImgSetAutoBrightness(int on);
// 0; -1 when the scanner layer does not start, -3 when there is no scanner.
int ImgTwainOpen(QWidget* window, int grey);
int ImgTwainClose();
// One native transfer as a new record (the library convention), or null.
ImageRecord* ImgTwainAcquire();
// The device list (program's dialog); the choice is kept in the profile. 1 when chosen.
int ImgSelectScanner(QWidget* window);
// The chosen device's name ("" = the first one SANE lists).
QString SelectedScanner();

// Chooses among the container's values and sets it: 0 on success, 1 when the capability is not
// offered, its item type is not a number, or the set fails.
int NegotiateCapability(uint16_t capability, int32_t value);

// The crop of an image of width × height scanned over `actual` when `requested` was asked for,
// within the image.
struct CropRect {
  int x = 0, y = 0, width = 0, height = 0;
};
bool CropToRequestedArea(int width, int height, const ScanFrame& requested, const ScanFrame& actual, CropRect* out);

// One page into a new holder at *holder (a bilevel page in the page convention, a grey one as
// the library holds it, for ThresholdPageImage): 0, or -1. When the scanner
// cannot be opened no holder is made (*holder stays null).
int AcquirePage(QWidget* window, int showDialog, PageHolder* holder, int grey);

// Feeder pages into a Group 4 TIFF file, one page per scan, until `maxPages` pages (at most 32),
// or until the feeder is empty when `untilEmpty`; grey pages are made bilevel at `level`. The
// number of pages written, or -1 (no scanner, an empty feeder at the first page, a failed write).
int ScanFeederToFile(QWidget* window, const char* path, int showDialog, int grey, int maxPages, bool untilEmpty,
                     int level);
