// The Begin Recognition dialog: the page list put together from image files (added or dropped),
// ordered, grouped into score parts, previewed, saved as one TIFF file, with the recognition
// options on a tab; OK hands the pages over to the caller's list, a score part before its pages.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include "image/document/recognition_page_list.h"

class PageThumbnail;
class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabBar;
class QWidget;

class CBeginRecognitionDlg : public QDialog {
  Q_OBJECT

 public:
  enum {
    kTemplateId = 11007,
    IDC_ADD_FILES = 1024, IDC_REMOVE_FILES = 1025, IDC_MOVE_UP = 1026, IDC_MOVE_DOWN = 1027, IDC_SAVE_AS = 1028,
    IDC_GROUP = 1029, IDC_AUTO_PREVIEW = 1040, IDC_PREVIEW = 1088, IDC_PAGE_LIST = 1120, IDC_TABS = 1167,
    IDC_OK = 1,
  };
  enum { kPreviewTab = 0, kOptionsTab = 1 };
  // The selection the commands look at is limited to this many entries.
  static constexpr int kSelectionLimit = 128;

  // `output` receives the pages on OK (kept by the caller).
  explicit CBeginRecognitionDlg(CRecognitionPageList* output, QWidget* parent = nullptr);
  ~CBeginRecognitionDlg() override;

  // Adds the pages of an image file (a PDF converted to a TIFF file beside it first): the number
  // of pages added, 0 when the file was refused (a warning says why).
  int AddFile(const QString& path);

  void OnAddFiles();
  void OnRemoveFiles();
  void OnMoveUp();
  void OnMoveDown();
  void OnSaveAs();
  void OnGroupToScorePart();
  void OnListSelChange();
  void OnListDoubleClick(int row);
  void OnTabChange();
  void OnDropFiles(const QStringList& paths);
  void UpdateButtons();
  void accept() override;  // OnOK
  void reject() override;  // OnCancel

  QListWidget* PageList() const { return list_; }
  PageThumbnail* Preview() const { return preview_; }
  QTabBar* Tabs() const { return tabs_; }
  QWidget* OptionControls() const { return options_; }
  QPushButton* Button(int id) const;
  RecognitionPageItem* ItemAt(int row) const;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The selected rows in ascending order, at most kSelectionLimit.
  QList<int> SelectedRows() const;
  // Inserts an entry at `row`, or in text order with row -1.
  void InsertEntry(int row, const QString& text, RecognitionPageItem* item);
  bool SwapEntries(int i, int j);
  void ShowPreview();
  void ShowEntry(int row);
  void StoreOptions();

  CRecognitionPageList* output_;
  QListWidget* list_;
  PageThumbnail* preview_;
  QTabBar* tabs_;
  QWidget* options_;
  QCheckBox* autoPreview_;
};
