#include "app/services.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <functional>
#include <optional>

#include "platform/ui/modal.h"
#include "platform/resources.h"
#include "platform/testing/scratch_dir.h"
#include "recognition/page/recognition_messages.h"
#include "score/engine/music_font.h"
#include "score/engine/repeats_dialog.h"
#include "score/model/model_services.h"
#include "score/model/record_kinds.h"
#include "score/model/tests/score_fixture.h"
#include "score/model/undo_journal.h"

namespace {

// The program's services for the life of a test.
struct Installed {
  Installed() { InstallServices(); }
  ~Installed() { RemoveServices(); }
};

QStringList RealServices() {
  QStringList real;
  for (const ServiceState& s : ListServices())
    if (s.real) real << s.name;
  return real;
}

// Seams declared in the libraries' sources ("ServiceSlot<Service> name{null}"), tests and build
// folders left out.
int DeclaredSeams() {
  const QRegularExpression slot(QStringLiteral(R"(ServiceSlot<[^;]*>\s+\w+\{)"));
  int count = 0;
  QDirIterator it(QStringLiteral(ORVANTA_SOURCE_DIR), {QStringLiteral("*.cpp")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next().mid(QStringLiteral(ORVANTA_SOURCE_DIR).size());
    if (path.contains(QStringLiteral("/tests/")) || path.startsWith(QStringLiteral("/build")) ||
        path.startsWith(QStringLiteral("/.")))
      continue;
    QFile file(it.filePath());
    if (!file.open(QIODevice::ReadOnly)) continue;
    for (auto matches = slot.globalMatch(QString::fromUtf8(file.readAll())); matches.hasNext(); matches.next()) ++count;
  }
  return count;
}

}  // namespace

TEST(Services, EverySeamOfTheLibrariesIsListed) {
  EXPECT_EQ(static_cast<int>(ListServices().size()), DeclaredSeams())
      << "a seam is missing from the list of app/services.cpp";
}

TEST(Services, InstallPutsTheRealOnesInAndRemoveTakesThemOut) {
  EXPECT_TRUE(RealServices().isEmpty()) << RealServices().join(' ').toStdString();
  InstallServices();
  EXPECT_EQ(RealServices().join(" ").toStdString(), (QStringList{"SetFrameworkMessageService", "SetSoundPlayer",
                                         "SetMidiDevices", "InstallScoreStores", "SetScoreMessageService",
                                         "SetScoreJournalService", "SetScorePlaybackBridge", "SetScoreLayoutService",
                                         "SetChordEditService", "SetControllerGraphService", "SetScoreDrawServices",
                                         "SetLyricViewService", "SetTextEditorView", "SetBeamLayoutService", "SetMidiNameService", "SetEnfEngineService",
                                         "SetTextRecognizer", "SetTextAreaMarker", "SetLineOutputEngine", "SetErrorReportRunner",
                                         "SetImageInfoRunner",
                                         "SetScannerChoiceRunner", "SetRecognitionMessages", "SetEndLinePieceTest",
                                         "SetWavyBarlineTest", "SetScoreLinkService", "SetEventListNamesService", "SetColumnEditorFactory", "SetTimerLibraryService",
                                         "SetScoreLibrariesService", "SetScannerDetectionService", "SetScanRecognitionService",
                                         "SetScoreDocumentHost", "SetScoreSetupService", "SetScoreMidiService",
                                         "SetScoreRoadsService", "SetScoreExportService", "SetStaffArpeggioJoiner", "SetScoreDialogsService",
                                         "SetStructureDialogsService", "SetCrashRecoveryService",
                                         "SetShellWindowsService", "SetScoreMidiPairsService",
                                         "SetCurrentMidiDocService", "SetMidiEngineHost", "SetMidiDocumentFactory",
                                         "SetMidiDrawingService", "SetMidiViewFactory", "SetLocalizerStages",
                                         "SetBatchRecognitionHost", "SetRecognitionProgress", "SetRegionClassifierFactory", "SetScoreViewLinks",
                                         "SetImageWindowService", "SetPaletteStateService", "SetTempoDialogService", "SetTrillDialogService", "SetMarkValuesDialogService",
                                         "SetAppModeBitsSource",
                                         "SetRenderingShellService", "SetClipboardService",
                                         "SetPlaybackTransportShell", "SetScoreMouseService"}).join(" ").toStdString())
      << "the main window's service is the application object's own";
  RemoveServices();
  EXPECT_TRUE(RealServices().isEmpty()) << RealServices().join(' ').toStdString();
}

class ProgramUndo : public ScoreFixture {};

TEST_F(ProgramUndo, AnEditStepIsUndoneOnlyWithTheJournalInstalled) {
  for (const bool services : {false, true}) {
    SCOPED_TRACE(services ? "program services" : "null services");
    std::optional<Installed> installed;
    if (services) installed.emplace();
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
    ASSERT_EQ(UndoStartHistory(store), 1);
    const int end = StreamRecordsEnd(S());
    CScore score(store, header);
    score.BeginUndoStep(512);
    ASSERT_NE(PutRecord(end, kKindText, 100), nullptr);
    score.EndUndoStep(1);
    ASSERT_GT(StreamRecordsEnd(S()), end);
    EXPECT_EQ(StoreCanUndo(store), services ? 1 : 0);
    if (!services) continue;
    ASSERT_EQ(UndoStep(store, nullptr), 512);
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    EXPECT_EQ(StreamRecordsEnd(S()), end) << "the text record is gone again";
  }
}

TEST(ProgramMessages, EveryLayerShowsThroughTheProgramsMessageBox) {
  Installed installed;
  const QString title = LoadResString(57344);
  ScratchDir noFonts;
  const struct {
    const char* name;
    std::function<void()> show;
    QString logged;
  } cases[] = {
      {"score model", [] { ShowProgramMessage("Model text", ScoreMessageService::kIconInformation); },
       title + ": Model text"},
      {"repeats dialog range",
       [] {
         CRepeatsDlg dlg;
         PushModalScript([](QDialog& d) {
           d.findChild<QLineEdit*>()->setText("11");
           d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
           d.reject();
         });
         dlg.DoModal();
       },
       title + ": Please enter an integer between 1 and 10."},
      {"music font check",
       [&] {
         SetMusicFontFolder(noFonts.path());
         CheckMusicFont();
         ResetMusicFontFolder();
       },
       title + ": " + LoadResString(105)},
      {"recognition", [] { ShowRecognitionMessage("Page text", "WARNING", MessageIcon::Warning); }, "WARNING: Page text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearModalLog();
    ClearModalScripts();
    c.show();
    ASSERT_FALSE(ModalLog().isEmpty());
    EXPECT_EQ(ModalLog().back(), c.logged);
  }
  ClearModalScripts();
}
