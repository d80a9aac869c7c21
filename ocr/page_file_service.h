// What the text recognition library needs of the image library's page files: TIFF pages read and
// written one at a time, BMP files, the automatic threshold level and the threshold dialog.
//
// The image library installs its implementation at start-up; until then the null service answers:
// no file opens, no level is found, the dialog confirms the level it is shown.
#pragma once

#include <cstdint>

#include "ocr/image_record.h"

namespace ocr {

struct ImageList;
struct TiffFile;  // an open TIFF file of the service

class PageFileService {
 public:
  virtual ~PageFileService() = default;
  virtual TiffFile* TiffOpenRead(const char* path) = 0;  // nullptr when it cannot be opened
  virtual TiffFile* TiffOpenWrite(const char* path) = 0;
  // Reads the current page into a new image of the record. 0, or an error code.
  virtual int ReadTiffImage(TiffFile* file, ImageRecord* image) = 0;
  // Moves to the next page: non-zero when there is one.
  virtual int NextTIFFImage(TiffFile* file) = 0;
  // TIFF tag 259 of the current page.
  virtual uint16_t TiffCompression(TiffFile* file) = 0;
  // Appends the image as the next page with that compression (4 Group 4, 1 none, 32773 PackBits).
  // 0, or an error code.
  virtual int WriteTiffImage(TiffFile* file, const ImageRecord* image, int compression) = 0;
  virtual void TiffClose(TiffFile* file) = 0;
  // A list of the BMP file's one page, or nullptr when the file is not a BMP.
  virtual ImageList* LoadBmpFile(const char* path) = 0;
  // Writes the list's first page as a BMP: non-zero on success.
  virtual int SaveBmpFile(const char* path, const ImageList* list) = 0;
  // The automatic threshold level of a grey image, or a negative value.
  virtual int AutoThresholdLevel(const ImageRecord* grey) = 0;
  // Shows the level in the threshold dialog; the level the user confirms.
  virtual int AskThresholdLevel(int level) = 0;
};

PageFileService& PageFiles();
// Installs a service (not owned); nullptr restores the null service.
void SetPageFileService(PageFileService* service);

}  // namespace ocr
