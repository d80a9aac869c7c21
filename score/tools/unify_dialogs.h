// "Unify after recognition" (278) and "Unify Score" (157), and the commands that run them and the
// System Report on the score document.
#pragma once

#include <QDialog>

#include "platform/docview/command_target.h"
#include "score/document/unify_choices.h"

class CEMFDoc;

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

// Unify Signatures (Unify Score, then the unify), the unify question after a recognition and the
// System Report (its answer followed; 0 while the report is off), on a score document.
void RunUnifySignatures(CEMFDoc& doc);
void RunUnifyAfterRecognition(CEMFDoc& doc);
int RunSystemReport(CEMFDoc& doc);

// The three commands on the score template, each on the active score document.
class UnifyCommands final : public CommandTarget {
 public:
  UnifyCommands();
};
