// The "Text style" dialog (208) over a score's style list, with its "Style name" dialog (209),
// and the score's text style command that runs it.
#pragma once

#include <QDialog>
#include <QImage>
#include <string>
#include <vector>

#include "score/model/text_style_list.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class CScoreEngine;
struct TextStyleRequest;

class CStyleNameDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 209, kName = 1152;
  explicit CStyleNameDlg(QWidget* parent = nullptr);
  void accept() override;
  std::string m_strName;

 private:
  QLineEdit* name_;
};

class CTextStyleDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 208, kList = 1120, kPreview = 1076, kAdd = 1024, kModify = 1025,
                       kDelete = 1026, kSave = 2012, kLoad = 2016;
  CTextStyleDlg(CTextStyleList& styles, const std::string& sample, QWidget* parent = nullptr);

  // Set before the run: the current style and the lock (lyric editing).
  int m_nCurrent = 0;
  bool m_bLock = false;
  // After OK: the deleted styles, each an index into the list after the earlier deletions.
  std::vector<int> m_Deleted;

  void OnModify();
  void OnAdd();
  void OnDelete();
  void OnSaveStyle();
  void OnLoadStyles();
  void accept() override;
  const CTextStyleList& Working() const { return working_; }
  QListWidget* List() const { return list_; }
  const QImage& Preview() const { return preview_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void InitDialog();
  void AddItem(int index, bool select);
  void SelectRow(int row);
  void OnSelectionChanged();
  void DrawPreview();
  int SelectedData() const;

  CTextStyleList& styles_;
  CTextStyleList working_;
  std::string sample_;
  int lastScoreIndex_;
  std::vector<int> indexMap_;  // working index -> score index
  bool initialised_ = false;
  QListWidget* list_;
  QLabel* previewFrame_;
  QImage preview_;
  QPushButton* add_;
  QPushButton* delete_;
  QPushButton* save_;
};

// The dialog on the request; true for OK with the request changed in place.
bool RunTextStyleDialog(TextStyleRequest* request);
// The text style command of the right button: the dialog on the selected texts or the text under
// edit, and its choice given to them; 1 when it was.
int RunTextStyleCommand(CScoreEngine& score);
