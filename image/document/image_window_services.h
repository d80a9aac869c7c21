// What the image window needs of the shell above it: the status-bar panes, the image toolbar's pen
// button and width combo, the image workspace, opening a converted file as a new document, the PDF
// printer. The null service shows nothing, opens nothing and has no PDF printer.
#pragma once

#include <QPrinter>
#include <QString>
#include <memory>

#include "platform/win_types.h"

class QComboBox;


class ImageWindowService {
 public:
  // Panes of the main frame's status bar that the image window writes.
  enum Pane { kPagePane = 2, kPositionPane = 3, kSizePane = 4, kZoomPane = 5 };
  virtual ~ImageWindowService() = default;
  virtual void SetPaneText(int pane, const QString& text) { (void)pane, (void)text; }
  virtual void SetPenColorButton(COLORREF color) { (void)color; }
  // The image toolbar's line-width combo; null without one.
  virtual QComboBox* PenWidthCombo() { return nullptr; }
  virtual void SwitchWorkspaceForDocument(unsigned kind) { (void)kind; }
  // Opens the file as a new document of its kind; false when none opened.
  virtual bool OpenDocumentFile(const QString& path) { (void)path; return false; }
  // A printer writing a PDF file to `path`; null when there is no PDF printer.
  virtual std::unique_ptr<QPrinter> CreatePdfPrinter(const QString& path) { (void)path; return nullptr; }
};

ImageWindowService& ImageWindow();
ImageWindowService* SetImageWindowService(ImageWindowService* service);
