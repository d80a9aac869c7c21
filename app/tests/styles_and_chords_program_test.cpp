// The program's text style and chord seams: each row names the program's object, and the installed
// services answer as the real ones (styles, the built-in chords, a style's face).
#include <gtest/gtest.h>

#include <QDialog>

#include "app/services.h"
#include "app/startup_services.h"
#include "platform/ui/modal.h"
#include "platform/ui/recording_draw_context.h"
#include "score/document/emf_doc_edit_commands.h"
#include "score/document/text_style_dialog.h"
#include "score/document/unify_choices.h"
#include "score/engine/object_properties.h"
#include "score/engine/score_engine.h"
#include "score/model/guitar_chord_library.h"
#include "score/model/tests/score_fixture.h"
#include "score/model/text_style_list.h"

namespace {

class StyleAndChordSeams : public ScoreFixture {
 protected:
  void SetUp() override {
    ScoreFixture::SetUp();
    InstallServices();
    ClearModalScripts();
  }
  void TearDown() override {
    RemoveServices();
    ScoreFixture::TearDown();
  }
};

TEST_F(StyleAndChordSeams, EachRowNamesTheProgramsObject) {
  const QStringList names = {"SetGuitarChordDialogService", "SetEditDialogsService",
                             "SetScoreDrawServices"};
  int seen = 0;
  for (const ServiceState& s : ListServices()) {
    if (!names.contains(s.name)) continue;
    SCOPED_TRACE(s.name.toStdString());
    ++seen;
    EXPECT_EQ(s.row, ServiceState::Row::kProgram);
    EXPECT_TRUE(s.real);
    EXPECT_TRUE(s.programObject);
    EXPECT_TRUE(s.note.isEmpty());
  }
  EXPECT_EQ(seen, names.size());
}

TEST_F(StyleAndChordSeams, TheInstalledServicesAnswerAsTheRealOnes) {
  // The libraries service makes and drops the process-wide style table.
  ScoreLibrariesService* libraries = ProgramStartupServices().scoreLibraries;
  libraries->DestroyTextStyleList();
  EXPECT_EQ(theTextStyleList, nullptr);
  libraries->CreateTextStyleList();
  ASSERT_NE(theTextStyleList, nullptr);
  EXPECT_EQ(theTextStyleList->GetSize(), 5);

  CGuitarChordLibrary library;
  EXPECT_EQ(GuitarChordDialogs().LoadDefaultLibrary(&library), CGuitarChordLibrary().LoadBuiltIn());
  EXPECT_GT(library.GetCount(), 500);

  // The text style dialog answers; Cancel leaves the request alone.
  TextStyleRequest request;
  request.style = 3;
  PushModalScript([](QDialog& d) { d.reject(); });
  EXPECT_FALSE(RunTextStyleDialog(&request));
  EXPECT_EQ(PendingModalScripts(), 0) << "the real dialog ran";

  CScoreEngine engine(store, header);
  RecordingDrawContext dc(200, 100);
  DcFont font;
  EXPECT_EQ(DrawServices().SelectTextStyleFont(engine, 0, 3, &dc, &font, nullptr), 0);
  EXPECT_STREQ(font.GetLogFont().lfFaceName, "Arial") << "the composer style";
}

}  // namespace
