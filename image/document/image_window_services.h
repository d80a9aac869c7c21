// What the image window needs of the shell above it: the status-bar panes, the image toolbar's pen
// button and width combo, the image workspace, opening a converted file as a new document, the PDF
// printer; and the Rotate and Thresholding dialogs. The null services show nothing, open nothing,
// have no PDF printer, cancel the Rotate dialog and accept the proposed threshold level.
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

class ImageDialogsService {
 public:
  // Results of the Thresholding dialog.
  enum ThresholdResult { kThresholdOk = 1, kThresholdCancel = 2, kThresholdPreview = 2012 };

  virtual ~ImageDialogsService() = default;
  // The Rotate dialog: angle in degrees and mode (0 clip, 1 expand); 1 for OK, 2 for Cancel.
  virtual int RunRotateDialog(double& angle, int& mode) { (void)angle, (void)mode; return 2; }
  // The Thresholding dialog at `level` (changed by the user), its explanatory text hidden.
  virtual int RunThresholdDialog(int& level) { (void)level; return kThresholdOk; }
};

ImageWindowService& ImageWindow();
ImageWindowService* SetImageWindowService(ImageWindowService* service);
ImageDialogsService& ImageDialogs();
ImageDialogsService* SetImageDialogsService(ImageDialogsService* service);
