/*
 * Holds a document of page images and carries out its editing, clipboard, open and save commands.
 * The document owns the images in `pages_`, the floating piece cut out or pasted, and one undo and
 * one redo image that belong to the current page. An edit typically saves the undo image, changes
 * or replaces the current page, sets the modified flag and refreshes the views. Saving runs from
 * DoSave() through the format check and, where needed, the file dialog to OnSaveDocument().
 */
#include "image/document/image_doc.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <cmath>

#include "shell/message_box.h"
#include "shell/shell_services.h"
#include "settings/settings_records.h"
#include "image/document/image_edit_dialogs.h"
#include "image/document/image_info_dialogs.h"
#include "image/document/image_view.h"
#include "image/document/image_window_services.h"
#include "image/document/page_bitmap.h"
#include "image/document/recognition_page_list.h"
#include "image/image_api.h"
#include "image/import/pdf_import.h"
#include "image/page/page_dib.h"
#include "image/page/page_image.h"
#include "image/tiff_file.h"
#include "platform/bytes.h"
#include "platform/resources.h"
#include "platform/ui/modal.h"

// The order has to match the filters of the save dialog: AskSavePath() uses a filter's position as
// an index into this table. The extensions include the dot, which users of the table skip with +
// 1.
const ImageSaveFormat kImageSaveFormats[4] = {
    {CImageDoc::kTiffRaw, ".TIF"}, {CImageDoc::kTiffPackBits, ".TIF"}, {CImageDoc::kTiffG4, ".TIF"}, {CImageDoc::kBitmap, ".BMP"}};

namespace {

constexpr unsigned kPleaseWait = 63056;
constexpr unsigned kReady = 57345;
constexpr unsigned kCannotOpenImage = 63052;
constexpr unsigned kCompressedBitmap = 63057;
constexpr unsigned kGreyAsG4 = 63058;
constexpr unsigned kMultiPageBitmap = 63059;
constexpr unsigned kSaveFailed = 24680;
constexpr unsigned kSaveFilters = 65;

// Settings record 13: byte 2 last tool, byte 3 pen width, selection mode at 4, pen colour at 8.
constexpr size_t kToolByte = 2, kWidthByte = 3, kModeOffset = 4, kColorOffset = 8;

QByteArray LocalPath(const QString& path) { return QFile::encodeName(path); }

QString ExtensionOf(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  // Works on the file name, so dots in folder names don't count. A name that merely starts with a
  // dot, like ".scan", has no extension.
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? name.mid(dot + 1) : QString();
}

// The save dialog's filter descriptions (record 65: description and pattern pairs).
QStringList SaveFilterNames() {
  QStringList names;
  const RcData data = LoadRcData(kSaveFilters);
  if (!data) return names;
  // The zero byte after the last string leaves an empty piece at the end, which the bound i + 1
  // keeps from being read as a pair.
  QList<QByteArray> parts = QByteArray(reinterpret_cast<const char*>(data.data), int(data.size)).split('\0');
  for (int i = 0; i + 1 < parts.size(); i += 2)
    if (!parts[i].isEmpty()) names << QString::fromLatin1(parts[i]);
  return names;
}

}  // namespace

// Tied to a scope, so that every return of a command restores the cursor and the status text.
// Cursor overrides stack; the status text doesn't and simply goes back to the ready message.
CImageDoc::BusyState::BusyState() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ShellFrame().SetStatusText(LoadResString(kPleaseWait));
}

CImageDoc::BusyState::~BusyState() {
  ShellFrame().SetStatusText(LoadResString(kReady));
  QApplication::restoreOverrideCursor();
}

CImageDoc::CImageDoc() {
  const uint8_t* s = theImageDocumentSettings.bytes;
  // A stored width of 0 becomes 1. Below, any mode but kTransparent is read as opaque, and any
  // nonzero colour as white.
  penWidth_ = s[kWidthByte] ? s[kWidthByte] : 1;
  selectionMode_ = GetLE32(s, kModeOffset) == kTransparent ? kTransparent : kOpaque;
  penColor_ = GetLE32(s, kColorOffset) ? 0xFFFFFF : 0;
  RegisterCommands();
}

// Writes the tool settings back to the record that the constructor of the next document reads its
// pen and selection mode from.
CImageDoc::~CImageDoc() {
  uint8_t* s = theImageDocumentSettings.bytes;
  s[kToolByte] = static_cast<uint8_t>(tool_);
  // The record has one byte for the width: 300 is stored as 255, and the lower bound keeps 0 out.
  s[kWidthByte] = static_cast<uint8_t>(std::clamp(penWidth_, 1, 255));
  PutLE32(s, kModeOffset, selectionMode_);
  PutLE32(s, kColorOffset, penColor_);
  DeleteContents();
}

// Also clears the slots and counters, so the document is a valid empty one afterwards;
// OnOpenDocument() relies on that when a read fails.
void CImageDoc::DeleteContents() {
  for (int i = 0; i < count_; ++i) ImgDelete(pages_[i]);
  pages_.fill(nullptr);
  count_ = current_ = 0;
  ImgDelete(floating_);
  floating_ = nullptr;
  DiscardUndo();
}

// The two images carry no page number. They must be dropped whenever another page becomes current,
// or Undo() would put them into the wrong page.
void CImageDoc::DiscardUndo() {
  ImgDelete(undo_);
  ImgDelete(redo_);
  undo_ = redo_ = nullptr;
}

void CImageDoc::RegisterCommands() {
  OnCommand(36, [this] { DeletePage(); });
  OnUpdateCommand(36, [this](CmdUI& ui) { ui.Enable(count_ > 1); });
  OnCommand(32808, [this] { NextPage(); });
  OnUpdateCommand(32808, [this](CmdUI& ui) { ui.Enable(current_ + 1 < count_); });
  OnCommand(32807, [this] { PreviousPage(); });
  OnUpdateCommand(32807, [this](CmdUI& ui) { ui.Enable(current_ > 0); });
  OnCommand(57643, [this] { Undo(); });
  OnUpdateCommand(57643, [this](CmdUI& ui) { ui.Enable(undo_ != nullptr); });
  OnCommand(57644, [this] { Redo(); });
  OnUpdateCommand(57644, [this](CmdUI& ui) { ui.Enable(redo_ != nullptr); });
  // These commands work on the whole page and stay disabled while a piece floats above it.
  auto noFloating = [this](CmdUI& ui) { ui.Enable(floating_ == nullptr); };
  OnCommand(32771, [this] { Invert(); });
  OnUpdateCommand(32771, noFloating);
  OnCommand(142, [this] { RotateLeft(); });
  OnUpdateCommand(142, noFloating);
  OnCommand(143, [this] { RotateRight(); });
  OnUpdateCommand(143, noFloating);
  OnCommand(141, [this] { RotateAny(); });
  OnUpdateCommand(141, noFloating);
  // The ids 96 to 101 stand for tools 0 to 5, so command 98 selects tool 2.
  OnCommandRange(96, 101, [this](unsigned id) { SetTool(int(id) - 96); });
  OnUpdateCommandRange(96, 101, [this](CmdUI& ui) { ui.SetRadio(int(ui.Id()) - 96 == tool_); });
  OnCommand(32798, [this] { SetPenColor(0); });
  OnUpdateCommand(32798, [this](CmdUI& ui) { ui.SetRadio(penColor_ == 0); });
  OnCommand(32802, [this] { SetPenColor(0xFFFFFF); });
  OnUpdateCommand(32802, [this](CmdUI& ui) { ui.SetRadio(penColor_ != 0); });
  // Toggles between the two pen colours, 0 and 0xFFFFFF.
  OnCommand(33173, [this] { SetPenColor(penColor_ ^ 0xFFFFFF); });
  OnUpdateCommand(33173, [this](CmdUI& ui) { ui.SetCheck(penColor_ == 0); });
  OnCommand(32797, [this] { SetSelectionMode(kTransparent); });
  OnUpdateCommand(32797, [this](CmdUI& ui) {
    ui.Enable(IsCurrentPageBilevel());
    ui.SetRadio(selectionMode_ == kTransparent);
  });
  OnCommand(32801, [this] { SetSelectionMode(kOpaque); });
  OnUpdateCommand(32801, [this](CmdUI& ui) {
    ui.Enable(IsCurrentPageBilevel());
    ui.SetRadio(selectionMode_ == kOpaque);
  });
  OnCommand(34107, [this] { ConvertToBilevel(); });
  OnUpdateCommand(34107, [this](CmdUI& ui) { ui.Enable(GetCurrentPage() && !IsCurrentPageBilevel()); });
  OnCommand(32815, [this] { ShowImageInformation(); });
  // Leaves the command's own state alone; the regular update call is used to keep the pen width
  // and the combo box in step.
  OnUpdateCommand(19, [this](CmdUI&) { SyncPenWidthCombo(); });
  // Save As gives the document the new path, as Save does.
  OnCommand(57604, [this] { DoSave(QString(), true); });
}

void CImageDoc::ShowWarning(unsigned textId) const {
  CMessageBoxDlg box(ShellFrame().MainWindow());
  box.ShowPlain(QString(), LoadResString(textId), MB_ICONEXCLAMATION);
}

// Moves the index and nothing else; selections, undo images and redrawing are the business of
// GoToPage().
int CImageDoc::SetCurrentPage(int index) {
  if (index < 0 || index >= count_) return 0;
  current_ = index;
  return 1;
}

// On success the document owns the image. On 0, for a null image or a full document, it stays with
// the caller, who has to free it.
int CImageDoc::AddPage(ImageRecord* image) {
  if (!image || count_ >= kMaxPages) return 0;
  pages_[count_++] = image;
  return 1;
}

// Stores a copy, and `image` stays with the caller. An index equal to the page count appends.
int CImageDoc::SetPageImage(int index, const ImageRecord* image) {
  if (index < 0 || index > count_ || index >= kMaxPages) return 0;
  // Copied before the old page is freed, so a failed copy leaves the page in place and `image` may
  // even be that page itself.
  ImageRecord* copy = CloneImage(image);
  if (!copy) return 0;
  if (index == count_) {
    pages_[count_++] = copy;
  } else {
    ImgDelete(pages_[index]);
    pages_[index] = copy;
  }
  return 1;
}

void CImageDoc::SetTool(int tool) {
  tool_ = tool;
  Refresh();
}

bool CImageDoc::IsCurrentPageBilevel() const {
  const ImageRecord* page = GetCurrentPage();
  return page && GetImageBitCount(page) == 1;
}

// True for a document without pages.
bool CImageDoc::AreAllPagesBilevel() const {
  for (int i = 0; i < count_; ++i)
    if (GetImageBitCount(pages_[i]) != 1) return false;
  return true;
}

// A new edit makes the redo image obsolete, so it goes first. There is one step of undo: the older
// image is freed before the copy is made, and a result of 0 tells the caller to give up the edit.
int CImageDoc::SaveUndo() {
  ImgDelete(redo_);
  redo_ = nullptr;
  ImgDelete(undo_);
  undo_ = CloneImage(GetCurrentPage());
  return undo_ != nullptr;
}

void CImageDoc::Undo() {
  if (!undo_ || !GetCurrentPage()) return;
  ImgDelete(redo_);
  // The images change places without copying: the present page becomes the redo image and the undo
  // image becomes the page, each with one owner throughout.
  redo_ = pages_[current_];
  pages_[current_] = undo_;
  undo_ = nullptr;
  Refresh();
}

void CImageDoc::Redo() {
  if (!redo_ || !GetCurrentPage()) return;
  ImgDelete(undo_);
  // The mirror of Undo(), so the two can alternate any number of times.
  undo_ = pages_[current_];
  pages_[current_] = redo_;
  redo_ = nullptr;
  Refresh();
}

int CImageDoc::DropFloating() {
  if (!floating_) return 0;
  ImgDelete(floating_);
  floating_ = nullptr;
  Refresh();
  return 1;
}

// Copies the rectangle into the floating piece, replacing an earlier one. Right and bottom are
// exclusive: left 10 and right 30 give a width of 20.
int CImageDoc::LiftRect(int left, int top, int right, int bottom) {
  if (!GetCurrentPage() || !SaveUndo()) return 0;
  ImageRecord* lifted = ImgCrop(GetCurrentPage(), left, top, right - left, bottom - top);
  if (!lifted) return 0;
  ImgDelete(floating_);
  floating_ = lifted;
  return 1;
}

int CImageDoc::CropToRect(int left, int top, int right, int bottom, bool saveUndo) {
  if (right - left <= 0 || bottom - top <= 0 || !GetCurrentPage()) return 0;
  // RotatePage() passes false because its own undo image holds the page before the rotation, which
  // a second save would overwrite.
  if (saveUndo && !SaveUndo()) return 0;
  // A floating piece is used in place of a fresh crop; the rectangle then serves just for the
  // check above.
  if (!floating_) {
    ImageRecord* cropped = ImgNewEmpty();
    if (!cropped) return 0;
    if (CropImage(cropped, GetCurrentPage(), left, top, right - left, bottom - top) != 0) {
      ImgDelete(cropped);
      return 0;
    }
    floating_ = cropped;
  }
  // The page is freed once its replacement is ready, so the failures above leave it intact.
  ImgDelete(pages_[current_]);
  pages_[current_] = floating_;
  floating_ = nullptr;
  SetModifiedFlag(true);
  Refresh();
  return 1;
}

int CImageDoc::CopyRectToClipboard(int left, int top, int right, int bottom) {
  const ImageRecord* page = GetCurrentPage();
  if (!page || right - left <= 0 || bottom - top <= 0) return 0;
  ImageRecord* temporary = nullptr;
  const ImageRecord* image = floating_;
  // `temporary` stays null when the floating piece is used, so the delete at the end can't hit an
  // image that the document still owns.
  if (!image) image = temporary = ImgCrop(page, left, top, right - left, bottom - top);
  if (!image) return 0;
  auto* data = new QMimeData;
  // Offered in two forms: the packed DIB, which PasteFromClipboard() tries first, and a general
  // image for other programs. The clipboard takes ownership of `data`.
  data->setData(QString::fromLatin1(kDibMimeType), PackDib(image));
  data->setImageData(PageToBitmap(image));
  QGuiApplication::clipboard()->setMimeData(data);
  ImgDelete(temporary);
  return 1;
}

bool CImageDoc::ClipboardHasImage() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && (data->hasFormat(QString::fromLatin1(kDibMimeType)) || data->hasImage());
}

int CImageDoc::PasteFromClipboard() {
  // An earlier floating piece goes even if the clipboard turns out to hold nothing usable.
  DropFloating();
  const ImageRecord* page = GetCurrentPage();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!page || !data) return 0;
  const bool bilevel = IsCurrentPageBilevel();
  ImageRecord* pasted = nullptr;
  const QByteArray dib = data->data(QString::fromLatin1(kDibMimeType));
  PackedDib parts;
  // Clipboard bytes can come from any program, so they are checked before use; if they fail, the
  // general image is tried instead.
  if (!dib.isEmpty() && CheckPackedDib(reinterpret_cast<const uint8_t*>(dib.constData()), size_t(dib.size()), &parts)) {
    ImageRecord* raw = ConvertDibToImage(parts.header, parts.palette, parts.rows);
    // Brings the piece to the kind of the page, bilevel or not. `raw` is an intermediate image
    // that is freed separately.
    pasted = ConvertToPageKind(raw, bilevel);
    ImgDelete(raw);
  } else if (data->hasImage()) {
    const QImage image = qvariant_cast<QImage>(data->imageData());
    const BitmapInfoHeader* header = GetImageHeader(page);
    // The general image is given the resolution of the current page.
    pasted = BitmapToImage(image.convertToFormat(QImage::Format_RGB32), bilevel, header->biXPelsPerMeter,
                           header->biYPelsPerMeter);
  }
  if (!pasted) return 0;
  // The page itself isn't changed here, so no undo image is saved and no modified flag set. The
  // selection tool becomes active along with the new piece.
  floating_ = pasted;
  tool_ = kSelectionTool;
  return 1;
}

int CImageDoc::BitmapToPage(int slot, const QImage& bitmap, int xPelsPerMeter, int yPelsPerMeter) {
  if (slot < 0 || slot >= count_) return 0;
  // The kind of the page in the slot (for the current page, the current page's kind).
  const bool bilevel = GetImageBitCount(pages_[slot]) == 1;
  ImageRecord* image = BitmapToImage(bitmap, bilevel, xPelsPerMeter, yPelsPerMeter);
  if (!image) return 0;
  // The old page goes after the conversion has worked, so a result of 0 leaves the slot as it was.
  ImgDelete(pages_[slot]);
  pages_[slot] = image;
  return 1;
}

// Passes each page through a bitmap and back, keeping its kind and resolution. It stops at the
// first failure, with the pages before that already replaced.
int CImageDoc::NormalisePages() {
  for (int i = 0; i < count_; ++i) {
    const BitmapInfoHeader header = *GetImageHeader(pages_[i]);
    if (!BitmapToPage(i, PageToBitmap(pages_[i]), header.biXPelsPerMeter, header.biYPelsPerMeter)) return 0;
  }
  return 1;
}

// For an expanding rotation the sign of `angle` depends on the kind of page: bilevel pages hand it
// on as it is, others negated. RotateLeft() passes 90 or -90 accordingly, and both reach
// ImgRotate() as 90.
int CImageDoc::RotatePage(int angle, bool expand, bool saveUndo) {
  ImageRecord* page = GetCurrentPage();
  if (!page) return 0;
  if (saveUndo && !SaveUndo()) return 0;
  int ok = 1;
  if (IsCurrentPageBilevel()) {
    if (expand) {
      ok = ImgRotate(page, angle) == 0;
    } else {
      // The shear rotation fills uncovered corners with clear bits: inverted, they come out white.
      ImgInvert(page);
      ImgShearRotate(page, -angle, 1);
      ImgInvert(page);
    }
  } else if (expand) {
    ok = ImgRotate(page, -angle) == 0;
  } else {
    // The size before the rotation, needed to cut the result back to it.
    const int w0 = GetImageWidth(page), h0 = GetImageHeight(page);
    ok = ImgRotate(page, -angle) == 0;
    if (ok) {
      // Cuts the old size out of the middle: if 100 by 80 grows to 120 by 110, dx is 10 and dy 15,
      // and the crop from (10, 15) to (110, 95) is 100 by 80 again.
      const int dx = (GetImageWidth(page) - w0) / 2, dy = (GetImageHeight(page) - h0) / 2;
      ok = CropToRect(dx, dy, w0 + dx, h0 + dy, false);
    }
  }
  if (!ok) return 0;
  SetModifiedFlag(true);
  Refresh();
  return 1;
}

int CImageDoc::DeskewAngle(int x1, int y1, int x2, int y2) {
  if (x1 == x2 || y1 == y2) return 0;
  // The slope in degrees, taken from a full turn. The line from (0, 0) to (100, 10) has about 5.71
  // degrees, so e is 354.29 and the result 354. Drawing the line from its other end gives the same
  // value, as both differences change sign.
  const double e = 360.0 - std::atan(double(y2 - y1) / double(x2 - x1)) * 57.29577951308232;
  const double whole = std::floor(e);
  // Rounds to the nearest whole degree; an exact half goes down.
  return int(e - whole > 0.5 ? whole + 1 : whole);
}

int CImageDoc::RotateByLine(int x1, int y1, int x2, int y2) {
  // A line that is already level or upright asks for no rotation; the views are just redrawn.
  if (x1 == x2 || y1 == y2) {
    Refresh();
    return 0;
  }
  const int n = DeskewAngle(x1, y1, x2, y2);
  if (!SaveUndo()) return 0;
  BusyState busy;
  // The undo image was saved above, so RotatePage() must not save another.
  const int ok = RotatePage(-n, false, false);
  SetModifiedFlag(true);
  Refresh();
  return ok;
}

void CImageDoc::ClearAllSelections() {
  for (View* view : Views())
    if (auto* imageView = qobject_cast<CImageView*>(view)) imageView->ClearSelection();
}

void CImageDoc::DeletePage() {
  // The last remaining page can't be deleted.
  if (count_ < 2) return;
  BusyState busy;
  ClearAllSelections();
  ImgDelete(pages_[current_]);
  // Closes the gap: deleting page 1 of four moves pages 2 and 3 to 1 and 2, and the freed last
  // slot becomes null.
  for (int i = current_; i + 1 < count_; ++i) pages_[i] = pages_[i + 1];
  pages_[--count_] = nullptr;
  // The images belonged to the page just deleted, so a deletion can't be undone.
  DiscardUndo();
  // After deleting the last page in the order, the first one is shown, not the one before it.
  if (current_ >= count_) current_ = 0;
  SetModifiedFlag(true);
  Refresh();
}

void CImageDoc::NextPage() { GoToPage(current_ + 1); }

void CImageDoc::PreviousPage() { GoToPage(current_ - 1); }

void CImageDoc::GoToPage(int index) {
  if (index < 0 || index >= count_ || index == current_) return;
  BusyState busy;
  // With a floating piece the selection stays, and the piece itself is carried over to the new
  // page.
  if (!floating_) ClearAllSelections();
  DiscardUndo();
  current_ = index;
  // The transparent mode is for bilevel pages, so arriving at another kind switches it off.
  if (!IsCurrentPageBilevel()) selectionMode_ = kOpaque;
  Refresh();
}

void CImageDoc::Invert() {
  if (!GetCurrentPage() || !SaveUndo()) return;
  BusyState busy;
  if (ImgInvert(GetCurrentPage()) != 0) return;
  SetModifiedFlag(true);
  Refresh();
}

void CImageDoc::RotateLeft() {
  if (!GetCurrentPage()) return;
  BusyState busy;
  // The signs differ because RotatePage() negates the angle for pages that aren't bilevel; the
  // turn is the same.
  RotatePage(IsCurrentPageBilevel() ? 90 : -90, true, true);
}

void CImageDoc::RotateRight() {
  if (!GetCurrentPage()) return;
  BusyState busy;
  RotatePage(IsCurrentPageBilevel() ? -90 : 90, true, true);
}

void CImageDoc::RotateAny() {
  if (!GetCurrentPage()) return;
  double angle = 45.0;
  int mode = 1;
  if (RunRotateDialog(angle, mode) != 1) return;
  // Fractions are cut off towards zero: 12.9 turns by 12 degrees, and 0.7 does nothing.
  const int whole = int(angle);
  if (whole == 0) return;
  BusyState busy;
  RotatePage(whole, mode == 1, true);
}

void CImageDoc::ConvertToBilevel() {
  ImageRecord* page = GetCurrentPage();
  if (!page || IsCurrentPageBilevel()) return;
  int level = AutoThresholdLevel(page);
  ImageRecord* setAside = nullptr;  // the unthresholded page while a preview is shown
  bool previewShown = false;
  // The dialog returns for each preview and is opened again on top of the result, until it is
  // confirmed or cancelled.
  for (;;) {
    const int result = RunThresholdPreviewDialog(level);
    // The original goes back first whatever the answer, so that each threshold works on the
    // unconverted page, and the undo image below is taken from it too.
    if (setAside) {
      ImgDelete(pages_[current_]);
      pages_[current_] = setAside;
      setAside = nullptr;
    }
    if (result == kThresholdPreview) {
      BusyState busy;
      ImageRecord* preview = ImgNewEmpty();
      if (!preview || ThresholdImage(preview, pages_[current_], level) != 0) {
        ImgDelete(preview);
        Refresh();
        return;
      }
      // While the preview is shown, the original is held only by `setAside`, and the next round
      // has to restore it.
      setAside = pages_[current_];
      pages_[current_] = preview;
      previewShown = true;
      Refresh();
      continue;
    }
    if (result == kThresholdOk) {
      BusyState busy;
      if (!SaveUndo()) return;
      ImageRecord* bilevel = ImgNewEmpty();
      if (!bilevel || ThresholdImage(bilevel, pages_[current_], level) != 0) {
        ImgDelete(bilevel);
        Refresh();
        return;
      }
      ImgDelete(pages_[current_]);
      pages_[current_] = bilevel;
      SetModifiedFlag(true);
      Refresh();
      return;
    }
    // Cancelled: the original is back in its slot, but the views still show the preview if there
    // was one.
    if (previewShown) Refresh();
    return;
  }
}

void CImageDoc::ShowImageInformation() {
  const ImageRecord* page = GetCurrentPage();
  if (!page) return;
  ImageRecord* copy = nullptr;
  // Works on a bilevel copy, made by automatic threshold for other pages, so the document stays
  // unchanged.
  if (IsCurrentPageBilevel()) {
    copy = CloneImage(page);
  } else {
    copy = ImgNewEmpty();
    if (copy && ThresholdImage(copy, page, AutoThresholdLevel(page)) != 0) {
      ImgDelete(copy);
      copy = nullptr;
    }
  }
  if (!copy) return;
  // The page object holds its pixels inverted against the library.
  ImgInvert(copy);
  CPageImage info;
  ImageRecord* holder = copy;
  info.AssignImage(&holder);
  ImgDelete(copy);
  ShowPageImageInfo(info, LocalPath(GetPathName()).constData(), current_ + 1);
}

void CImageDoc::SetPenColor(COLORREF color) {
  penColor_ = color & 0xFFFFFF;
  ImageWindow().SetPenColorButton(penColor_);
}

void CImageDoc::SetSelectionMode(uint32_t mode) {
  selectionMode_ = mode;
  Refresh();
}

// Runs in two directions: a combo box without a choice is set from the document's width, or to its
// first entry if the width isn't listed; from then on the combo box sets the width.
void CImageDoc::SyncPenWidthCombo() {
  QComboBox* combo = ImageWindow().PenWidthCombo();
  if (!combo) return;
  if (combo->currentIndex() < 0) {
    int index = combo->findData(penWidth_);
    combo->setCurrentIndex(index >= 0 ? index : 0);
  } else {
    const int width = combo->currentData().toInt();
    penWidth_ = width > 0 ? width : 1;
  }
}

bool CImageDoc::OnOpenDocument(const QString& path) {
  if (ExtensionOf(path).compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
    // The PDF becomes a TIFF beside it (or in the cache folder), opened as a document of its own;
    // none for the PDF.
    const QString tiff = PdfTiffTarget(path);
    if (ImportPdf(path, tiff)) ImageWindow().OpenDocumentFile(tiff);
    // False even after a successful import, because the TIFF has been opened as a document of its
    // own.
    return false;
  }
  if (!Document::OnOpenDocument(path)) return false;
  uint16_t status = 0;
  bool ok = false;
  QFile file(path);
  // Opened and closed again at once, just to find out whether the file can be read.
  if (file.open(QIODevice::ReadOnly)) {
    file.close();
    TakeLastTiffError();
    ItemList* list = ImgReadFile(LocalPath(path).constData(), &status);
    const int total = list ? GetListCount(list) : 0;
    ok = total > 0;
    // The pages move from the list into the document; the list keeps what is past the limit.
    for (int i = 0; ok && i < std::min(total, kMaxPages); ++i) {
      ImageRecord* page = list->items[i];
      // Emptying the slot leaves the page with one owner; otherwise ImgFreeList() would free it
      // along with the list.
      list->items[i] = nullptr;
      ok = AddPage(page);
      if (!ok) ImgDelete(page);
    }
    // With the limit of 32, a file of 40 pages gives 8. DoSave() uses this to protect the longer
    // file.
    droppedPages_ = ok ? std::max(0, total - kMaxPages) : 0;
    if (list) ImgFreeList(list);
  }
  if (!ok) {
    // Removes pages that were taken over before the failure.
    DeleteContents();
    if (status == kBmpCompressed) {
      ShowWarning(kCompressedBitmap);
    } else {
      CMessageBoxDlg box(ShellFrame().MainWindow());
      box.ShowPlain(QString(), ImageFileRefusalText(path, 0, kCannotOpenImage), MB_ICONEXCLAMATION);
    }
    return false;
  }
  // After a successful read the status is the format code of the file, which a later save uses
  // again.
  fileFormat_ = status;
  current_ = 0;
  if (!IsCurrentPageBilevel()) selectionMode_ = kOpaque;
  ImageWindow().SwitchWorkspaceForDocument(32);
  return true;
}

bool CImageDoc::CheckSaveFormat(bool setDefault, bool report) {
  // The default is PackBits for a single page and G4 for several; it still has to pass the test
  // below.
  if (setDefault) fileFormat_ = count_ == 1 ? kTiffPackBits : kTiffG4;
  switch (fileFormat_) {
    case kTiffG4:
      // G4 codes pixels of one bit, so a single grey page rules it out.
      if (AreAllPagesBilevel()) return true;
      if (report) ShowWarning(kGreyAsG4);
      return false;
    case kTiffRaw:
    case kTiffPackBits: return true;
    case kBitmap:
      if (count_ == 1) return true;
      if (report) ShowWarning(kMultiPageBitmap);
      return false;
    default:
      // A code that can't be saved is replaced by a usable one, but the result is still false, so
      // that DoSave() asks the user first.
      fileFormat_ = count_ > 1 && AreAllPagesBilevel() ? kTiffG4 : kTiffPackBits;
      return false;
  }
}

bool CImageDoc::OnSaveDocument(const QString& path) {
  if (count_ == 0) return false;
  if (ImgSaveMultipage(LocalPath(path).constData(), pages_.data(), count_, fileFormat_) != 0) return false;
  // Cleared after a successful write; a failed one leaves the document marked as modified.
  SetModifiedFlag(false);
  return true;
}

// An empty path asks for a name. With `replace` the document takes on the new path; without it, a
// copy is written and the document keeps its own.
bool CImageDoc::DoSave(const QString& path, bool replace) {
  if (!GetCurrentPage()) return false;
  QString target = path;
  // A file cut short at 32 pages is never overwritten by the shorter copy: ask for a name.
  if (droppedPages_ > 0 && !target.isEmpty() && QFileInfo(target) == QFileInfo(GetPathName())) target.clear();
  bool accepted = false;
  if (!target.isEmpty()) accepted = CheckSaveFormat(false, true);
  else CheckSaveFormat(true, false);
  // Goes round until a save is tried or the dialog is cancelled: a format that doesn't suit the
  // pages is reported, and the dialog opens again with the name chosen last.
  for (;;) {
    if (!target.isEmpty() && accepted) {
      if (!OnSaveDocument(target)) {
        ShowWarning(kSaveFailed);
        return false;
      }
      if (replace) {
        // The document now stands for the new file, which holds all its pages, so later saves
        // there need no protection.
        if (QFileInfo(target) != QFileInfo(GetPathName())) droppedPages_ = 0;
        SetPathName(target);
      }
      return true;
    }
    if (!AskSavePath(target)) return false;
    // Nor when chosen in the dialog.
    if (droppedPages_ > 0 && QFileInfo(target) == QFileInfo(GetPathName())) return false;
    accepted = CheckSaveFormat(false, true);
  }
}

bool CImageDoc::AskSavePath(QString& path) {
  const QString source = path.isEmpty() ? GetPathName() : path;
  // Cuts the last extension only: "a.b.tif" suggests "a.b".
  QString name = QFileInfo(source).completeBaseName();
  if (name.isEmpty()) name = GetTitle();
  const QStringList filters = SaveFilterNames();
  QFileDialog dialog(ShellFrame().MainWindow(), LoadResString(57604).section(QLatin1Char('\n'), 1, 1));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontUseNativeDialog, IsHeadless());
  dialog.setNameFilters(filters);
  // The second entry is the fallback when the present format isn't in the table.
  int index = 1;
  for (int i = 0; i < 4; ++i)
    if (kImageSaveFormats[i].code == fileFormat_) index = i;
  if (index < filters.size()) dialog.selectNameFilter(filters[index]);
  dialog.setDefaultSuffix(QString::fromLatin1(kImageSaveFormats[index].extension + 1).toLower());
  // The image folder, else the folder of the file the document came from.
  if (!theDirSaveImage.isEmpty()) dialog.setDirectory(theDirSaveImage);
  else if (!GetPathName().isEmpty()) dialog.setDirectory(QFileInfo(GetPathName()).absolutePath());
  dialog.selectFile(name);
  if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  // An unknown filter gives -1 and falls back to the first entry; the bound of 3 below keeps the
  // index inside the table.
  const int chosen = std::max(0, int(filters.indexOf(dialog.selectedNameFilter())));
  const ImageSaveFormat& format = kImageSaveFormats[std::min(chosen, 3)];
  QString chosenPath = dialog.selectedFiles().front();
  theDirSaveImage = QFileInfo(chosenPath).absolutePath();
  fileFormat_ = format.code;
  // The entry's extension replaces the typed one; a typed one of the same letters keeps its case.
  const QString extension = QString::fromLatin1(format.extension + 1);
  const QString typed = ExtensionOf(chosenPath);
  // The extra one is the dot: "scan.bmp" loses four characters. Saved as TIFF it becomes
  // "scan.tif", whereas "scan.Tif" keeps its spelling.
  if (!typed.isEmpty()) chosenPath.chop(typed.size() + 1);
  chosenPath += QLatin1Char('.') + (typed.compare(extension, Qt::CaseInsensitive) == 0 ? typed : extension.toLower());
  path = chosenPath;
  return true;
}
