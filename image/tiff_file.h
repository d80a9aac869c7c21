// TIFF page files through libtiff: one page per directory.
//
// In memory a set bit is black; bilevel pages are written min-is-white so the bits go to the file
// unchanged, and min-is-black bilevel pages are inverted on reading. A file opened for writing is
// gathered in memory and saved when the handle is closed after every write succeeded; a failure
// leaves the target as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/image_list.h"
#include "image/image_record.h"
#include "image/threshold_prompt.h"
#include "platform/save_file.h"

typedef struct tiff TIFF;

// Never leaves memory.
struct TiffHandle {
  TIFF* tiff;
  int32_t writing;                    // 0 reading, 1 writing
  std::unique_ptr<SaveFile> file;      // the save file of a write, open from the start
  std::vector<char> bytes;             // what libtiff wrote so far
  uint64_t at = 0;                     // libtiff's position in `bytes`
  int pagesWritten = 0;
  bool failed = false;                // a write went wrong: the target is left as it was
};

enum TiffCompressionCode : uint16_t {
  TIFF_UNCOMPRESSED = 1,
  TIFF_CCITT_G4 = 4,
  TIFF_PACKBITS = 32773,
};

TiffHandle* TiffOpenRead(const char* path);
// The text of the last error libtiff reported (empty when none since the last call); clears it.
std::string TakeLastTiffError();
TiffHandle* TiffOpenWrite(const char* path);
// 1 when the next directory was read, 0 at the end, -4 for a write handle, -5 on a library error.
int NextTIFFImage(TiffHandle* handle);
// Closes and frees the handle; a write handle commits its file. 0, or -5 (nothing committed).
int TiffClose(TiffHandle* handle);
// The current directory into `record`; on failure the record is left as it was.
int ReadTiffImage(TiffHandle* handle, ImageRecord* record);
bool GetTiffCompression(TiffHandle* handle, uint16_t* compression);
int WriteTiffG4(TiffHandle* handle, const ImageRecord* record);
int WriteTiffRaw(TiffHandle* handle, const ImageRecord* record);
int WriteTiffPackBits(TiffHandle* handle, const ImageRecord* record);
int SaveTiffG4(const char* path, const ImageRecord* record);
int SaveTiffUncompressed(const char* path, const ImageRecord* record);

int LoadTIFF(TIFF* tiff, ImageRecord* record);
int CompressTIFF(const ImageRecord* record, TIFF* tiff, uint16_t compression);
const char* TiffDateTime();
void SetTiffSoftwareText(const char* name);
const char* GetTiffSoftwareText();

// Every directory from the current one to the last; nullptr when one cannot be read.
ItemList* ReadTiffPages(TiffHandle* handle);
// The same with grey pages made bilevel at their automatic level (offered to `ask` first when it
// is given); nullptr for a page of another type.
ItemList* ReadTiffPagesConverted(TiffHandle* handle, ThresholdLevelPrompt ask);
// Every image of the list as one directory. 0; -1 when the file cannot be opened; the page's
// error when one cannot be written (the target is then left as it was).
int WriteTiffListG4(const char* path, const ItemList* list);
int WriteTiffListRaw(const char* path, const ItemList* list);
int WriteTiffListPackBits(const char* path, const ItemList* list);
// Adds `record` as a new last directory of an existing TIFF file, leaving the file's pages as they
// are stored. The file is read into memory, appended to there and saved over the original only
// when every write succeeded. -1 when the file cannot be read as TIFF (nothing written), -5 when
// the append failed (the file left as it was), 0 on success.
int AppendTiffPage(const char* path, const ImageRecord* record, uint16_t compression);
