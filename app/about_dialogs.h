// The splash window, the About box with its hidden information panel, the credits, the About Help
// dialog and the link static they use.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QString>

class CurrentMidiDocService;
class SoundPlayer;
struct StartupServices;
class QPlainTextEdit;
class QPushButton;

// A borderless window covered by bitmap 290 that removes itself after 3 seconds or at Close.
class CSplashDlg : public QDialog {
  Q_OBJECT

 public:
  CSplashDlg();
  // Shows the window modeless and starts timer 2.
  void Create();
  // Kills timer 2 and removes the window; harmless when it is gone already.
  void Close();
  int TimerId() const { return timer2_; }

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  int timer2_ = 0;
};

// A static text drawn as an underlined blue link that opens its address (or its own text; an
// e-mail address through "mailto:") when clicked.
class CLinkStatic : public QLabel {
  Q_OBJECT

 public:
  explicit CLinkStatic(const QString& text = QString(), QWidget* parent = nullptr);
  QString Address;  // empty: the text is opened

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  enum { IDC_ICON = 1084, IDC_PICTURE = 1076, IDC_STATIC_TEXT = 1089, IDC_LINK = 1088, IDC_PANEL = 1167 };

  // `autoClose`: opened by the start-up, closes itself after 15 seconds. The box's sound plays
  // through the services' player; the current MIDI document is paused while it needs the device.
  CAboutDlg(bool autoClose, const StartupServices& services, QWidget* parent = nullptr);
  ~CAboutDlg() override;
  int DoModal();

  QWidget* Control(int id) const;
  bool PanelShown() const;
  int AutoCloseTimerId() const { return timer1_; }
  QPlainTextEdit* Panel() const { return panel_; }

 public slots:
  void accept() override;  // OK: with Shift held the sound plays again and the box stays
  void reject() override;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void done(int result) override;

 private:
  void PlaySound();
  void TogglePanel();

  bool autoClose_;
  CurrentMidiDocService& midi_;
  SoundPlayer& sounds_;
  bool transportPaused_ = false;
  int timer1_ = 0;
  QLabel* icon_;
  QLabel* picture_;
  QPlainTextEdit* panel_;
};

class CCreditsDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CCreditsDlg(QWidget* parent = nullptr);
  // Page n (0 to 4) of the credits: string 240 + n unscrambled; other values do nothing.
  void ShowPage(int n);
  QPlainTextEdit* Text() const { return text_; }
  QPushButton* NextButton() const { return next_; }

  // The credit text turned into the stored form and back (characters above 31 combined with the
  // scramble constant).
  static QString Scramble(const QString& text);

 public slots:
  void accept() override;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  int counter_ = 0;
  QPlainTextEdit* text_;
  QPushButton* next_;
};

class CAboutHelpDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutHelpDlg(QWidget* parent = nullptr);
};
