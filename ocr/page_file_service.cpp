/*
 * Holds one service pointer for the whole process that is never null: it starts at a null object
 * without state and returns to it on nullptr, so callers use PageFiles() without a check.
 */
#include "ocr/page_file_service.h"

namespace ocr {
namespace {

class NullPageFileService final : public PageFileService {
 public:
  TiffFile* TiffOpenRead(const char*) override { return nullptr; }
  TiffFile* TiffOpenWrite(const char*) override { return nullptr; }
  // Failure follows each method's own convention: an error code is non-zero here, while 0 means no
  // for NextTIFFImage and SaveBmpFile.
  int ReadTiffImage(TiffFile*, ImageRecord*) override { return -1; }
  int NextTIFFImage(TiffFile*) override { return 0; }
  uint16_t TiffCompression(TiffFile*) override { return 0; }
  int WriteTiffImage(TiffFile*, const ImageRecord*, int) override { return -1; }
  void TiffClose(TiffFile*) override {}
  ImageList* LoadBmpFile(const char*) override { return nullptr; }
  int SaveBmpFile(const char*, const ImageList*) override { return 0; }
  int AutoThresholdLevel(const ImageRecord*) override { return -1; }
  int AskThresholdLevel(int level) override { return level; }
};

NullPageFileService g_null;
PageFileService* g_service = &g_null;

}  // namespace

PageFileService& PageFiles() { return *g_service; }

void SetPageFileService(PageFileService* service) { g_service = service ? service : &g_null; }

}  // namespace ocr
