// The guitar chord editor by mouse at computed points and the Guitar Chord dialog by script: the
// library browsing, editing and saving, the timed popup and what the program's service hands back.
#include "score/tools/guitar_chord_dialog.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <cstring>

#include "platform/bytes.h"
#include "platform/testing/scoped_service.h"
#include "score/model/record_fields.h"
#include "score/model/tests/score_fixture.h"
#include "score/tools/tests/dialog_test.h"

namespace gc = guitar_chord;

namespace {

class ChordAnswers : public ScoreMessageService {
 public:
  int ShowMessage(const QString& text, const QString&, unsigned) override {
    shown << text;
    return answer;
  }
  QStringList shown;
  int answer = 6;
};

// A point in the middle of a string's cell at a row of the page's diagram.
QPoint DiagramPoint(CGuitarChordPage& page, int string, int row) {
  RECT grid;
  int spacing[2];
  EXPECT_TRUE(page.Diagram()->GetGridRect(&grid, spacing));
  return QPoint(grid.left + string * spacing[0], grid.top + (row - 1) * spacing[1] + spacing[1] / 2);
}

// A caption whose '&' marks a key must name the control the key reaches, or the '&' shows as text.
void ExpectCaptionsReachTheirControls(const QWidget& dialog) {
  int captions = 0;
  for (const QLabel* label : dialog.findChildren<QLabel*>()) {
    if (!label->text().contains(QLatin1Char('&'))) continue;
    ++captions;
    EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
  }
  EXPECT_GT(captions, 0);
}

uint16_t StringEntry(const CGuitarChordCursor& chord, int string) {
  return GetLE16(chord.GetRecord(), gc::kStrings + 2 * static_cast<size_t>(string));
}

class ChordDialogs : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    QFile::remove(GetDefaultLibraryPath());
  }
  void TearDown() override {
    QFile::remove(GetDefaultLibraryPath());
    DialogTest::TearDown();
  }
  ChordAnswers messages;
  ScopedService<ScoreMessageService> messagesOn{SetScoreMessageService, &messages};
};

TEST_F(ChordDialogs, TheEditorDrawsWithTheMouse) {
  CGuitarChordLibrary library;
  CGuchEditSheet sheet(102, nullptr, 1, &library);
  sheet.m_Chord.Reset();
  ExpectCaptionsReachTheirControls(sheet);
  PushModalScript([&](QDialog&) {
    CFretsPage& frets = *sheet.Frets();
    const CGuitarChordCursor& chord = sheet.m_Chord;
    // A barre click without a drag, and a drag to the left: nothing stays.
    frets.SelectTool(CGuitarChordPage::kBarreTool);
    frets.LeftDown(DiagramPoint(frets, 2, 1));
    frets.LeftUp();
    frets.LeftDown(DiagramPoint(frets, 3, 1));
    frets.MoveTo(DiagramPoint(frets, 1, 1));
    frets.LeftUp();
    for (int s = 0; s < 6; ++s) EXPECT_EQ(StringEntry(chord, s), 0) << s;
    // A barre drag from string 1 to 5 on row 2.
    frets.LeftDown(DiagramPoint(frets, 1, 2));
    frets.MoveTo(DiagramPoint(frets, 5, 2));
    frets.LeftUp();
    EXPECT_EQ(StringEntry(chord, 1), 0x5280);
    // The muted tool in a fret space puts a dot and keeps the dot tool.
    frets.SelectTool(CGuitarChordPage::kMutedTool);
    frets.LeftDown(DiagramPoint(frets, 0, 3));
    EXPECT_EQ(StringEntry(chord, 0), gc::kDot | 3);
    EXPECT_EQ(CGuitarChordPage::CurrentTool(), CGuitarChordPage::kDotTool);
    frets.SelectTool(CGuitarChordPage::kMutedTool);
    frets.LeftDown(DiagramPoint(frets, 5, 0));
    EXPECT_EQ(StringEntry(chord, 5), gc::kCross);
    frets.RightDown(DiagramPoint(frets, 1, 2));
    EXPECT_EQ(StringEntry(chord, 1), 0);
    // "8 x 6" is the last grid.
    frets.GridList()->setCurrentIndex(14);
    emit frets.GridList()->activated(14);
    EXPECT_EQ(chord.GetRecord()[gc::kDiagramSize], 0x87);
    sheet.reject();
  });
  RunModal(sheet);
}

// The diagram keeps a chart's proportions in a control of any shape, its fretted positions as large
// as its dots.
TEST_F(ChordDialogs, TheDiagramIsNotStretchedByItsControl) {
  CGuitarChordLibrary library;
  CGuchEditSheet sheet(102, nullptr, 1, &library);
  sheet.m_Chord.Reset();
  PushModalScript([&](QDialog&) {
    CFretsPage& frets = *sheet.Frets();
    for (const QSize size : {QSize(600, 180), QSize(160, 600), QSize(200, 240)}) {
      frets.Diagram()->resize(size);
      RECT grid;
      int spacing[2] = {};
      if (!frets.Diagram()->GetGridRect(&grid, spacing)) {
        ADD_FAILURE() << "no grid";
        continue;
      }
      SCOPED_TRACE(QStringLiteral("%1 x %2: %3 x %4").arg(size.width()).arg(size.height()).arg(spacing[0]).arg(spacing[1]).toStdString());
      // Strings a little closer than frets, as on a printed chart.
      EXPECT_GE(spacing[1] * 10, spacing[0] * 9);
      EXPECT_LE(spacing[1], spacing[0] * 2);
      EXPECT_GE(grid.left, 2);
      EXPECT_LE(grid.right, size.width() - 2);
    }
    sheet.reject();
  });
  RunModal(sheet);
}

TEST_F(ChordDialogs, AddModeAddsNewLabelledChordsOnly) {
  CGuitarChordLibrary library;
  CGuchEditSheet sheet(102, nullptr, 0, &library);
  sheet.m_Chord.Reset();
  PushModalScript([&](QDialog&) {
    ChordLabelControls& label = sheet.Label()->Controls();
    EXPECT_TRUE(sheet.OkButton()->isEnabled());
    EXPECT_EQ(sheet.OkButton()->text(), "Add");
    sheet.accept();
    EXPECT_EQ(library.GetCount(), 1);
    sheet.OnChordChanged();
    EXPECT_FALSE(sheet.OkButton()->isEnabled()) << "the chord is in the library now";
    sheet.Label()->LeftDown(DiagramPoint(*sheet.Label(), 0, 2));
    sheet.OnChordChanged();
    EXPECT_TRUE(sheet.OkButton()->isEnabled());
    messages.answer = 7;
    sheet.accept();  // the label exists: asked, and No adds nothing
    EXPECT_EQ(library.GetCount(), 1);
    EXPECT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown.value(0).startsWith("The guitar chord with label 'C' already exists in the library."));
    // The long form off turns "maj" into "M" and keeps it selected.
    label.texts[0]->setCurrentIndex(1);
    EXPECT_EQ(label.texts[0]->currentText(), "maj");
    label.longForm->click();
    EXPECT_EQ(label.texts[0]->currentText(), "M");
    EXPECT_EQ(label.texts[0]->currentIndex(), 1);
    EXPECT_EQ(label.texts[0]->itemText(2), "m");
    // An empty label adds nothing and asks nothing.
    std::memset(sheet.m_Chord.GetRecord() + gc::kRoot, 0, gc::kDiagramSize - gc::kRoot);
    sheet.accept();
    EXPECT_EQ(library.GetCount(), 1);
    EXPECT_EQ(messages.shown.size(), 1);
    sheet.reject();
  });
  PushModalScript([](QDialog& d) { d.accept(); });  // the "Ready" popup after the first add
  RunModal(sheet);
}

TEST_F(ChordDialogs, TheDialogBrowsesTheLibrary) {
  CGuitarChordDlg dialog;
  // A chord whose diagram the library lacks: record 0 becomes current.
  CGuitarChordCursor chord(3, 90);
  chord.CreateDetached();
  chord.Reset();
  PutLE16(chord.GetRecord(), gc::kStrings, 0x0E1F);
  dialog.LoadFromRecord(chord);
  PushModalScript([&](QDialog&) {
    EXPECT_EQ(dialog.m_nIndex, 0);
    const int count = dialog.m_Library.GetCount();
    EXPECT_GT(count, 500);
    dialog.SetIndexText("999");
    EXPECT_EQ(dialog.m_nIndex, count - 1);
    EXPECT_EQ(dialog.IndexSpin()->value(), count);
    EXPECT_EQ(dialog.findChild<QLabel*>("1089")->text(), QStringLiteral("&Index (1..%1)").arg(count));
    ExpectCaptionsReachTheirControls(dialog);
    dialog.SetScaleStep(-6);
    EXPECT_EQ(dialog.m_Chord.m_nScale, 60);
    dialog.SetScaleStep(2);
    EXPECT_EQ(dialog.m_Chord.m_nScale, 100);
    dialog.OnDelete();
    EXPECT_EQ(dialog.m_Library.GetCount(), count - 1);
    dialog.reject();
  });
  EXPECT_EQ(RunModal(dialog), QDialog::Rejected);
  CGuitarChordLibrary saved;
  EXPECT_EQ(saved.ReadFile(GetDefaultLibraryPath()), dialog.m_Library.GetCount()) << "Cancel after Delete writes";
}

TEST_F(ChordDialogs, FileOperationsAndAnEmptyLibrary) {
  CGuitarChordDlg dialog;
  PushModalScript([&](QDialog&) {
    const int count = dialog.m_Library.GetCount();
    const struct {
      int button, result, count;
    } cases[] = {{CLibraryManagementDlg::kClear, 4, 0}, {CLibraryManagementDlg::kReset, 3, count}};
    for (const auto& c : cases) {
      PushModalScript([&c](QDialog& d) { d.findChild<QPushButton*>(QString::number(c.button))->click(); });
      dialog.OnFile();
      EXPECT_EQ(dialog.m_Library.GetCount(), c.count);
      if (c.count == 0) {
        EXPECT_EQ(dialog.m_nIndex, -1);
        EXPECT_FALSE(dialog.Slider()->isEnabled());
        EXPECT_FALSE(dialog.IndexSpin()->isEnabled());
        EXPECT_EQ(dialog.IndexSpin()->value(), 0);
      } else {
        EXPECT_EQ(dialog.m_nIndex, 0);
      }
    }
    // Export with the first filter, then import it back.
    const QString path = QDir::tempPath() + "/exported.GCL";
    CLibraryManagementDlg::theSaveFileName = [](QWidget*, int* filter) {
      *filter = 1;
      return QDir::tempPath() + "/exported.GCL";
    };
    PushModalScript([](QDialog& d) { d.findChild<QPushButton*>("1024")->click(); });
    dialog.OnFile();
    EXPECT_TRUE(QFile::exists(path));
    CLibraryManagementDlg::theOpenFileName = [](QWidget*) { return QDir::tempPath() + "/exported.GCL"; };
    PushModalScript([](QDialog& d) { d.findChild<QPushButton*>("1027")->click(); });
    dialog.OnFile();
    PushModalScript([](QDialog& d) { d.findChild<QPushButton*>("1025")->click(); });
    dialog.OnFile();
    EXPECT_EQ(dialog.m_Library.GetCount(), count);
    // A damaged import keeps the library.
    QFile damaged(path);
    EXPECT_TRUE(damaged.resize(100));
    PushModalScript([](QDialog& d) { d.findChild<QPushButton*>("1025")->click(); });
    dialog.OnFile();
    EXPECT_EQ(dialog.m_Library.GetCount(), count);
    dialog.accept();
  });
  EXPECT_EQ(RunModal(dialog), QDialog::Accepted);
}

TEST_F(ChordDialogs, TheTimedPopupIsClamped) {
  for (const auto& c : {std::pair{50, 100}, std::pair{10000, 5000}, std::pair{500, 500}}) {
    PushModalScript([](QDialog& d) { d.accept(); });
    EXPECT_EQ(ShowTimedPopup(c.first), c.second);
  }
}

TEST_F(ChordDialogs, TheServiceHandsBackFlagsAndScaleEvenOnCancel) {
  GuitarChordDialogService& service = ProgramGuitarChordDialogs();
  uint8_t chord[gc::kSize] = {'g', 'u', 'c', 'h', gc::kSize};
  uint16_t flags = 3;
  int scale = 90, index = -1;
  PushModalScript([](QDialog& d) {
    auto& dialog = static_cast<CGuitarChordDlg&>(d);
    dialog.Controls().longForm->click();
    dialog.SetScaleStep(-2);
    d.reject();
  });
  EXPECT_EQ(service.RunChordDialog(-1, chord, &flags, &scale, &index), 0);
  EXPECT_EQ(flags & 0x10, 0x10) << "the long form box cleared";
  EXPECT_EQ(scale, 80);
  CGuitarChordLibrary library;
  EXPECT_EQ(service.LoadDefaultLibrary(&library), CGuitarChordLibrary().LoadBuiltIn());
}

}  // namespace
