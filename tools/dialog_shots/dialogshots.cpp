// dialogshots OUTDIR [IMAGE.tif]: paints the arpeggio properties dialog, the Stave Templates dialog
// (on the A4 staff kinds of the piano system), the text style, guitar chord, chord editor, unify and
// voice colour dialogs and the score option, print and image dialogs into PNG files, for looking at
// them without a score; with an image file, Associate Image Files lists its pages against three
// score pages and pairs the first.
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <cstdio>

#include "score/engine/palette_tools.h"
#include "score/engine/score_setup_tables.h"
#include "score/engine/arpeggio_prop_dialog.h"
#include "score/document/associate_images_dialog.h"
#include "score/tools/guitar_chord_dialog.h"
#include "image/document/image_edit_dialogs.h"
#include "score/document/report_print_dialogs.h"
#include "image/document/part_name_dlg.h"
#include "score/document/go_to_dialog.h"
#include "score/tools/score_option_dialogs.h"
#include "score/engine/stem_prop_dialog.h"
#include "score/tools/stave_templates_dialog.h"
#include "score/document/text_style_dialog.h"
#include "score/tools/unify_dialogs.h"
#include "score/tools/voice_colors_dialog.h"

// Paints each dialog without entering the event loop: it is filled, shown, given one round of
// pending events, grabbed and saved under a fixed name in OUTDIR. The results gather in `ok`, so
// the exit code is 0 when every picture was saved, 1 when at least one save failed and 2 for a
// wrong argument count. OUTDIR must exist already, since saving a picture creates no folder.
int main(int argc, char** argv) {
  // Built before the count is checked because Qt removes the options it knows from argc and argv:
  // with `-platform offscreen out`, argc drops from 4 to 2 and passes. It must also exist before
  // the first widget.
  QApplication app(argc, argv);
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: dialogshots OUTDIR [IMAGE.tif]\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  ArpeggioDialogValues values;
  values.playback = 96;
  CArpeggioPropDlg arpeggio(values);
  arpeggio.show();
  app.processEvents();
  bool ok = arpeggio.grab().save(out.filePath(QStringLiteral("arpeggio.png")));
  CStaveTemplatesDlg staves;
  LoadDefaultStaffKinds(staves.m_Kinds.data(), 1, 2);
  staves.show();
  app.processEvents();
  // The save stands left of `&&`, so it runs even after an earlier failure, and that failure still
  // stays in `ok`.
  ok = staves.grab().save(out.filePath(QStringLiteral("stave_templates.png"))) && ok;
  // Takes a dialog whose fields are already set. Hiding it afterwards keeps windows from piling
  // up, as the dialogs live until their scope ends, and lets one be shot twice.
  const auto shoot = [&](QWidget& w, const char* name) {
    w.show();
    app.processEvents();
    ok = w.grab().save(out.filePath(QString::fromLatin1(name))) && ok;
    w.hide();
  };
  CTextStyleList styles;
  CTextStyleDlg textStyle(styles, "Aa Bb Cc Dd Ee");
  textStyle.m_nCurrent = 3;
  shoot(textStyle, "text_style.png");
  // The guitar chord dialog on G major, the first of its built-in diagrams.
  CGuitarChordCursor g(3, 90);
  g.CreateDetached();
  g.SetChordName(5, 0, "", "", "");
  CGuitarChordDlg chords;
  chords.LoadFromRecord(g);
  chords.m_Library.SetSize(0);
  LoadDefaultChordLibrary(&chords.m_Library);
  // `rec` points into the dialog's own chord and serves as search key, then as destination: a
  // match overwrites it in place. A negative index means no match, and the chord stays as loaded
  // from `g`.
  uint8_t* rec = chords.m_Chord.GetRecord();
  const int first = chords.m_Library.FindByName(rec, 0);
  if (first >= 0) chords.m_Library.GetRecord(first, rec);
  shoot(chords, "guitar_chord.png");
  // Both editor sheets hold a pointer to the library inside `chords`, which is declared earlier
  // and so outlives them.
  CGuchEditSheet sheet(102, nullptr, 1, &chords.m_Library);
  chords.StoreToRecord(sheet.m_Chord);
  sheet.m_Chord.m_nScale = 100;
  shoot(sheet, "chord_editor_frets.png");
  CGuchEditSheet label(102, nullptr, 0, &chords.m_Library);
  chords.StoreToRecord(label.m_Chord);
  shoot(label, "chord_editor_label.png");
  CVoiceColorsDlg voices;
  shoot(voices, "voice_colors.png");
  CUnifyScoreDlg unify{UnifyScoreChoice{}};
  shoot(unify, "unify_score.png");
  CUnifyAfterRecognitionDlg after(1);
  shoot(after, "unify_after_recognition.png");
  CArrangeSystemsDlg arrange;
  shoot(arrange, "arrange_systems.png");
  CAutoSaveDlg autoSave;
  autoSave.m_strFile = QStringLiteral("%sAutoSave.ENF");
  shoot(autoSave, "auto_save.png");
  autoSave.ToggleHeight();
  shoot(autoSave, "auto_save_full.png");
  CScoreHeaderDlg header;
  shoot(header, "score_header.png");
  CGoToDlg goTo;
  // Set before OnInitDialog so that the initialisation sees it; the report, threshold and image
  // dialogs below follow the same order.
  goTo.m_nMax[1] = 12;
  goTo.OnInitDialog();
  shoot(goTo, "go_to.png");
  CStartingMeasureDlg starting;
  shoot(starting, "starting_measure.png");
  CPartNameDlg partName;
  shoot(partName, "part_name.png");
  CSystemReportDlg report;
  report.m_nSystems = 8, report.m_nPages = 2, report.m_nLargestParts = 3, report.m_nLargestCount = 2;
  report.m_nSmallestParts = 1, report.m_nSmallestCount = 1, report.m_nSmallestPage = 2;
  report.OnInitDialog();
  shoot(report, "system_report.png");
  CPastePartDlg paste;
  shoot(paste, "paste_part.png");
  CPrintScopeDlg scope;
  shoot(scope, "print_scope.png");
  CPrintDriverDlg driver;
  shoot(driver, "print_driver.png");
  CRotateDlg rotate;
  shoot(rotate, "rotate.png");
  CThresholdDlg threshold;
  threshold.m_nLevel = 176;
  threshold.OnInitDialog();
  shoot(threshold, "threshold.png");
  uint8_t stem[36] = {'s', 't', 'e', 'm'};
  // The two flags share one byte, 0x50 together; bytes not named here are zero from the short
  // initialiser.
  stem[21] = 0x40 | 0x10;  // staccato and tenuto
  stem[32] = 72, stem[33] = 25;
  CStemPropDlg stemProps;
  stemProps.LoadFromStem(stem);
  shoot(stemProps, "note_properties.png");
  if (argc == 3) {
    CAssociateImagesDlg associate;
    associate.m_List = {{{}, 0, 0, 0, 0}, {{}, 0, 0, 0, 1}, {{}, 0, 0, 0, 2}};
    associate.m_nParts = 1;
    associate.OnInitDialog();
    // The file is added before row 0 is made current, as an empty list has no row to select, and
    // OnAssociate comes after the selection.
    associate.AddImageFile(QString::fromLocal8Bit(argv[2]));
    associate.Images()->setCurrentRow(0);
    associate.OnAssociate();
    shoot(associate, "associate_images.png");
  }
  return ok ? 0 : 1;
}
