#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <memory>
#include <vector>

#include "app/notation_app.h"
#include "app/services.h"
#include "app/shell_windows.h"
#include "settings/settings_records.h"
#include "midi/model/midi_sequence.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "midi_views/mid_doc.h"
#include "platform/docview/doc_template.h"
#include "platform/testing/scoped_service.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/modal.h"
#include "playback/midi_pair_registry.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"

namespace {

// The program's services and templates, and a score file to open.
class ProgramPairs : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallServices();
    app_ = std::make_unique<CNotationApp>();
    ProgramShellWindows().RegisterDocTemplates(*app_);
    waltz_ = dir_.file("Waltz.enf");
    ASSERT_TRUE(QFile::copy(ORVANTA_SOURCE_DIR "/score/document/tests/data/fixture_score.enf", waltz_));
  }
  void TearDown() override {
    app_.reset();
    RemoveServices();
  }
  ScratchDir dir_;
  std::unique_ptr<CNotationApp> app_;
  QString waltz_;
};

// A score opened or made through the program's templates gets its MIDI partner, named after it,
// and loses it when the document closes.
TEST_F(ProgramPairs, AScoreOpenedOrMadeHasItsPartnerUntilItCloses) {
  const struct {
    bool open;
    const char* midiTitle;
  } cases[] = {{true, "Waltz.mid"}, {false, "ENF1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.midiTitle);
    Document* made = c.open ? app_->OpenDocumentFile(waltz_) : app_->GetDocTemplate(1)->OpenDocumentFile(QString());
    auto* doc = qobject_cast<CEMFDoc*>(made);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(ScoreMidiPairCount(), 1);
    const ScoreMidiPair& pair = ScoreMidiPairAt(0);
    EXPECT_EQ(pair.store, doc->GetStore());
    EXPECT_EQ(pair.header, doc->GetScore()->GetHeader());
    auto* partner = dynamic_cast<CMidDoc*>(pair.midiDoc);
    ASSERT_NE(partner, nullptr);
    EXPECT_EQ(partner->GetTitle().toStdString(), c.midiTitle);
    EXPECT_EQ(partner->scoreLink.store, doc->GetStore());
    EXPECT_FALSE(partner->IsModified());
    EXPECT_EQ(partner->GetDocTemplate(), nullptr);
    EXPECT_EQ(app_->CountOpenDocuments(30), 0);
    app_->Docs().CloseAllDocuments();
    EXPECT_EQ(ScoreMidiPairCount(), 0);
  }
}

// The Save As dialog answering with a path and a file type.
class ScriptedSaveDialog : public ScoreDialogsService {
 public:
  QString RunSaveDialog(const QString&, const QStringList&, const QString&, int* filterIndex) override {
    *filterIndex = filter;
    return path;
  }
  QString path;
  int filter = 3;
};

// Save As a Standard MIDI File writes the whole rendered song, format 0 or 1, and the document keeps
// its own file.
TEST_F(ProgramPairs, SaveAsMidiWritesTheRenderedSong) {
  const uint32_t savedFlags = theApplicationSettings.flags;
  theApplicationSettings.flags = 0;  // leave the articulations, ask nothing
  ScriptedSaveDialog dialog;
  ScopedService<ScoreDialogsService> dialogSlot(SetScoreDialogsService, &dialog);
  auto* doc = qobject_cast<CEMFDoc*>(app_->OpenDocumentFile(waltz_));
  ASSERT_NE(doc, nullptr);
  const struct {
    int filter, format, leastTracks, mostTracks;
  } cases[] = {{2, 0, 1, 1}, {3, 1, 2, 3}};
  std::vector<int> noteCounts;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    dialog.path = dir_.file(QStringLiteral("Waltz%1.mid").arg(c.format));
    dialog.filter = c.filter;
    doc->DoSave(QString(), false);
    CMidiSequence song;
    std::string message;
    ASSERT_EQ(song.LoadFile(dialog.path.toStdString(), &message), 1) << message;
    int notes = 0, tracks = 0;
    for (int n = song.GetFirstTrackIndex(); n != 127; n = song.GetNextTrackIndex(n), ++tracks)
      for (ListPos p = song.GetTrack(n)->events().GetHeadPosition(); p; p = song.GetTrack(n)->events().NextIndex(p))
        if (CNoteEvent* e = AsNoteEvent(song.GetTrack(n)->GetEventAt(p)); e && e->IsNoteOn()) ++notes;
    noteCounts.push_back(notes);
    EXPECT_GE(tracks, c.leastTracks);  // the conductor, and the staves in format 1
    EXPECT_LE(tracks, c.mostTracks);
    uint32_t tempo = 0;
    song.GetTempoAt(&tempo, 0);
    EXPECT_EQ(tempo, 625000u);  // the score's 96 quarters a minute
  }
  // Both formats hold the same notes: every note of both staves, the repeat played twice.
  ASSERT_EQ(noteCounts.size(), 2u);
  EXPECT_GT(noteCounts[0], 40);
  EXPECT_EQ(noteCounts[0], noteCounts[1]);
  EXPECT_EQ(doc->GetPathName(), waltz_);
  app_->Docs().CloseAllDocuments();
  theApplicationSettings.flags = savedFlags;
}

// Save As through the save dialog itself: the name it proposes has no extension, and the one it
// gets follows the chosen type, so a MIDI export never lands on the score's own file.
TEST_F(ProgramPairs, SaveAsMidiTakesTheTypesExtension) {
  const uint32_t savedFlags = theApplicationSettings.flags;
  const QString savedFolder = theDirSaveEMF;
  theApplicationSettings.flags = 0;
  theDirSaveEMF = dir_.path();
  auto* doc = qobject_cast<CEMFDoc*>(app_->OpenDocumentFile(waltz_));
  ASSERT_NE(doc, nullptr);
  QFile original(waltz_);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray score = original.readAll();
  original.close();
  const struct {
    const char* filter;
    const char* written;
    int format;  // of the MIDI file written, -1 none
  } cases[] = {{"MIDI Format 1 (*.mid)", "Waltz.mid", 1}, {"MIDI Format 0 (*.mid)", "Waltz.mid", 0},
               {"FFIN for Finale File Format (*.fin)", "Waltz.fin", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    QFile::remove(dir_.file(c.written));
    QString typed;
    PushModalScript([&](QDialog& d) {
      auto* dialog = qobject_cast<QFileDialog*>(&d);
      if (!dialog) return ADD_FAILURE() << "the save dialog was expected";
      if (auto* name = dialog->findChild<QLineEdit*>()) typed = name->text();
      // Replacing without asking: a file of the wrong name would overwrite the score unasked.
      dialog->setOption(QFileDialog::DontConfirmOverwrite);
      dialog->selectNameFilter(QString::fromLatin1(c.filter));
      d.accept();  // as the Save button does
    });
    doc->DoSave(QString(), true);
    EXPECT_EQ(typed, QStringLiteral("Waltz"));
    ASSERT_TRUE(QFile::exists(dir_.file(c.written))) << QDir(dir_.path()).entryList().join(' ').toStdString() << " | "
                                                     << ModalLog().join('|').toStdString();
    QFile kept(waltz_);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll() == score) << "the score's file is left as it was";
    if (c.format >= 0) {
      CMidiSequence song;
      std::string message;
      ASSERT_EQ(song.LoadFile(dir_.file(c.written).toStdString(), &message), 1) << message;
      EXPECT_EQ(song.header().format, c.format);
    }
    EXPECT_EQ(doc->GetPathName(), waltz_);
    EXPECT_EQ(doc->GetTitle(), QStringLiteral("Waltz.enf"));
  }
  ClearModalScripts();
  app_->Docs().CloseAllDocuments();
  theApplicationSettings.flags = savedFlags;
  theDirSaveEMF = savedFolder;
}

}  // namespace
