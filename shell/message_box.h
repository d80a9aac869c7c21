// The program's message box: icon, text, one to three buttons with standard or custom captions, a
// chosen default button, disabled buttons and an optional check box whose state goes back to the
// caller; it sizes itself to its text. It stores nothing itself: callers keep "do not show again"
// choices as bits of the ApplicationSettings flags. Every run goes through RunModal.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>

class QCheckBox;
class QLabel;
class QPushButton;

// Button layouts and icons of the type word, as in the system's message box.
enum : unsigned {
  MB_OK = 0,
  MB_OKCANCEL = 1,
  MB_ABORTRETRYIGNORE = 2,
  MB_YESNOCANCEL = 3,
  MB_YESNO = 4,
  MB_RETRYCANCEL = 5,
  MB_ICONSTOP = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

class CMessageBoxDlg : public QDialog {
  Q_OBJECT

 public:
  // Control ids of the box.
  enum { IDC_FIRST = 1, IDC_SECOND = 2, IDC_THIRD = 1024, IDC_ICON = 1088, IDC_TEXT = 1089, IDC_CHECK = 1040 };

  explicit CMessageBoxDlg(QWidget* parent = nullptr);

  // Each fills the box and runs it; the result is the end code of the pressed button, -1 for a box
  // that was not prepared. `checkState` holds the check box's initial state (on when null) and
  // receives its final state.
  int ShowText(const QString& caption, const QString& text, const QString& checkText, unsigned type,
               int* checkState);
  int ShowIds(unsigned captionId, unsigned textId, unsigned checkTextId, unsigned type, int* checkState);
  // Layout 3, 4 when `third` is null, 0 when `second` is null.
  int ShowWithButtons(unsigned captionId, unsigned textId, unsigned checkTextId, const QString& first,
                      const QString* second, const QString* third, int* checkState);
  int ShowButtonIds(unsigned captionId, unsigned textId, unsigned checkTextId, unsigned first, unsigned second,
                    unsigned third, unsigned extraType, int* checkState, int defaultButton);
  // Three buttons without a check box; bit 2 of `enabledMask` is the first button, bit 0 the third.
  int ShowChoiceIds(unsigned captionId, unsigned textId, unsigned first, unsigned second, unsigned third,
                    int defaultButton, uint8_t enabledMask);
  // Two buttons (layout 4) without a check box.
  int ShowChoice(unsigned captionId, const QString& text, unsigned first, unsigned second);
  // A plain box with standard captions and no check box: the framework's and the system's own
  // messages, which never carry one.
  int ShowPlain(const QString& caption, const QString& text, unsigned type);

  // Runs the box as prepared.
  int Run();

  // The controls, for tests: the buttons by position 0..2.
  QPushButton* Button(int index) const { return buttons_[index]; }
  QCheckBox* CheckBox() const { return check_; }
  QLabel* IconLabel() const { return icon_; }
  QLabel* TextLabel() const { return text_; }

 public slots:
  // Esc and the close box press the second button when the layout has one.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Prepare();
  void Press(int index);
  unsigned Layout() const { return type_ & 0xF; }
  int ShownButtons() const;

  int checkState_ = 0;
  int defaultButton_ = -1;
  uint8_t enabledMask_ = 7;
  bool prepared_ = false;
  bool hasCheckBox_ = true;
  bool checkShown_ = false;
  QString caption_, message_, checkText_;
  unsigned type_ = 0;
  bool customCaptions_ = false;
  QString captions_[3];

  QPushButton* buttons_[3];
  QLabel* icon_;
  QLabel* text_;
  QCheckBox* check_;
};

int ShowMessageBox(unsigned captionId, unsigned textId, unsigned checkTextId, unsigned type, int* checkState);
int ShowMessageBoxCaption(unsigned captionId, const QString& text, unsigned checkTextId, unsigned type,
                          int* checkState);
int ShowMessageBoxButtons(unsigned captionId, unsigned textId, unsigned checkTextId, const QString& first,
                          const QString* second, const QString* third, int* checkState);
int ShowMessageBoxButtonIds(unsigned captionId, unsigned textId, unsigned checkTextId, unsigned first,
                            unsigned second, unsigned third, unsigned extraType, int* checkState,
                            int defaultButton);
int ShowMessageBoxChoice(unsigned captionId, unsigned textId, unsigned first, unsigned second, unsigned third,
                         int defaultButton, uint8_t enabledMask);
