// The Associate Image Files dialog: pairs the score's pages with pages of scanned image files
// (TIFF, BMP, or PDF through its TIFF conversion), with a thumbnail of the chosen image page. The
// owner fills one entry per score page and, after OK, stores every entry whose page count is
// above 0.
#pragma once

#include <QDialog>
#include <vector>

#include "score/document/emf_doc.h"

class PageThumbnail;
class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeWidget;

class CAssociateImagesDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 207;
  enum { IDC_PAGES = 1121, IDC_IMAGES = 1120, IDC_ASSOCIATE = 1025, IDC_LOAD = 1024, IDC_PREVIEW = 1040,
         IDC_THUMBNAIL = 1119 };
  // The refusal of a path a page cannot store.
  static constexpr unsigned kPathNotStorable = 64020;

  explicit CAssociateImagesDlg(QWidget* parent = nullptr);

  // The score page list from m_List; true when every entry got a row.
  bool FillPageList();
  // The pages of an image file (a PDF through its TIFF file) as image items; the number added.
  int AddImageFile(const QString& path);
  // Column 1 of a row from its entry; false (the row left as it is) without a page count.
  bool SetAssociationText(int row, const ImageAssociation& entry);
  void UpdatePreview();
  void UpdateHorizontalExtent();
  void OnAssociate();
  void OnLoadImage();
  void OnInitDialog();
  void accept() override;

  // "name" for a one-page file, else "name, p. n".
  static QString AssociationText(const ImageAssociation& entry);

  QTreeWidget* Pages() const { return pages_; }
  QListWidget* Images() const { return images_; }
  PageThumbnail* Thumbnail() const { return thumbnail_; }
  QCheckBox* Preview() const { return preview_; }

  std::vector<ImageAssociation> m_List;
  int m_nParts = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ImageAssociation EntryOf(const QListWidgetItem* item) const;
  QTreeWidget* pages_;
  QListWidget* images_;
  QPushButton* associate_;
  QCheckBox* preview_;
  PageThumbnail* thumbnail_;
};

// Runs the dialog on the list (the part count choosing the row texts); false on Cancel.
bool RunAssociateImages(std::vector<ImageAssociation>& list, int parts, QWidget* parent);
