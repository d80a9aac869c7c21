// The Error Check: the command, and its modeless dialog that shows where a voice does not fill its
// time signature while the measure is highlighted in the score. The user corrects the score with
// the dialog open and resumes at the same measure, or ignores it and goes on. Each score keeps its
// own place (its error mark); the dialog works on the score document active when it was last
// activated.
#pragma once

#include <QDialog>
#include <QPointer>

class CEMFDoc;
class QLabel;
class QPushButton;

class CErrorCheckDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 222;
  enum : int {
    IDC_SCORE_PART = 1092, IDC_PART = 1091, IDC_MEASURE = 1088, IDC_VOICE = 1089, IDC_MESSAGE = 1090,
    IDC_CONTINUE = 1024, IDC_QUIT = 1025,
  };
  // The continue button's mode: re-check the measure, skip it, or no score document to check.
  enum Mode : int { kResume = 0, kIgnore = 1, kNoDocument = 2 };

  // `commandDocument`: the document whose command opened the dialog, taken when activation finds no
  // active score document of the main frame.
  CErrorCheckDlg(QWidget* parent, CEMFDoc* commandDocument);

  // Checks from the document's mark on: true when its score was checked to the end; false at a
  // wrong measure, which is shown in the dialog and highlighted and shown in the score's views.
  bool FindNextError();
  // Activation takes the active score document (Resume, the editing tools off); deactivation
  // forgets it (Resume unless no document was there).
  void OnActivate(bool active);
  // The continue button: Ignore skips the measure first; at the score's end the check finishes.
  void OnContinue();
  void OnQuitCheck();

  // The command run again from another document: its next activation may take that one.
  void SetCommandDocument(CEMFDoc* doc) { commandDocument_ = doc; }
  int GetMode() const { return mode_; }
  CEMFDoc* Document() const { return document_; }
  QLabel* Static(int id) const;
  QPushButton* ContinueButton() const { return continue_; }
  QPushButton* QuitButton() const { return quit_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void SetMode(int mode);
  // Every score back to its start, the dialog gone, with the finished message when asked.
  void Finish(bool announce);

  QPointer<CEMFDoc> document_;
  QPointer<CEMFDoc> commandDocument_;
  int mode_ = kNoDocument;
  bool active_ = false;
  QLabel* scorePart_;
  QLabel* part_;
  QLabel* measure_;
  QLabel* voice_;
  QLabel* message_;
  QPushButton* continue_;
  QPushButton* quit_;
};

// The one Error Check dialog while it is open.
extern QPointer<CErrorCheckDlg> theErrorCheckDlg;

// The command (57351): activates the open dialog, or opens one hidden that searches from the
// active score's mark and shows itself at an error; with none the check finishes at once with its
// message.
void RunErrorCheck(CEMFDoc* commandDocument);
// Every open score document back at the start of the check, its highlight gone.
void ResetErrorCheckAll();
