/*
 * Reads and writes uncompressed BMP files and turns DIBs in memory into image records. Loading
 * checks the file's header fields, hands header, palette and rows to ConvertDibToImage, and wraps
 * the resulting record in a one-item list. A packed DIB on a memory handle takes its own path
 * through ImgFromDibHandle. Both paths copy the rows as stored, then may invert them after
 * comparing the lightness of the first two palette entries. Saving writes the first record's
 * header, a full-size palette and its rows, and commits only after every write has succeeded.
 */
#include "image/bmp_file.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "image/invert.h"
#include "image/library_report.h"
#include "image/packed_dib.h"
#include "image/threshold.h"
#include "platform/bytes.h"
#include "platform/save_file.h"

namespace {

constexpr size_t kFileHeaderSize = 14;

// Callers recognise an unsupported bit count by a negative result, so the image types returned
// here must not be negative.
int TypeOfBitCount(int bitCount) {
  switch (bitCount) {
    case 1: return IMAGE_BILEVEL;
    case 4: return IMAGE_GRAY4;
    case 8: return IMAGE_PALETTE8;
    case 24: return IMAGE_RGB24;
    default: return IMG_UNSUPPORTED;
  }
}

int Lightness(const RgbQuad& e) { return e.rgbBlue + e.rgbGreen + e.rgbRed; }

// Every stored byte inverted: the value v of a 1-, 4- or 8-bit pixel becomes its maximum − v.
void InvertStoredRows(ImageRecord* record) {
  uint8_t* bits = record->bits;
  // The size is taken from the stride, so the padding at the end of each row is inverted along
  // with the pixels.
  const size_t size = static_cast<size_t>(GetImageHeight(record)) * record->stride;
  for (size_t i = 0; i < size; ++i) bits[i] = static_cast<uint8_t>(~bits[i]);
}

}  // namespace

// The caller vouches for the sizes: biHeight must be positive and `rows` must hold that many
// strides. LoadBmpFile checks the fields against the file before it calls this.
ImageRecord* ConvertDibToImage(const BitmapInfoHeader* header, const RgbQuad* palette, const uint8_t* rows) {
  const int type = TypeOfBitCount(header->biBitCount);
  if (type < 0) return nullptr;
  ImageRecord* record = ImgNewEmpty();
  if (!record) return nullptr;
  if (CreateImage(record, header->biHeight, header->biWidth, type) != IMG_OK) {
    ImgFreeMemory(record);
    return nullptr;
  }
  SetImageXPelsPerMeter(record, header->biXPelsPerMeter);
  SetImageYPelsPerMeter(record, header->biYPelsPerMeter);
  std::memcpy(record->bits, rows, static_cast<size_t>(header->biHeight) * record->stride);
  if (palette && header->biBitCount <= 8) {
    // With a 1-bit palette of black then white the sums are 0 and 765, so a set bit means white
    // and the rows are inverted. The same order at 4 or 8 bits already has 0 as the darker end and
    // is left alone.
    const bool darkFirst = Lightness(palette[0]) < Lightness(palette[1]);
    // A set bit must be black; a value of 0 must be black.
    if (header->biBitCount == 1 ? darkFirst : !darkFirst) InvertStoredRows(record);
  }
  return record;
}

ImageRecord* ImgConvertDib(const BitmapInfoHeader* header, const RgbQuad* palette, const uint8_t* rows) {
  return ConvertDibToImage(header, palette, rows);
}

// The status is left untouched when the file cannot be opened. It becomes kBmpRead before the
// checks below, so that value alone does not tell whether a list is returned.
ItemList* LoadBmpFile(const char* path, uint16_t* status, int convert) {
  if (!path) return nullptr;
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  // Any other file (a TIFF page is looked for next) is told by its first two bytes, not read through.
  char magic[2] = {};
  in.read(magic, 2);
  if (in.bad()) return nullptr;
  if (in.gcount() < 2 || magic[0] != 'B' || magic[1] != 'M') {
    if (status) *status = kBmpRead;
    return nullptr;
  }
  in.seekg(0);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return nullptr;
  if (status) *status = kBmpRead;

  const size_t length = file.size();
  if (length < kFileHeaderSize + sizeof(BitmapInfoHeader) || file[0] != 'B' || file[1] != 'M') return nullptr;
  // The size field must match exactly, so a truncated file and one with trailing bytes are both
  // refused.
  if (GetLE32(file.data(), 2) != length) return nullptr;
  const uint32_t offBits = GetLE32(file.data(), 10);
  if (offBits >= length) return nullptr;
  BitmapInfoHeader header;
  // Copied out because the header starts at byte 14, which is not aligned for its 32-bit fields.
  std::memcpy(&header, file.data() + kFileHeaderSize, sizeof header);
  if (header.biCompression != 0) {
    if (status) *status = kBmpCompressed;
    return nullptr;
  }
  // Every field that places or sizes the rows is checked against the file.
  if (header.biSize < sizeof(BitmapInfoHeader) || kFileHeaderSize + header.biSize > offBits) return nullptr;
  // A negative height, the BMP mark of rows stored top-down, is refused here along with empty
  // images.
  if (TypeOfBitCount(header.biBitCount) < 0 || header.biWidth <= 0 || header.biHeight <= 0) return nullptr;
  const uint64_t rowBytes = RowStride(header.biWidth, header.biBitCount) * header.biHeight;
  if (rowBytes > length - offBits) return nullptr;
  // The palette is whatever lies between header and rows, not what biClrUsed says. A 1-bit file
  // with offBits 62 and a 40-byte header has 62 - 40 - 14 = 8 bytes, two entries. With fewer than
  // two, `palette` stays null and the polarity is taken as stored.
  const size_t paletteBytes = offBits - header.biSize - kFileHeaderSize;
  const RgbQuad* palette = nullptr;
  std::vector<RgbQuad> entries(paletteBytes / sizeof(RgbQuad));
  if (entries.size() >= 2) {
    std::memcpy(entries.data(), file.data() + kFileHeaderSize + header.biSize, entries.size() * sizeof(RgbQuad));
    palette = entries.data();
  }
  header.biSize = sizeof(BitmapInfoHeader);

  ImageRecord* image = ConvertDibToImage(&header, palette, file.data() + offBits);
  if (!image) return nullptr;
  if (convert) {
    const int type = GetImageType(image);
    if (type == IMAGE_GRAY) {
      ImageRecord bilevel{};
      const int level = AutoThresholdLevel(image);
      if (ThresholdImage(&bilevel, image, level) != IMG_OK) {
        ImgDelete(image);
        return nullptr;
      }
      // Only the grey bitmap goes; the record itself stays and takes over the bilevel bitmap,
      // which is why `bilevel` is not freed.
      FreeImageData(image);
      *image = bilevel;
    } else if (type != IMAGE_BILEVEL) {
      ImgDelete(image);
      return nullptr;
    }
  }
  ItemList* list = NewImageList();
  if (!list || PutInShell(list, image) != IMG_OK) {
    FreeImageList(list);
    ImgDelete(image);
    return nullptr;
  }
  ImgFreeMemory(image);  // the list's record holds the bitmap now
  return list;
}

ItemList* LoadBmpPlain(const char* path, uint16_t* status) { return LoadBmpFile(path, status, 0); }
ItemList* LoadBmpConverted(const char* path, uint16_t* status) { return LoadBmpFile(path, status, 1); }

bool SaveBmpFile(const char* path, const ItemList* list) {
  const ImageRecord* image = GetListItem(list, 0);
  if (!path || !image || !image->dib) return false;
  const BitmapInfoHeader* header = GetImageHeader(image);
  const int bitCount = header->biBitCount;
  const uint32_t paletteEntries = bitCount <= 8 ? (1u << bitCount) : 0;
  std::vector<RgbQuad> palette(paletteEntries);
  // A biClrUsed of 0 means a full table. An 8-bit image with 16 used entries copies 16, and the
  // other 240 are written as zeros, so the table always has the size offBits counts on.
  const uint32_t available = std::min<uint32_t>(paletteEntries, header->biClrUsed ? header->biClrUsed : paletteEntries);
  if (available) std::memcpy(palette.data(), GetImagePalette(image), available * sizeof(RgbQuad));
  const uint64_t rowBytes = RowStride(header->biWidth, bitCount) * static_cast<uint32_t>(header->biHeight);
  const uint64_t offBits = kFileHeaderSize + header->biSize + paletteEntries * sizeof(RgbQuad);
  // The file header stores the total size in 32 bits, so a larger image cannot be described.
  if (offBits + rowBytes > UINT32_MAX) return false;

  uint8_t fileHeader[kFileHeaderSize] = {'B', 'M'};
  PutLE32(fileHeader, 2, static_cast<uint32_t>(offBits + rowBytes));
  PutLE32(fileHeader, 10, static_cast<uint32_t>(offBits));

  std::unique_ptr<SaveFile> file = MakeSaveFile(QString::fromLocal8Bit(path));
  // The chain stops at the first failure, so Commit is reached only when header, palette and rows
  // are all written, in the order offBits describes.
  return file->Open() && file->Write(fileHeader, sizeof fileHeader) && file->Write(image->dib, header->biSize) &&
         file->Write(palette.data(), static_cast<qint64>(palette.size() * sizeof(RgbQuad))) &&
         file->Write(image->bits, static_cast<qint64>(rowBytes)) && file->Commit();
}

int SaveBmpList(const char* path, const ItemList* list) { return SaveBmpFile(path, list) ? IMG_OK : IMG_NOT_WRITTEN; }

int ImgFromDibHandle(HMEM dib, ImageRecord* record) {
  if (!record) return IMG_FAILURE;
  // The lock must last until the palette has been read, as `parts` points into the locked block.
  MemLockGuard lock(dib);
  if (!lock) return IMG_FAILURE;
  PackedDib parts;
  if (!CheckPackedDib(lock.data(), MemSize(dib), &parts)) return IMG_FAILURE;
  BitmapInfoHeader header;
  std::memcpy(&header, parts.header, sizeof header);
  const int type = TypeOfBitCount(header.biBitCount);
  if (type < 0) return IMG_FAILURE;
  const uint64_t rowBytes = RowStride(header.biWidth, header.biBitCount) * header.biHeight;

  // Built in a local record and assigned at the end, so that every failure leaves the caller's
  // record alone.
  ImageRecord image{};
  if (CreateImage(&image, header.biHeight, header.biWidth, type) != IMG_OK) return IMG_FAILURE;
  // Pixels per metre become dots per inch, rounded to nearest: 7874 × 0.0254 is 199.9996, which
  // gives 200.
  SetImageXResolution(&image, static_cast<int>(std::floor(header.biXPelsPerMeter * 0.0254 + 0.5)));
  SetImageYResolution(&image, static_cast<int>(std::floor(header.biYPelsPerMeter * 0.0254 + 0.5)));
  std::memcpy(image.bits, parts.rows, static_cast<size_t>(rowBytes));
  // Only 1- and 4-bit rows are matched to their palette here; 8-bit rows keep their stored values,
  // unlike in ConvertDibToImage.
  if ((header.biBitCount == 1 || header.biBitCount == 4) && PaletteEntryCount(&header) >= 2) {
    RgbQuad palette[2];
    std::memcpy(palette, parts.palette, sizeof palette);
    // A set bit must be black; a 4-bit value of 0 must be black, as in a file.
    const bool darkFirst = Lightness(palette[0]) < Lightness(palette[1]);
    if (header.biBitCount == 1 ? darkFirst : !darkFirst) InvertStoredRows(&image);
  }
  *record = image;
  return IMG_OK;
}

ImageRecord* ImgNewFromDibHandle(HMEM dib) {
  ImageRecord* record = ImgNewEmpty();
  // Freeing the record is enough, since a failed conversion has put no bitmap in it.
  if (record && ImgFromDibHandle(dib, record) != IMG_OK) {
    ImgFreeMemory(record);
    return nullptr;
  }
  return record;
}
