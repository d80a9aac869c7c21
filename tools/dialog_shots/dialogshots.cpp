// dialogshots OUTDIR: paints the arpeggio properties dialog and the Stave Templates dialog (on the
// A4 staff kinds of the piano system) into PNG files, for looking at them without a score.
#include <QApplication>
#include <QDir>
#include <cstdio>

#include "score/engine/palette_tools.h"
#include "score/engine/score_setup_tables.h"
#include "score/tools/arpeggio_prop_dialog.h"
#include "score/tools/stave_templates_dialog.h"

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
  return ok ? 0 : 1;
}
