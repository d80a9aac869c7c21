/*
 * Reads TIFF pages into image records and writes records as TIFF pages through libtiff. For
 * reading, libtiff opens the file itself, and the caller alternates between loading a page and
 * moving to the next directory. For writing, the pages collect in the handle's memory, and closing
 * the handle saves them, provided that no page failed and at least one was written. libtiff
 * reports errors through process-wide handlers, so each group of libtiff calls starts by clearing
 * a shared flag and tests it afterwards.
 */
#include "image/tiff_file.h"

#include <tiffio.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "image/invert.h"
#include "image/page_resolution.h"
#include "image/library_report.h"
#include "image/threshold.h"
#include "image/threshold_prompt.h"

namespace {

// Largest page side read from a file; beyond it the file is taken as damaged.
constexpr uint32_t kMaxTiffSide = 65535;

char g_softwareText[257] = " TIFFCOMMENT ";
char g_dateTime[64];
// Set by the error handler and cleared by BeginTiffCall, so it speaks only for the libtiff calls
// made since then.
bool g_tiffError = false;
// Outlives BeginTiffCall: the latest error text stays until TakeLastTiffError collects it.
std::string g_lastTiffError;

void TiffErrorHandler(const char* module, const char* format, va_list args) {
  g_tiffError = true;
  va_list copy;
  // A va_list can be walked only once, so the text is formatted from a copy and `args` is left for
  // the report. Text beyond 511 characters is cut.
  va_copy(copy, args);
  char text[512];
  std::vsnprintf(text, sizeof text, format, copy);
  va_end(copy);
  g_lastTiffError = text;
  ReportLibraryMessageV(module, 1, format, args);
}

// Warnings leave g_tiffError alone, so a page that only causes warnings still loads.
void TiffWarningHandler(const char* module, const char* format, va_list args) {
  ReportLibraryMessageV(module, 2, format, args);
}

// Installs the handlers and clears the error flag; libtiff errors then show as g_tiffError.
void BeginTiffCall() {
  TIFFSetErrorHandler(TiffErrorHandler);
  TIFFSetWarningHandler(TiffWarningHandler);
  g_tiffError = false;
}

// libtiff's file procedures over the bytes of a write handle.
tmsize_t MemoryRead(thandle_t h, void* data, tmsize_t size) {
  // Gives a short count near the end, as a file would: with 10 bytes, position 8 and a request for
  // 4, it copies 2. At the end it returns 0.
  auto* handle = static_cast<TiffHandle*>(h);
  if (size < 0 || handle->at >= handle->bytes.size()) return 0;
  const size_t n = std::min<size_t>(static_cast<size_t>(size), handle->bytes.size() - handle->at);
  std::memcpy(data, handle->bytes.data() + handle->at, n);
  handle->at += n;
  return static_cast<tmsize_t>(n);
}

// Overwrites in place and grows the buffer only where the write passes its end, because libtiff
// goes back to patch the header and directory links. With 100 bytes, a write of 8 at position 96
// grows the buffer to 104.
tmsize_t MemoryWrite(thandle_t h, void* data, tmsize_t size) {
  auto* handle = static_cast<TiffHandle*>(h);
  if (size < 0) return -1;
  const uint64_t end = handle->at + static_cast<uint64_t>(size);
  if (end > UINT32_MAX) return -1;  // beyond a classic TIFF file
  if (end > handle->bytes.size()) handle->bytes.resize(static_cast<size_t>(end));
  std::memcpy(handle->bytes.data() + handle->at, data, static_cast<size_t>(size));
  handle->at = end;
  return size;
}

toff_t MemorySeek(thandle_t h, toff_t offset, int whence) {
  auto* handle = static_cast<TiffHandle*>(h);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = handle->at;
  if (whence == SEEK_END) base = handle->bytes.size();
  // The offset is unsigned, so a backward move arrives as a huge number and works by wrapping:
  // base 100 plus the wrapped form of -4 gives 96. A move to before the start wraps to a value
  // above UINT32_MAX and is refused below.
  const uint64_t at = base + offset;
  if (at > UINT32_MAX) return static_cast<toff_t>(-1);
  if (at > handle->bytes.size()) handle->bytes.resize(static_cast<size_t>(at));  // zero-filled gap
  handle->at = at;
  return at;
}

// Nothing is released here, because TiffClose still needs the bytes after TIFFClose has run.
int MemoryClose(thandle_t) { return 0; }
toff_t MemorySize(thandle_t h) { return static_cast<TiffHandle*>(h)->bytes.size(); }
// Returning 0 tells libtiff that there is no mapping, so it reads through MemoryRead.
int MemoryMap(thandle_t, void**, toff_t*) { return 0; }
void MemoryUnmap(thandle_t, void*, toff_t) {}

// Dots per inch from a stored resolution, rounded; 200 for none or nonsense.
int WholeDpi(double value) {
  // The negated form also catches NaN, for which both comparisons are false. 299.7 gives 300, and
  // 0.4 gives 200.
  if (!(value >= 0.5 && value < 100000)) return 200;
  return static_cast<int>(std::lround(value));
}

// A write handle over `bytes` (a new file, or the pages a page is appended to) whose save file is
// made now, so that a folder that cannot take the file fails here; nullptr on failure.
TiffHandle* OpenWriteHandle(const char* path, const char* mode, std::vector<char> bytes) {
  std::unique_ptr<SaveFile> file = MakeSaveFile(QString::fromLocal8Bit(path));
  if (!file->Open()) {
    ReportLibraryMessage("TiffOpenWrite", 1, "Cannot create %s", path);
    return nullptr;
  }
  auto* handle = new TiffHandle{};
  handle->writing = 1;
  handle->file = std::move(file);
  handle->bytes = std::move(bytes);
  // The bytes must already be in the handle, since libtiff calls the procedures while opening and
  // reads the existing header when appending.
  handle->tiff = TIFFClientOpen(path, mode, handle, MemoryRead, MemoryWrite, MemorySeek, MemoryClose, MemorySize,
                                MemoryMap, MemoryUnmap);
  if (!handle->tiff) {
    delete handle;
    return nullptr;
  }
  return handle;
}

// One failed page marks the whole handle, and later good pages do not clear the mark, so TiffClose
// then saves nothing.
int WritePage(TiffHandle* handle, const ImageRecord* record, uint16_t compression) {
  if (!handle || !handle->writing) return IMG_UNSUPPORTED;
  BeginTiffCall();
  int status = CompressTIFF(record, handle->tiff, compression);
  // TIFFWriteDirectory completes the page and leaves libtiff with an empty directory for the next
  // one.
  if (status == IMG_OK && (!TIFFWriteDirectory(handle->tiff) || g_tiffError)) status = IMG_TIFF_ERROR;
  if (status == IMG_OK) ++handle->pagesWritten;
  else handle->failed = true;
  return status;
}

int SaveSinglePage(const char* path, const ImageRecord* record, uint16_t compression) {
  TiffHandle* handle = TiffOpenWrite(path);
  if (!handle) return IMG_TIFF_ERROR;
  const int status = WritePage(handle, record, compression);
  // Closing is needed after a failed write too, since it frees the handle; the write's own error
  // takes precedence over that of the close.
  const int closed = TiffClose(handle);
  return status != IMG_OK ? status : closed;
}

// Stops at the first page that fails. An empty list writes no page, so TiffClose reports an error
// and no file is committed.
int WriteList(const char* path, const ItemList* list, uint16_t compression) {
  TiffHandle* handle = TiffOpenWrite(path);
  if (!handle) return IMG_FAILURE;
  int status = IMG_OK;
  for (int i = 0; i < GetListCount(list) && status == IMG_OK; ++i)
    status = WritePage(handle, GetListItem(list, i), compression);
  const int closed = TiffClose(handle);
  return status != IMG_OK ? status : closed;
}

// Collects pages from the handle's current one to the last, all or nothing: any failure frees the
// pages gathered so far and returns nullptr. With `convert`, grey pages become bilevel, and `ask`
// is called once for each grey page with the automatic level as proposal.
ItemList* ReadPages(TiffHandle* handle, bool convert, ThresholdLevelPrompt ask) {
  if (!handle || handle->writing) return nullptr;
  ItemList* list = NewImageList();
  if (!list) return nullptr;
  for (;;) {
    ImageRecord page{};
    if (ReadTiffImage(handle, &page) != IMG_OK) break;
    if (convert && GetImageType(&page) == IMAGE_GRAY) {
      int level = AutoThresholdLevel(&page);
      if (ask) level = ask(level);
      ImageRecord bilevel{};
      const int status = ThresholdImage(&bilevel, &page, level);
      // The grey bitmap is finished with whether or not thresholding worked, so it is freed before
      // the status is tested.
      FreeImageData(&page);
      if (status != IMG_OK) break;
      page = bilevel;
    } else if (convert && GetImageType(&page) != IMAGE_BILEVEL) {
      FreeImageData(&page);
      break;
    }
    if (PutInShell(list, &page) != IMG_OK) {
      FreeImageData(&page);
      break;
    }
    const int next = NextTIFFImage(handle);
    if (next == 0) return list;
    if (next < 0) break;
  }
  FreeImageList(list);
  return nullptr;
}

}  // namespace

std::string TakeLastTiffError() {
  std::string text;
  // Swapping also empties the stored text, so a second call returns nothing until another error
  // occurs.
  text.swap(g_lastTiffError);
  return text;
}

TiffHandle* TiffOpenRead(const char* path) {
  if (!path) return nullptr;
  BeginTiffCall();
  // Read without mapping the file, so a file cut short while open gives an error, not a signal.
  TIFF* tiff = TIFFOpen(path, "rm");
  if (!tiff) return nullptr;
  // libtiff can return an open file and still have reported an error; such a file is refused.
  if (g_tiffError) {
    TIFFClose(tiff);
    return nullptr;
  }
  auto* handle = new TiffHandle{};
  handle->tiff = tiff;
  return handle;
}

TiffHandle* TiffOpenWrite(const char* path) {
  if (!path) return nullptr;
  BeginTiffCall();
  return OpenWriteHandle(path, "wm", {});
}

int NextTIFFImage(TiffHandle* handle) {
  if (!handle) return IMG_UNSUPPORTED;
  if (handle->writing) {
    ReportLibraryMessage("NextTIFFImage", 1, "fichier TIFF pas en lecture");
    return IMG_UNSUPPORTED;
  }
  BeginTiffCall();
  const int read = TIFFReadDirectory(handle->tiff);
  // TIFFReadDirectory returns 0 both after the last page and for a directory it cannot read. The
  // flag tells the two apart, so it is tested first.
  if (g_tiffError) return IMG_TIFF_ERROR;
  return read ? 1 : 0;
}

// Frees the handle in every case, so it must not be used afterwards, even when an error is
// returned.
int TiffClose(TiffHandle* handle) {
  if (!handle) return IMG_OK;
  BeginTiffCall();
  int status = IMG_OK;
  if (handle->writing) {
    // TIFFClose returns no result, so the flush is done separately to learn of a failure.
    if (!handle->failed && !TIFFFlush(handle->tiff)) handle->failed = true;
    TIFFClose(handle->tiff);
    // Runs after TIFFClose because libtiff may still write to the buffer while closing. The chain
    // stops at the first failure, so Commit is reached only once all the bytes have been written.
    if (g_tiffError || handle->failed || handle->pagesWritten == 0 ||
        !handle->file->Write(handle->bytes.data(), static_cast<qint64>(handle->bytes.size())) ||
        !handle->file->Commit()) {
      status = IMG_TIFF_ERROR;  // the save file goes uncommitted with the handle
    }
  } else {
    TIFFClose(handle->tiff);
    if (g_tiffError) status = IMG_TIFF_ERROR;
  }
  delete handle;
  return status;
}

int ReadTiffImage(TiffHandle* handle, ImageRecord* record) {
  if (!handle || handle->writing || !record) return IMG_UNSUPPORTED;
  BeginTiffCall();
  return LoadTIFF(handle->tiff, record);
}

bool GetTiffCompression(TiffHandle* handle, uint16_t* compression) {
  if (!handle || !compression) return false;
  BeginTiffCall();
  uint16_t value = 0;
  if (!TIFFGetField(handle->tiff, TIFFTAG_COMPRESSION, &value)) return false;
  *compression = value;
  return true;
}

int WriteTiffG4(TiffHandle* handle, const ImageRecord* record) { return WritePage(handle, record, TIFF_CCITT_G4); }
int WriteTiffRaw(TiffHandle* handle, const ImageRecord* record) {
  return WritePage(handle, record, TIFF_UNCOMPRESSED);
}
int WriteTiffPackBits(TiffHandle* handle, const ImageRecord* record) {
  return WritePage(handle, record, TIFF_PACKBITS);
}
int SaveTiffG4(const char* path, const ImageRecord* record) { return SaveSinglePage(path, record, TIFF_CCITT_G4); }
int SaveTiffUncompressed(const char* path, const ImageRecord* record) {
  return SaveSinglePage(path, record, TIFF_UNCOMPRESSED);
}

// Expects BeginTiffCall to have run, as an old error flag would make it fail at once. `record` is
// assigned only on success.
int LoadTIFF(TIFF* tiff, ImageRecord* record) {
  uint32_t width = 0, height = 0;
  uint16_t photometric = 0, bitsPerSample = 1, samplesPerPixel = 1, orientation = 1, unit = 0, compression = 0;
  float xResolution = 0, yResolution = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  if (!TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bitsPerSample)) bitsPerSample = 1;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  if (!TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xResolution)) xResolution = 0;
  if (!TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yResolution)) yResolution = 0;
  const bool hasUnit = TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit) != 0;
  TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
  if (g_tiffError) return IMG_TIFF_ERROR;

  if ((bitsPerSample != 1 && bitsPerSample != 8) || samplesPerPixel != 1) {
    ReportLibraryMessage("LoadTIFF", 1, "Image N&B et 256 niveaux de gris seulement\n");
    return IMG_UNSUPPORTED;
  }
  if (width == 0 || height == 0 || width > kMaxTiffSide || height > kMaxTiffSide) {
    ReportLibraryMessage("LoadTIFF", 1, "Invalid image size %u x %u", width, height);
    return IMG_UNSUPPORTED;
  }

  // libtiff ignores a strip table of the wrong size and leaves its offsets at 0, the header.
  uint64_t* offsets = nullptr;
  const uint32_t strips = TIFFNumberOfStrips(tiff);
  bool placed = TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets) && offsets && strips > 0;
  // A single zero offset rejects the page, because that strip would take its pixels from the file
  // header.
  for (uint32_t i = 0; placed && i < strips; ++i) placed = offsets[i] != 0;
  if (!placed) {
    ReportLibraryMessage("LoadTIFF", 1, "Invalid strip offsets");
    return IMG_TIFF_ERROR;
  }

  double dpiX = xResolution, dpiY = yResolution;
  const bool dotsPerInch = PageResolutionInRange(WholeDpi(xResolution)) && PageResolutionInRange(WholeDpi(yResolution));
  if (hasUnit && unit == RESUNIT_NONE && !dotsPerInch) {
    // Only the aspect ratio is known: the page is taken as four inches wide. Scanners and image
    // tools write "no unit" beside values meant as dots per inch, so values that both lie in the
    // page resolution range are read as such (a 200-dpi line is not taken as 165 dpi); only
    // others fall back to the four inches.
    dpiY = width / 4;
    // With a width of 1600, dpiY is 400, and a stored ratio of 1 to 2 makes dpiX 200. A zero
    // yResolution gives 0, which WholeDpi turns into 200.
    dpiX = yResolution != 0 ? xResolution * static_cast<double>(width / 4) / yResolution : 0;
  } else if (hasUnit && unit == RESUNIT_CENTIMETER) {
    // 118 dots per centimetre become 299.7, which WholeDpi rounds to 300.
    dpiX = xResolution * 2.54f;
    dpiY = yResolution * 2.54f;
  }

  ImageRecord page{};
  const int status = CreateImage(&page, static_cast<int>(height), static_cast<int>(width),
                                 bitsPerSample == 1 ? IMAGE_BILEVEL : IMAGE_GRAY);
  if (status != IMG_OK) return status;
  SetImageXResolution(&page, WholeDpi(dpiX));
  SetImageYResolution(&page, WholeDpi(dpiY));

  // LoadTiff: scanlines into rows.
  if (orientation != ORIENTATION_TOPLEFT && orientation != ORIENTATION_BOTLEFT)
    ReportLibraryMessage("LoadTiff", 2, "Orientation non geree: %d", orientation);
  const tmsize_t lineSize = TIFFScanlineSize(tiff);
  // Rounded up to whole bytes: 10 one-bit pixels take 2.
  const size_t rowBytes = (static_cast<size_t>(width) * bitsPerSample + 7) / 8;
  std::vector<uint8_t> line(lineSize > 0 ? static_cast<size_t>(lineSize) : 0);
  bool ok = lineSize > 0;
  for (uint32_t i = 0; ok && i < height; ++i) {
    ok = TIFFReadScanline(tiff, line.data(), i) >= 0 && !g_tiffError;
    const int row = orientation == ORIENTATION_BOTLEFT ? static_cast<int>(height - 1 - i) : static_cast<int>(i);
    if (ok) std::memcpy(GetImageRow(&page, row), line.data(), std::min(rowBytes, line.size()));
  }
  if (!ok) {
    FreeImageData(&page);
    return IMG_TIFF_ERROR;
  }
  // A set bit means black in a bilevel record, while this photometric stores black as 0.
  if (bitsPerSample == 1 && photometric == PHOTOMETRIC_MINISBLACK) Invert(&page);
  *record = page;
  return IMG_OK;
}

// Sets the tags and writes the lines, but does not finish the directory; WritePage does that. The
// tags come first because libtiff fixes the layout when the first line is written.
int CompressTIFF(const ImageRecord* record, TIFF* tiff, uint16_t compression) {
  const int type = GetImageType(record);
  if (type != IMAGE_BILEVEL && type != IMAGE_GRAY) {
    ReportLibraryMessage("CompressTIFF", 1, "Ne gere pas ce type d'image");
    return IMG_UNSUPPORTED;
  }
  const int width = GetImageWidth(record);
  const int height = GetImageHeight(record);
  const bool gray = type == IMAGE_GRAY;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, gray ? 8 : 1);
  // Bilevel rows go out as they are, with set bits as black, so LoadTIFF reads them back without
  // inverting.
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
  // The whole page forms a single strip.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
  TIFFSetField(tiff, TIFFTAG_DATETIME, TiffDateTime());
  TIFFSetField(tiff, TIFFTAG_SOFTWARE, g_softwareText);
  const int dpiX = GetImageXResolution(record);
  const int dpiY = GetImageYResolution(record);
  // No unit is written, since inches are the TIFF default and LoadTIFF reads values without a unit
  // as dots per inch. If either value is 0, both tags are left out, and the page reads back at
  // 200.
  if (dpiX != 0 && dpiY != 0) {
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<double>(dpiX));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<double>(dpiY));
  }
  // The results of the TIFFSetField calls are not tested one by one; an error reported by any of
  // them shows here.
  if (g_tiffError) return IMG_TIFF_ERROR;
  // libtiff may encode in place, so each row goes through a copy.
  std::vector<uint8_t> line(record->stride);
  for (int y = 0; y < height; ++y) {
    std::memcpy(line.data(), GetImageRow(record, y), line.size());
    if (TIFFWriteScanline(tiff, line.data(), static_cast<uint32_t>(y), 0) < 0 || g_tiffError) return IMG_TIFF_ERROR;
  }
  return IMG_OK;
}

// Local time in the TIFF form with colons in the date too, 19 characters long. The pointer leads
// to a shared buffer that the next call overwrites.
const char* TiffDateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::snprintf(g_dateTime, sizeof g_dateTime, "%04d:%02d:%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return g_dateTime;
}

void SetTiffSoftwareText(const char* name) {
  std::strncpy(g_softwareText, name ? name : "", 256);
  // strncpy adds no terminator when the text fills all 256 characters, so the last byte is set
  // here.
  g_softwareText[256] = '\0';
}

const char* GetTiffSoftwareText() { return g_softwareText; }

ItemList* ReadTiffPages(TiffHandle* handle) { return ReadPages(handle, false, nullptr); }
ItemList* ReadTiffPagesConverted(TiffHandle* handle, ThresholdLevelPrompt ask) { return ReadPages(handle, true, ask); }

int WriteTiffListG4(const char* path, const ItemList* list) { return WriteList(path, list, TIFF_CCITT_G4); }
int WriteTiffListRaw(const char* path, const ItemList* list) { return WriteList(path, list, TIFF_UNCOMPRESSED); }
int WriteTiffListPackBits(const char* path, const ItemList* list) {
  return WriteList(path, list, TIFF_PACKBITS);
}

int AppendTiffPage(const char* path, const ImageRecord* record, uint16_t compression) {
  if (!path || !record || !record->dib) return IMG_FAILURE;
  // Opening the file for reading first turns away a missing file or one that is not a TIFF, before
  // any save file is made.
  TiffHandle* probe = TiffOpenRead(path);
  if (!probe) return IMG_FAILURE;
  TiffClose(probe);

  BeginTiffCall();
  // The file's pages are read into memory, the page is appended there and the whole file saved.
  QFile existing(QString::fromLocal8Bit(path));
  QByteArray pages;
  if (existing.open(QIODevice::ReadOnly)) pages = existing.readAll();
  // readAll returns what it got even when reading breaks off, so the error state is tested as
  // well; otherwise a partial copy could replace the whole file.
  if (pages.isEmpty() || existing.error() != QFileDevice::NoError) {
    ReportLibraryMessage("AppendTiffPage", 1, "Cannot copy %s", path);
    return IMG_TIFF_ERROR;
  }
  // Append mode makes libtiff link the new directory after the existing ones.
  TiffHandle* handle = OpenWriteHandle(path, "am", std::vector<char>(pages.begin(), pages.end()));
  if (!handle) return IMG_TIFF_ERROR;
  const int status = WritePage(handle, record, compression);
  const int closed = TiffClose(handle);
  return status != IMG_OK ? status : closed;
}
