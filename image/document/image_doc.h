// The document of the image window: up to 32 page images opened from a TIFF or BMP file (a PDF
// file is converted to TIFF first) or handed over by the scanning front end, one current page, a
// one-step undo and redo, an optional floating selection, and the settings of the image tools.
#pragma once

#include <QImage>
#include <QString>
#include <array>
#include <cstdint>

#include "image/image_record.h"
#include "platform/docview/document.h"
#include "platform/win_types.h"

class CImageView;

class CImageDoc : public Document {
  Q_OBJECT

 public:
  static constexpr int kMaxPages = 32;
  // Tools (command id − 96).
  enum Tool { kNoTool = 0, kSelectionTool = 1, kLineTool = 2, kBrushTool = 3, kDeskewTool = 4, kZoomTool = 5 };
  // Selection modes: how a floating selection is laid over the page.
  static constexpr uint32_t kOpaque = 0xCC0020;
  static constexpr uint32_t kTransparent = 0x8800C6;
  // Save format codes.
  static constexpr int kTiffRaw = 1, kTiffG4 = 4, kTiffPackBits = 32773, kBitmap = 1024;

  CImageDoc();
  ~CImageDoc() override;

  ImageRecord* GetCurrentPage() const { return GetPage(current_); }
  ImageRecord* GetPage(int index) const { return index >= 0 && index < count_ ? pages_[index] : nullptr; }
  int PageCount() const { return count_; }
  int CurrentIndex() const { return current_; }
  int SetCurrentPage(int index);
  // Takes ownership of the image. 0 when 32 pages are present or the image is null.
  int AddPage(ImageRecord* image);
  // Stores a copy as page `index` (appending when index = count). 0 outside 0..count, at 32, or
  // when the copy fails.
  int SetPageImage(int index, const ImageRecord* image);
  void SetTool(int tool);
  int GetTool() const { return tool_; }
  int PenWidth() const { return penWidth_; }
  void SetPenWidth(int width) { penWidth_ = width > 0 ? width : 1; }
  COLORREF PenColor() const { return penColor_; }
  uint32_t SelectionMode() const { return selectionMode_; }
  int FileFormat() const { return fileFormat_; }
  void SetFileFormat(int format) { fileFormat_ = format; }
  // Pages the file held beyond the 32 kept; such a document is never saved over its file.
  int DroppedPages() const { return droppedPages_; }

  bool IsCurrentPageBilevel() const;
  bool AreAllPagesBilevel() const;
  ImageRecord* Floating() const { return floating_; }
  bool CanUndo() const { return undo_ != nullptr; }
  bool CanRedo() const { return redo_ != nullptr; }

  int SaveUndo();
  void Undo();
  void Redo();
  int DropFloating();
  // The floating selection becomes a copy of the rectangle of the current page (undo saved first).
  int LiftRect(int left, int top, int right, int bottom);
  int CropToRect(int left, int top, int right, int bottom, bool saveUndo);
  int CopyRectToClipboard(int left, int top, int right, int bottom);
  // The clipboard's image as the floating selection, of the current page's kind; the tool
  // becomes the selection tool. 0 when the clipboard holds no usable image.
  int PasteFromClipboard();
  static bool ClipboardHasImage();
  // Replaces page `slot` by the bitmap's contents, of the current page's kind. The old page is
  // replaced only when the new one was made; 0 on failure, the old page kept.
  int BitmapToPage(int slot, const QImage& bitmap, int xPelsPerMeter, int yPelsPerMeter);
  // Every page once through a screen bitmap and back; stops at the first failure. 1 when all passed.
  int NormalisePages();
  // Positive angles turn clockwise.
  int RotatePage(int angle, bool expand, bool saveUndo);
  // Deskews the page by a drawn line (view coordinates; the angle does not depend on the zoom).
  int RotateByLine(int x1, int y1, int x2, int y2);
  // The whole-degree angle RotateByLine turns by for the line; 0 for a level or upright line.
  static int DeskewAngle(int x1, int y1, int x2, int y2);

  void DeletePage();
  void NextPage();
  void PreviousPage();
  // Shows page `index` (from 0); nothing for the page shown or one out of range.
  void GoToPage(int index);
  void Invert();
  void RotateLeft();
  void RotateRight();
  void RotateAny();
  void ConvertToBilevel();
  void ShowImageInformation();
  void SetPenColor(COLORREF color);
  void SetSelectionMode(uint32_t mode);
  // The width combo and the pen width kept in step (command 19's update).
  void SyncPenWidthCombo();

  // Whether the format suits the pages; with `setDefault` the format is first set to the default
  // of the page count, with `report` a refusal is shown.
  bool CheckSaveFormat(bool setDefault, bool report);
  // The Save As dialog: true with the chosen path in `path` and its format set.
  bool AskSavePath(QString& path);

  bool OnOpenDocument(const QString& path) override;
  bool OnSaveDocument(const QString& path) override;
  bool DoSave(const QString& path, bool replace = true) override;
  void DeleteContents() override;

  // The busy state of the long commands: wait cursor and "Please Wait..." until destroyed.
  class BusyState {
   public:
    BusyState();
    ~BusyState();
    BusyState(const BusyState&) = delete;
    BusyState& operator=(const BusyState&) = delete;
  };

 private:
  void RegisterCommands();
  void DiscardUndo();
  void ClearAllSelections();
  void Refresh() { UpdateAllViews(nullptr); }
  void ShowWarning(unsigned textId) const;

  std::array<ImageRecord*, kMaxPages> pages_{};
  ImageRecord* floating_ = nullptr;
  ImageRecord* undo_ = nullptr;
  ImageRecord* redo_ = nullptr;
  int count_ = 0;
  int current_ = 0;
  int tool_ = kSelectionTool;
  int penWidth_ = 4;
  COLORREF penColor_ = 0;
  uint32_t selectionMode_ = kOpaque;
  int fileFormat_ = 0;
  int droppedPages_ = 0;
};

// The format codes of the save dialog's filter entries, in order, and their extensions.
struct ImageSaveFormat {
  int code;
  const char* extension;
};
extern const ImageSaveFormat kImageSaveFormats[4];
