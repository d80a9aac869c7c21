// "Unify after recognition" (278) and "Unify Score" (157), and the service that runs them for the
// score document.
#pragma once

#include <QDialog>

#include "score/document/unify_dialogs_service.h"

class QCheckBox;
class QRadioButton;

class CUnifyAfterRecognitionDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 278, kYes = 1188, kNo = 1189, kDontShow = 1187;
  // Bit 0 unify, bit 1 show again.
  explicit CUnifyAfterRecognitionDlg(int flags, QWidget* parent = nullptr);
  void accept() override;
  int m_nFlags;

 private:
  QRadioButton* yes_;
  QRadioButton* no_;
  QCheckBox* dontShow_;
};

class CUnifyScoreDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 157, kKeyAndTime = 1040, kClefs = 1041, kRests = 1042, kFirstSystem = 1056,
                       kTopmost = 1057, kFirstMeasure = 1058, kEveryMeasure = 1059;
  explicit CUnifyScoreDlg(const UnifyScoreChoice& choice, QWidget* parent = nullptr);
  void accept() override;
  UnifyScoreChoice m_Choice;

 private:
  void UpdateEnabling();
  QCheckBox* keyAndTime_;
  QCheckBox* clefs_;
  QCheckBox* rests_;
  QRadioButton* keyBasis_[2];
  QRadioButton* clefBasis_[2];
};

UnifyDialogsService& ProgramUnifyDialogs();
