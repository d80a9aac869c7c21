// Small pages, files and a window of the image document for the tests.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QPrinter>
#include <QStringList>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "settings/settings_records.h"
#include "image/document/image_doc.h"
#include "image/document/image_view.h"
#include "image/document/image_window_services.h"
#include "image/image_api.h"
#include "image/tests/test_images.h"
#include "platform/docview/doc_template.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/testing/scoped_service.h"

namespace image_window_test {

// A bilevel page drawn as rows of '#' (black) and '.' (white).
inline ImageRecord* BilevelPage(const std::vector<std::string>& rows) {
  ImageRecord* image = ImgNew(int(rows.size()), int(rows[0].size()));
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      if (rows[y][x] == '#') SetBilevelPixel(GetImageRow(image, int(y)), int(x));
  return image;
}

// A blank bilevel page of w × h with a black block at (x, y, bw, bh).
inline ImageRecord* BlockPage(int w, int h, int x, int y, int bw, int bh) {
  ImageRecord* image = ImgNew(h, w);
  for (int row = y; row < y + bh; ++row)
    for (int col = x; col < x + bw; ++col) SetBilevelPixel(GetImageRow(image, row), col);
  return image;
}

// A grey page of w × h whose value at (x, y) is (x * 7 + y * 3) % 256.
inline ImageRecord* GreyPage(int w, int h) {
  ImageRecord* image = ImgNewEmpty();
  EXPECT_EQ(CreateImage(image, h, w, IMAGE_GRAY), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) GetImageRow(image, y)[x] = uint8_t((x * 7 + y * 3) % 256);
  return image;
}

inline bool Black(const ImageRecord* image, int x, int y) { return GetBilevelPixel(GetImageRow(image, y), x); }

inline int CountBlack(const ImageRecord* image, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += Black(image, x, y);
  return n;
}

// Header, palette and rows of the image: equal bytes, equal page.
inline QByteArray ImageBytes(const ImageRecord* image) {
  if (!image) return {};
  const BitmapInfoHeader* h = GetImageHeader(image);
  const int entries = h->biBitCount <= 8 ? 1 << h->biBitCount : 0;
  const size_t size = h->biSize + 4 * entries + size_t(GetImageStride(image)) * GetImageHeight(image);
  return QByteArray(reinterpret_cast<const char*>(image->dib), qsizetype(size));
}

// Records what the image window shows and opens.
class FakeImageWindow : public ImageWindowService {
 public:
  void SetPaneText(int pane, const QString& text) override { panes[pane] = text; }
  void SetPenColorButton(COLORREF color) override { penButton = int(color); }
  void SwitchWorkspaceForDocument(unsigned kind) override { workspace = kind; }
  bool OpenDocumentFile(const QString& path) override {
    opened << path;
    return docTemplate && docTemplate->OpenDocumentFile(path);
  }
  std::unique_ptr<QPrinter> CreatePdfPrinter(const QString& path) override {
    if (!pdfPrinter) return nullptr;
    auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    return printer;
  }

  std::map<int, QString> panes;
  int penButton = -1;
  unsigned workspace = 0;
  QStringList opened;
  DocTemplate* docTemplate = nullptr;
  bool pdfPrinter = true;
};

// The image template with a fake shell; documents open in windows of their own.
class ImageWindowFixture : public ::testing::Test {
 protected:
  ImageWindowFixture() {
    shell_.docTemplate = &template_;
    // The stored tool settings and zoom as at a first start.
    const uint8_t tools[12] = {0, 0, 3, 4, 0x20, 0, 0xCC, 0, 0, 0, 0, 0};
    std::copy_n(tools, 12, theImageDocumentSettings.bytes);
    theImageViewSettings.bytes[1] = 6;
  }
  ~ImageWindowFixture() override { template_.CloseAllDocuments(); }

  // A document holding the pages (taken over), in a shown view of 300 × 200.
  CImageDoc* NewDocument(const std::vector<ImageRecord*>& pages) {
    auto* doc = static_cast<CImageDoc*>(template_.OpenDocumentFile(QString()));
    for (ImageRecord* page : pages) doc->AddPage(page);
    ShowViews(doc);
    return doc;
  }
  CImageDoc* Open(const QString& path) {
    auto* doc = static_cast<CImageDoc*>(template_.OpenDocumentFile(path));
    if (doc) ShowViews(doc);
    return doc;
  }
  static CImageView* ViewOf(CImageDoc* doc) { return qobject_cast<CImageView*>(doc->FirstView()); }
  void ShowViews(CImageDoc* doc) {
    for (View* view : doc->Views()) {
      if (MdiChildFrame* frame = view->GetParentFrame()) frame->resize(320, 240);
      view->resize(300, 200);
      view->show();
      if (MdiChildFrame* frame = view->GetParentFrame()) frame->show();
      view->resize(300, 200);
    }
    doc->UpdateAllViews(nullptr);
  }

  DocTemplate template_{130, [] { return new CImageDoc; }, [] { return new CImageFrame; },
                        [] { return new CImageView; }};
  FakeImageWindow shell_;
  ScopedService<ImageWindowService> installed_{SetImageWindowService, &shell_};
};

}  // namespace image_window_test
