/*
 * Tests the message box through scripts that stand in for the user. A test queues a script with
 * PushModalScript and then calls a show function; the script receives the open dialog, inspects or
 * answers it, and the show function returns the end code. Scripts and the modal log are shared by
 * all tests, so helpers and tests clear them where leftovers would matter. The cases cover end
 * codes, captions, the check box, its effect on confirmations, and the layout.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <functional>
#include <iterator>

#include "shell/confirmation.h"
#include "shell/message_box.h"
#include "settings/settings_records.h"
#include "platform/ui/modal.h"

namespace {

enum class Act { First, Second, Third, Esc, Close, Enter };
// Differs from all the ID codes a button can return, so a box that ignored the action is told
// apart from one that was answered.
constexpr int kStayedOpen = 99;

// The cast is unchecked: scripts here must only be given message boxes.
CMessageBoxDlg& Box(QDialog& d) { return static_cast<CMessageBoxDlg&>(d); }

// Answers the next box with `act`; a box that stays open ends with kStayedOpen.
void Answer(Act act) {
  PushModalScript([act](QDialog& d) {
    CMessageBoxDlg& box = Box(d);
    switch (act) {
      case Act::First: box.Button(0)->click(); break;
      case Act::Second: box.Button(1)->click(); break;
      case Act::Third: box.Button(2)->click(); break;
      case Act::Esc: QTest::keyClick(&box, Qt::Key_Escape); break;
      case Act::Close: box.close(); break;
      case Act::Enter: QTest::keyClick(&box, Qt::Key_Return); break;
    }
    // An answered box is already hidden. One that ignored the action is ended here, or the show
    // function would go on waiting.
    if (box.isVisible()) box.done(kStayedOpen);
  });
}

// Runs `show` with the script and returns its result.
int RunAnswered(Act act, const std::function<int()>& show) {
  // A script left over from an earlier failure would otherwise answer this box.
  ClearModalScripts();
  Answer(act);
  const int result = show();
  // Nothing left in the queue shows that the box really opened and took its script.
  EXPECT_EQ(PendingModalScripts(), 0);
  return result;
}

const QString kYes = "Yes please", kNo = "No thanks";

// The ids are those of the caption, the text and the check box text. Without a state pointer the
// ticked state is not handed back.
int Standard(unsigned type) { return ShowMessageBox(57344, 57345, 30, type, nullptr); }

}  // namespace

// One rule explains the Esc and close results: both press the second button. That gives Cancel for
// OK/Cancel, Retry for Abort/Retry/Ignore and No for Yes/No/Cancel. Where the second button is
// absent or disabled, the box stays open.
TEST(MessageBox, LayoutsReturnTheirEndCodes) {
  // In the choice cases the last two numbers are the default button and the mask of enabled
  // buttons. Mask 7 enables all three, 6 (binary 110) disables the third and 5 (binary 101) the
  // second, so the lowest bit belongs to the third button. A default button that is disabled gives
  // way to the first. Custom captions do not change the codes: by position they remain Yes, No and
  // Cancel.
  const struct {
    const char* name;
    std::function<int()> show;
    Act act;
    int expected;
  } cases[] = {
      {"OK: button", [] { return Standard(MB_OK | MB_ICONINFORMATION); }, Act::First, IDOK},
      {"OK: Esc does nothing", [] { return Standard(MB_OK); }, Act::Esc, kStayedOpen},
      {"OK: close box does nothing", [] { return Standard(MB_OK); }, Act::Close, kStayedOpen},
      {"OK/Cancel: OK", [] { return Standard(MB_OKCANCEL); }, Act::First, IDOK},
      {"OK/Cancel: Cancel", [] { return Standard(MB_OKCANCEL); }, Act::Second, IDCANCEL},
      {"OK/Cancel: Esc", [] { return Standard(MB_OKCANCEL); }, Act::Esc, IDCANCEL},
      {"OK/Cancel: close", [] { return Standard(MB_OKCANCEL); }, Act::Close, IDCANCEL},
      {"OK/Cancel: Enter", [] { return Standard(MB_OKCANCEL); }, Act::Enter, IDOK},
      {"Abort", [] { return Standard(MB_ABORTRETRYIGNORE); }, Act::First, IDABORT},
      {"Retry", [] { return Standard(MB_ABORTRETRYIGNORE); }, Act::Second, IDRETRY},
      {"Ignore", [] { return Standard(MB_ABORTRETRYIGNORE); }, Act::Third, IDIGNORE},
      {"Abort/Retry/Ignore: Esc", [] { return Standard(MB_ABORTRETRYIGNORE); }, Act::Esc, IDRETRY},
      {"Yes/No/Cancel: Yes", [] { return Standard(MB_YESNOCANCEL); }, Act::First, IDYES},
      {"Yes/No/Cancel: Cancel", [] { return Standard(MB_YESNOCANCEL); }, Act::Third, IDCANCEL},
      {"Yes/No/Cancel: Esc is No", [] { return Standard(MB_YESNOCANCEL); }, Act::Esc, IDNO},
      {"Yes/No/Cancel: close is No", [] { return Standard(MB_YESNOCANCEL); }, Act::Close, IDNO},
      {"Yes/No: No", [] { return Standard(MB_YESNO); }, Act::Second, IDNO},
      {"Retry/Cancel: Retry", [] { return Standard(MB_RETRYCANCEL); }, Act::First, IDRETRY},
      {"Retry/Cancel: Esc", [] { return Standard(MB_RETRYCANCEL); }, Act::Esc, IDCANCEL},
      {"custom, no third: first is Yes",
       [] { return ShowMessageBoxButtons(57344, 57345, 30, kYes, &kNo, nullptr, nullptr); }, Act::First, IDYES},
      {"custom, no third: Esc is No",
       [] { return ShowMessageBoxButtons(57344, 57345, 30, kYes, &kNo, nullptr, nullptr); }, Act::Esc, IDNO},
      {"custom, one button: Esc does nothing",
       [] { return ShowMessageBoxButtons(57344, 57345, 30, kYes, nullptr, nullptr, nullptr); }, Act::Esc,
       kStayedOpen},
      {"caption ids: third is Cancel",
       [] { return ShowMessageBoxButtonIds(57344, 57345, 30, 24601, 24602, 24603, MB_ICONQUESTION, nullptr, 0); },
       Act::Third, IDCANCEL},
      {"caption ids: default second takes Enter",
       [] { return ShowMessageBoxButtonIds(57344, 57345, 30, 24601, 24602, 0, 0, nullptr, 2); }, Act::Enter,
       IDNO},
      {"choice: default third takes Enter",
       [] { return ShowMessageBoxChoice(57344, 57345, 24601, 24602, 24603, 3, 7); }, Act::Enter, IDCANCEL},
      {"choice: disabled default third leaves the first",
       [] { return ShowMessageBoxChoice(57344, 57345, 24601, 24602, 24603, 3, 6); }, Act::Enter, IDYES},
      {"choice: disabled third cannot be clicked",
       [] { return ShowMessageBoxChoice(57344, 57345, 24601, 24602, 24603, 3, 6); }, Act::Third, kStayedOpen},
      {"choice: Esc does not press a disabled second",
       [] { return ShowMessageBoxChoice(57344, 57345, 24601, 24602, 24603, 0, 5); }, Act::Esc, kStayedOpen},
  };
  // The case name is printed on failure, since all cases share this line.
  for (const auto& c : cases) EXPECT_EQ(RunAnswered(c.act, c.show), c.expected) << c.name;
}

TEST(MessageBox, ButtonsShowTheirCaptions) {
  QStringList shown;
  // This script only looks and presses nothing, so the result of the call is not checked.
  PushModalScript([&](QDialog& d) {
    for (int i = 0; i < 3; ++i) {
      if (Box(d).Button(i)->isVisible()) shown << Box(d).Button(i)->text();
    }
    EXPECT_FALSE(Box(d).CheckBox()->isVisible()) << "a choice has no check box";
  });
  // The three ids are string ids of captions, and mask 7 leaves every button enabled.
  ShowMessageBoxChoice(57344, 57345, 24598, 24599, 24600, 0, 7);
  EXPECT_EQ(shown, (QStringList{"Abort", "Retry", "Ignore"}));
  shown.clear();
  PushModalScript([&](QDialog& d) {
    for (int i = 0; i < 3; ++i) {
      if (Box(d).Button(i)->isVisible()) shown << Box(d).Button(i)->text();
    }
    EXPECT_EQ(d.windowTitle(), "Orvanta 3.4 Vellora Edition");
    EXPECT_EQ(Box(d).TextLabel()->text(), "Ready");
  });
  Standard(MB_YESNOCANCEL);
  EXPECT_EQ(shown, (QStringList{"Yes", "No", "Cancel"}));
}

TEST(MessageBox, APlainBoxHasStandardButtonsAndNoCheckBox) {
  QStringList shown;
  // Starts as true so that the check fails if the script never runs.
  bool checkShown = true;
  PushModalScript([&](QDialog& d) {
    for (int i = 0; i < 3; ++i) {
      if (Box(d).Button(i)->isVisible()) shown << Box(d).Button(i)->text();
    }
    // Has to be read before the click: once the box is hidden, its children no longer count as
    // visible.
    checkShown = Box(d).CheckBox()->isVisible();
    EXPECT_EQ(d.windowTitle(), "Caption");
    Box(d).Button(1)->click();
  });
  CMessageBoxDlg box;
  // Takes the caption and text as strings instead of ids, and the click on the second button gives
  // IDNO.
  EXPECT_EQ(box.ShowPlain("Caption", "Cannot open the file.", MB_YESNO), IDNO);
  EXPECT_EQ(shown, (QStringList{"Yes", "No"}));
  EXPECT_FALSE(checkShown);
}

TEST(MessageBox, CheckStateGoesInAndOut) {
  // 0 makes the box start unticked; the script ticks it and leaves with Esc.
  int state = 0;
  PushModalScript([](QDialog& d) {
    EXPECT_TRUE(Box(d).CheckBox()->isVisible());
    EXPECT_FALSE(Box(d).CheckBox()->isChecked());
    EXPECT_EQ(Box(d).CheckBox()->text(), "Do not display this dialog box in the future");
    Box(d).CheckBox()->setChecked(true);
    QTest::keyClick(&d, Qt::Key_Escape);
  });
  EXPECT_EQ(ShowMessageBox(57344, 57345, 30, MB_OKCANCEL, &state), IDCANCEL);
  EXPECT_EQ(state, 1) << "Esc stores the check box too";

  bool startedTicked = false;
  PushModalScript([&](QDialog& d) {
    startedTicked = Box(d).CheckBox()->isChecked();
    Box(d).Button(0)->click();
  });
  // The script set startedTicked while the box was open; with nullptr there is no state to start
  // from and none to write back.
  EXPECT_EQ(ShowMessageBox(57344, 57345, 30, MB_OK, nullptr), IDOK);
  EXPECT_TRUE(startedTicked) << "without a state pointer the box starts ticked";
}

// Error boxes pass no check box text: they show no check box, and the box keeps no room for one.
TEST(MessageBox, ACheckBoxWithoutTextIsNotShown) {
  const struct {
    const char* name;
    unsigned checkTextId;
    bool shown;
  } cases[] = {
      {"error without check text", 0, false},
      {"hint with its check text", 30, true},
  };
  // Filled by the scripts, one height for each case, and compared after the loop.
  int heights[2] = {};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    // Starts as the opposite of the expected value, so a script that did not run is noticed.
    bool shown = !cases[i].shown;
    PushModalScript([&](QDialog& d) {
      shown = Box(d).CheckBox()->isVisible();
      heights[i] = d.height();
      Box(d).Button(0)->click();
    });
    int state = 1;
    // MB_ICONSTOP alone carries no layout bits, which means a single OK button. Caption, text and
    // buttons are the same in both cases, so only the check box can change the height.
    EXPECT_EQ(ShowMessageBoxCaption(57344, "Cannot read the file.", cases[i].checkTextId, MB_ICONSTOP, &state), IDOK);
    EXPECT_EQ(shown, cases[i].shown);
    EXPECT_EQ(state, 1) << "the state goes back as it came in";
  }
  EXPECT_LT(heights[0], heights[1]) << "no room is kept for a hidden check box";
}

TEST(MessageBox, UnpreparedBoxReturnsMinusOneWithoutShowing) {
  // The log is shared, so it must be empty first for the check below to prove that no box was
  // shown.
  ClearModalLog();
  CMessageBoxDlg box;
  EXPECT_EQ(box.Run(), -1);
  EXPECT_TRUE(ModalLog().isEmpty());
  // A run uses up the preparation.
  Answer(Act::First);
  EXPECT_EQ(box.ShowText("T", "text", "", MB_OK, nullptr), IDOK);
  // No script is queued for this call: it returns before a box opens.
  EXPECT_EQ(box.Run(), -1);
}

TEST(MessageBox, DoNotShowAgainSuppressesTheConfirmation) {
  // The value must include kAppShowConfirmations, or the first call would show no box for the
  // script to tick.
  theApplicationSettings.flags = 0x067DFDB7;
  ClearModalLog();
  PushModalScript([](QDialog& d) {
    Box(d).CheckBox()->setChecked(true);
    Box(d).Button(0)->click();
  });
  // Ticking the box and pressing OK clears the flag in the global settings, which the next line
  // checks.
  EXPECT_EQ(AskConfirmation(57345, "x"), IDOK);
  EXPECT_FALSE(theApplicationSettings.flags & kAppShowConfirmations);
  // With the flag cleared the call answers IDOK by itself, without a script.
  EXPECT_EQ(AskConfirmation(57345, "x"), IDOK);
  EXPECT_EQ(ModalLog().size(), 1) << "the second call shows nothing";

  theApplicationSettings.flags |= kAppShowConfirmations;  // Reset Warnings
  Answer(Act::Second);
  // Answer leaves the check box alone, so the flag must survive even though the user chose Cancel.
  EXPECT_EQ(AskConfirmation(57345, "x"), IDCANCEL);
  EXPECT_TRUE(theApplicationSettings.flags & kAppShowConfirmations) << "an unticked box keeps asking";
}

namespace {

// Measures from which the expected layout is computed: `tm` is the line spacing, `icon` the icon's
// side and `textW` the width of the widest line.
struct Metrics {
  int tm, icon, textW;
};

Metrics MetricsOf(const CMessageBoxDlg& box, const QString& text) {
  // Uses the box's own font and style, so the expected numbers follow the platform instead of
  // being fixed.
  const QFontMetrics fm(box.font());
  int widest = 0;
  // Only the longest line counts: in the three-line case that is the middle one.
  for (const QString& line : text.split('\n')) widest = std::max(widest, fm.horizontalAdvance(line));
  return {fm.lineSpacing(), box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize), widest};
}

}  // namespace

TEST(MessageBox, SizesItselfToTheText) {
  // Both texts are wider than the row of buttons, so the text decides the width of the box.
  const struct {
    const char* text;
    int lines;
  } cases[] = {
      {"One line of text, wider than the row of buttons below it", 1},
      {"a\nThree lines, the middle one wider than the row of buttons\nc", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PushModalScript([&](QDialog& d) {
      CMessageBoxDlg& box = Box(d);
      const Metrics m = MetricsOf(box, c.text);
      // With an icon of 32, a line spacing of 16 and a text of 300, the width is 32 + 32 + 300 +
      // 32 = 396.
      EXPECT_EQ(box.width(), m.icon + 2 * m.tm + m.textW + 2 * m.tm);
      const QRect screen = QGuiApplication::primaryScreen()->geometry();
      // Centred on the whole primary screen, not on the area left free by task bars.
      EXPECT_EQ(box.x(), (screen.width() - box.width()) / 2);
      EXPECT_EQ(box.y(), (screen.height() - box.height()) / 2);
      const QRect icon = box.IconLabel()->geometry(), text = box.TextLabel()->geometry();
      EXPECT_EQ(text.height(), m.tm * c.lines);
      EXPECT_EQ(text.x(), icon.x() + m.icon + m.tm);
      // The lower of the two is centred on the higher.
      if (text.height() < icon.height()) {
        // One line of 16 beside an icon of 32: the text starts at 16 + (32 - 16) / 2 = 24.
        EXPECT_EQ(text.y(), m.tm + (m.icon - text.height()) / 2);
        EXPECT_EQ(icon.y(), m.tm);
      } else {
        // Three lines of 16 are 48 high, so an icon of 32 starts at 16 + (48 - 32) / 2 = 24. Equal
        // heights also come here, with an offset of 0.
        EXPECT_EQ(icon.y(), m.tm + (text.height() - m.icon) / 2);
        EXPECT_EQ(text.y(), m.tm);
      }
      EXPECT_FALSE(box.CheckBox()->isVisible());
      // Pressed only to end the box; the result of ShowChoice is not used.
      box.Button(0)->click();
    });
    CMessageBoxDlg box;
    box.ShowChoice(57344, c.text, 24604, 24603);
  }
}

TEST(MessageBox, LongCustomCaptionWidensItsButtonAndRespacesTheRow) {
  const QString longCaption = "A caption much longer than any button of the box";
  PushModalScript([&](QDialog& d) {
    CMessageBoxDlg& box = Box(d);
    QPushButton* first = box.Button(0);
    QPushButton* second = box.Button(1);
    // The caption's width plus the button's own height as padding.
    EXPECT_EQ(first->width(), first->fontMetrics().horizontalAdvance(longCaption) + first->height());
    // The free width is split into six parts, two before the first button and one between the
    // buttons. A box of 600 with buttons of 350 and 80 leaves 170, so the gap is 28, the first
    // button starts at 56 and the second at 434.
    const int gap = (box.width() - first->width() - second->width()) / 6;
    EXPECT_EQ(first->x(), 2 * gap);
    EXPECT_EQ(second->x(), first->x() + first->width() + gap);
    EXPECT_EQ(first->y(), second->y());
    box.Button(1)->click();
  });
  EXPECT_EQ(ShowMessageBoxButtons(57344, 57345, 30, longCaption, &kNo, nullptr, nullptr), IDNO);
}
