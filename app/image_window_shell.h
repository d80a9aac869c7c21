// The image window's services from the shell: the status-bar panes, the image toolbar, the image
// workspace, opening the converted TIFF file of a PDF and the PDF printer.
#pragma once

#include "image/document/image_window_services.h"

class ProgramImageWindow final : public ImageWindowService {
 public:
  void SetPaneText(int pane, const QString& text) override;
  void SetPenColorButton(COLORREF color) override;
  QComboBox* PenWidthCombo() override;
  void SwitchWorkspaceForDocument(unsigned kind) override;
  bool OpenDocumentFile(const QString& path) override;
  std::unique_ptr<QPrinter> CreatePdfPrinter(const QString& path) override;
};

// The status-bar indicator id of an image window pane; 0 for others.
unsigned ImagePaneIndicator(int pane);
