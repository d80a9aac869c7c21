/*
 * Checks the About box, the credits pages and the clickable link by sending them synthetic mouse
 * and timer events and button clicks. No sound, keyboard or browser is involved: FakePlayer counts
 * the sound calls, HeldKeys replaces the source of the modifier keys, and UrlCatcher takes the
 * URLs that would go to the desktop.
 */
#include "app/about_dialogs.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimerEvent>

#include "settings/settings_records.h"
#include "app/startup_services.h"
#include "platform/ui/key_state.h"
#include "platform/ui/sound_player.h"

namespace {

struct FakePlayer : SoundPlayer {
  int plays = 0, stops = 0;
  bool PlayAsync(const QByteArray& wave) override {
    ++plays;
    return !wave.isEmpty();
  }
  void Stop() override { ++stops; }
};

// The null services with the player.
StartupServices WithPlayer(SoundPlayer& player) {
  // Only sounds is replaced. The result holds a bare pointer, so the player must live longer than
  // the services and the dialogs built from them.
  StartupServices services = NullStartupServices();
  services.sounds = &player;
  return services;
}

Qt::KeyboardModifiers g_held;
Qt::KeyboardModifiers Held() { return g_held; }

// Holds the given keys for the life of the object.
struct HeldKeys {
  ModifierSource previous;
  // The initializer installs Held and keeps the source it replaced, so the destructor can put that
  // one back even when a failed ASSERT leaves the test early.
  explicit HeldKeys(Qt::KeyboardModifiers keys) : previous(SetModifierSource(Held)) { g_held = keys; }
  ~HeldKeys() { SetModifierSource(previous); }
};

void DoubleClick(QWidget& w, QPoint at) {
  // The event itself carries no modifiers, so Shift and Ctrl can reach the box only through the
  // modifier source that HeldKeys sets.
  QMouseEvent event(QEvent::MouseButtonDblClick, at, w.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &event);
}

// The desktop service calls the slot by its name, which needs the meta-object of Q_OBJECT; for a
// class in a .cpp file that comes from the .moc included at the end.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> opened;
 public slots:
  void Open(const QUrl& url) { opened << url; }
};

}  // namespace

TEST(AboutBox, ShiftCtrlDoubleClickTogglesThePanelWithTheRunStatistics) {
  // 3723 seconds are 1 * 3600 + 2 * 60 + 3, expected below as 1:02:03; the run count of 12 appears
  // there as the instance version.
  theApplicationSettings.totalRunSeconds = 3723;
  theApplicationSettings.runCount = 12;
  theScoreDocumentSettings.recognitionCount = 4;
  theScoreDocumentSettings.midiConversionCount = 2;
  FakePlayer player;
  const StartupServices services = WithPlayer(player);
  CAboutDlg about(false, services);
  about.show();
  EXPECT_FALSE(about.PanelShown());
  EXPECT_TRUE(about.Control(CAboutDlg::IDC_LINK)->isHidden());
  const QPoint away(about.width() - 2, about.height() - 2);
  DoubleClick(about, away);
  EXPECT_FALSE(about.PanelShown()) << "a plain double-click shows nothing";
  HeldKeys keys(Qt::ShiftModifier | Qt::ControlModifier);
  DoubleClick(about, away);
  ASSERT_TRUE(about.PanelShown());
  EXPECT_EQ(about.Panel()->toPlainText(),
            "\tApplication version:\t 3.4.0\n\tRegistry version:\t93\n\tInstance version:\t12\n"
            "\tTotal running time:\t1:02:03\n\tRecognitions cnt:\t4\n\tMIDI Convs cnt:\t2\n"
            "\tCompilation date:\tMay  7 2005");
  // The keys object lives until the end of the test, so this is a second Shift+Ctrl double-click
  // and hides the panel.
  DoubleClick(about, QPoint(about.width() - 2, 2));
  EXPECT_FALSE(about.PanelShown());
}

TEST(AboutBox, OkWithShiftPlaysAgainAndStaysOpen) {
  FakePlayer player;
  const StartupServices services = WithPlayer(player);
  CAboutDlg about(false, services);
  about.show();
  EXPECT_EQ(player.plays, 1);
  {
    // The inner braces release Shift before the second accept, which therefore closes the box.
    HeldKeys keys(Qt::ShiftModifier);
    about.accept();
  }
  EXPECT_TRUE(about.isVisible());
  EXPECT_EQ(player.plays, 2);
  about.accept();
  EXPECT_FALSE(about.isVisible());
  EXPECT_EQ(about.result(), QDialog::Accepted);
  // One stop in all: the accept with Shift played the sound again without calling Stop.
  EXPECT_EQ(player.stops, 1);
}

TEST(AboutBox, TimerOneClosesTheAutoClosingBox) {
  FakePlayer player;
  const StartupServices services = WithPlayer(player);
  CAboutDlg byCommand(false, services);
  EXPECT_EQ(byCommand.AutoCloseTimerId(), 0) << "opened by the command it stays";
  CAboutDlg atStart(true, services);
  atStart.show();
  ASSERT_NE(atStart.AutoCloseTimerId(), 0);
  // Sending the event with the box's own timer id avoids waiting for the real interval.
  QTimerEvent timer(atStart.AutoCloseTimerId());
  QCoreApplication::sendEvent(&atStart, &timer);
  EXPECT_FALSE(atStart.isVisible());
}

TEST(Credits, FivePagesUnderThreeCaptionsAndTheSixthPressCloses) {
  CCreditsDlg credits;
  credits.show();
  const struct {
    const char* caption;
    const char* button;
    bool open;
  } afterPress[] = {{"Publisher", "Next", true}, {"Developers", "Next", true}, {"Developers", "Next", true},
                    {"Music", "OK", true},       {"Music", "OK", true},        {"Music", "OK", false}};
  // Holds distinct texts: the opening one and those after the six presses make seven readings, but
  // only five different pages may turn up.
  QStringList pages{credits.Text()->toPlainText()};
  for (int press = 0; press < 6; ++press) {
    SCOPED_TRACE(press + 1);
    credits.NextButton()->click();
    EXPECT_EQ(credits.windowTitle(), afterPress[press].caption);
    EXPECT_EQ(credits.NextButton()->text(), afterPress[press].button);
    EXPECT_EQ(credits.isVisible(), afterPress[press].open);
    if (!pages.contains(credits.Text()->toPlainText())) pages << credits.Text()->toPlainText();
  }
  EXPECT_EQ(pages.size(), 5);
  for (const QString& page : pages) EXPECT_FALSE(page.trimmed().isEmpty());
  // Scramble must be its own inverse: applying it twice gives back the same text, line breaks
  // included.
  EXPECT_EQ(CCreditsDlg::Scramble(CCreditsDlg::Scramble("Qt\r\n6")), "Qt\r\n6");
  EXPECT_EQ(CCreditsDlg::Scramble("\n").front(), '\n') << "control characters stay";
}

TEST(LinkStatic, AClickOpensTheTextAndAnEmailAddressThroughMailto) {
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler("mailto", &catcher, "Open");
  QDesktopServices::setUrlHandler("https", &catcher, "Open");
  for (const char* text : {"help@kestrune.example", "https://orvanta.kestrune.example/"}) {
    CLinkStatic link(text);
    link.resize(200, 20);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&link, &press);
    QCoreApplication::sendEvent(&link, &release);
  }
  // The handlers point at catcher, a local object, so they are removed before it is destroyed.
  QDesktopServices::unsetUrlHandler("mailto");
  QDesktopServices::unsetUrlHandler("https");
  EXPECT_EQ(catcher.opened,
            (QList<QUrl>{QUrl("mailto:help@kestrune.example"), QUrl("https://orvanta.kestrune.example/")}));
}

#include "about_dialogs_test.moc"
