// dialogshots OUTDIR: paints the arpeggio properties dialog, the Stave Templates dialog (on the
// A4 staff kinds of the piano system), the text style, guitar chord, chord editor, unify and voice
// colour dialogs into PNG files, for looking at them without a score.
#include <QApplication>
#include <QDir>
#include <cstdio>

#include "score/engine/palette_tools.h"
#include "score/engine/score_setup_tables.h"
#include "score/tools/arpeggio_prop_dialog.h"
#include "score/tools/guitar_chord_dialog.h"
#include "score/tools/stave_templates_dialog.h"
#include "score/tools/text_style_dialog.h"
#include "score/tools/unify_dialogs.h"
#include "score/tools/voice_colors_dialog.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: dialogshots OUTDIR\n");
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
  ok = staves.grab().save(out.filePath(QStringLiteral("stave_templates.png"))) && ok;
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
  uint8_t* rec = chords.m_Chord.GetRecord();
  const int first = chords.m_Library.FindByName(rec, 0);
  if (first >= 0) chords.m_Library.GetRecord(first, rec);
  shoot(chords, "guitar_chord.png");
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
  return ok ? 0 : 1;
}
