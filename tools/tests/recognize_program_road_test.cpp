// recognize --score and File/Recognize... give one score: the tool runs the program's road on a
// document without windows, so the notes of each page are the same note for note.
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <memory>
#include <string>

#include "app/document_kinds.h"
#include "app/notation_app.h"
#include "app/services.h"
#include "app/shell_windows.h"
#include "image/document/begin_recognition_dlg.h"
#include "platform/docview/doc_template.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/modal.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "settings/settings_records.h"
#include "tools/tests/tool_run.h"

namespace {

// The note records of a score's dump in the order of the file, one a line, without their offsets.
std::string NoteLines(const QString& enf) {
  const ToolRun dump = RunTool(QStringLiteral(ORVANTA_ENFDUMP), {enf});
  EXPECT_EQ(dump.exitCode, 0) << dump.err.toStdString();
  QStringList notes;
  for (const QString& line : dump.out.split(QLatin1Char('\n')))
    if (line.contains(QStringLiteral(" not~ "))) notes << line.trimmed().section(QLatin1Char(' '), 1);
  return notes.join(QLatin1Char('\n')).toStdString();
}

// The page recognised through File/Recognize... in the program, its score written to `enf`.
bool RecognizeInProgram(const QString& page, const QString& enf) {
  InstallServices();
  auto app = std::make_unique<CNotationApp>();
  ProgramShellWindows().RegisterDocTemplates(*app);
  ClearModalScripts();
  PushModalScript([page](QDialog& dialog) {
    auto* begin = qobject_cast<CBeginRecognitionDlg*>(&dialog);
    if (!begin || begin->AddFile(page) != 1) return dialog.reject();
    begin->accept();
  });
  app->OnFileRecognize();
  bool written = false;
  if (app->CountOpenDocuments(doc_kind::kScore) == 1) {
    auto* doc = dynamic_cast<CEMFDoc*>(app->GetDocTemplate(doc_kind::kScore)->Documents().front());
    written = doc && doc->GetScore()->WriteEnf(enf) == 1;
    if (doc) doc->SetModifiedFlag(false);
  }
  ClearModalScripts();
  app->Docs().CloseAllDocuments();
  app.reset();
  RemoveServices();
  return written;
}

TEST(RecognizeProgramRoad, TheToolAndTheProgramGiveTheSameNotes) {
  for (const char* name : {"page_02.tif", "page_05.tif"}) {
    SCOPED_TRACE(name);
    const QString page = QStringLiteral(ORVANTA_SOURCE_DIR "/tools/recognize/page_set/") + name;
    ScratchDir dir;
    const QString program = dir.file(QStringLiteral("program.enf"));
    const QString tool = dir.file(QStringLiteral("tool.enf"));
    ASSERT_TRUE(RecognizeInProgram(page, program));
    const ToolRun run = RunTool(QStringLiteral(ORVANTA_RECOGNIZE), {QStringLiteral("--score"), tool, page});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const std::string expected = NoteLines(program);
    EXPECT_GT(std::count(expected.begin(), expected.end(), '\n'), 20);
    EXPECT_EQ(NoteLines(tool), expected);
  }
}

}  // namespace
