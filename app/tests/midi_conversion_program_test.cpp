// Converting a MIDI document into a score in the program: the program's road, View > Convert MIDI to
// ENF... (32890) and the console's Convert command each make a score document from the current MIDI
// document, the factory tells new documents a conversion runs, and a refusal leaves nothing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <cstring>
#include <memory>
#include <typeinfo>

#include "app/document_kinds.h"
#include "app/main_frame.h"
#include "app/notation_app.h"
#include "app/recognition_road.h"
#include "app/services.h"
#include "app/shell_windows.h"
#include "app/tests/score_note_count.h"
#include "midi_views/mid_doc.h"
#include "midi_views/playback_console.h"
#include "platform/docview/doc_template.h"
#include "platform/memory.h"
#include "platform/ui/modal.h"
#include "playback/links/midi_to_enf_dlg.h"
#include "playback/midi_document_factory.h"
#include "playback/score_rendering.h"
#include "shell/progress_dialog.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/engine/record_walk.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_store.h"
#include "score/model/staff_definitions.h"
#include "platform/bytes.h"
#include "platform/testing/scoped_service.h"
#include "playback/links/midi_conversion.h"
#include "midi/model/midi_track.h"
#include "settings/settings_records.h"
#include "shell/message_box.h"

namespace {

const QString kPiano = QStringLiteral(ORVANTA_SOURCE_DIR "/tools/tests/data/midi_to_enf/piano.mid");
const QString kDrums = QStringLiteral(ORVANTA_SOURCE_DIR "/tools/tests/data/midi_to_enf/drums.mid");
const QString kLong = QStringLiteral(ORVANTA_SOURCE_DIR "/tools/tests/data/midi_to_enf/long.mid");
const QString kEmpty = QStringLiteral(ORVANTA_SOURCE_DIR "/tools/tests/data/midi_to_enf/empty.mid");

class ProgramMidiConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallServices();
    app_ = std::make_unique<CNotationApp>();
    ProgramShellWindows().RegisterDocTemplates(*app_);
    ClearModalScripts();
  }
  void TearDown() override {
    EXPECT_EQ(PendingModalScripts(), 0) << "a scripted dialog was not shown";
    ClearModalScripts();
    app_->Docs().CloseAllDocuments();
    app_.reset();
    RemoveServices();
  }
  int Open(unsigned kind) const { return app_->CountOpenDocuments(kind); }
  CEMFDoc* Score() const {
    DocTemplate* t = app_->GetDocTemplate(doc_kind::kScore);
    return t && !t->Documents().empty() ? dynamic_cast<CEMFDoc*>(t->Documents().front()) : nullptr;
  }
  // The options dialog answered with OK, noting what held while it was shown.
  void AnswerOptions() {
    PushModalScript([this](QDialog& dialog) {
      auto* options = dynamic_cast<CMidiToEnfDlg*>(&dialog);
      if (!options) return ADD_FAILURE() << "the MIDI To ENF dialog was expected: " << dialog.windowTitle().toStdString();
      runningInside = TheMidiDocumentFactory().ConversionRunning();
      modeInside = app_->AppModeBits;
      options->accept();
    });
  }
  // The Save As the new score posts is answered by Cancel.
  void OpenPiano() {
    ASSERT_NE(app_->OpenDocumentFile(kPiano), nullptr);
    ASSERT_NE(CurrentMidiDocBase(), nullptr);
  }

  std::unique_ptr<CNotationApp> app_;
  bool runningInside = false;
  uint32_t modeInside = 0;
};

TEST_F(ProgramMidiConversion, TheProgramsRoadConvertsTheCurrentSong) {
  CEMFDoc empty;
  QString path, title;
  SetCurrentMidDoc(nullptr);
  EXPECT_EQ(ScoreRoads().ConvertMidiDocument(empty, &path, &title), 0) << "no current MIDI document";
  EXPECT_EQ(&ScoreRoads(), &ProgramScoreRoads());

  ASSERT_NO_FATAL_FAILURE(OpenPiano());
  AnswerOptions();
  ASSERT_TRUE(app_->OnCmdMsg(32890, CommandTarget::Pass::Execute, nullptr)) << "View > Convert MIDI to ENF...";
  EXPECT_TRUE(runningInside) << "new MIDI documents keep their windows hidden meanwhile";
  EXPECT_TRUE(modeInside & app_mode::kMidiConversion);
  EXPECT_FALSE(TheMidiDocumentFactory().ConversionRunning());
  EXPECT_EQ(app_->AppModeBits & app_mode::kNewScoreRoads, 0u);
  CEMFDoc* doc = Score();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetTitle(), "piano.enf") << "untitled under the song's name";
  EXPECT_TRUE(doc->GetPathName().isEmpty());
  EXPECT_EQ(Open(doc_kind::kMidi), 0) << "the unlinked song is closed, once";
  EXPECT_NE(CurrentMidiDocBase(), nullptr);
  EXPECT_TRUE(CurrentMidiDocBase()->IsLinked()) << "the score's partner is current";
  EXPECT_EQ(CountScoreNotes(StoreGetCurrentHeader(doc->GetStore())), 11);
  EXPECT_TRUE(doc->IsModified());
  // Save As proposes the song's name beside the song, whatever folder was used last.
  struct ProposedPath : ScoreDialogsService {
    QString RunSaveDialog(const QString& p, const QStringList&, const QString&, int*) override {
      proposed = p;
      return {};
    }
    QString proposed;
  } dialog;
  ScopedService<ScoreDialogsService> dialogSlot(SetScoreDialogsService, &dialog);
  const QString savedFolder = theDirSaveEMF;
  theDirSaveEMF = QDir::tempPath();
  EXPECT_FALSE(doc->DoSave(QString(), true));
  theDirSaveEMF = savedFolder;
  EXPECT_EQ(dialog.proposed, QFileInfo(kPiano).absolutePath() + QStringLiteral("/piano"));
}

// More than 64 pages ask; OK shows the dialog again, with the Smooth Voices chosen before.
TEST_F(ProgramMidiConversion, TooManyPagesShowTheDialogAgain) {
  ASSERT_NE(app_->OpenDocumentFile(kLong), nullptr);
  PushModalScript([](QDialog& dialog) {
    auto* options = dynamic_cast<CMidiToEnfDlg*>(&dialog);
    if (!options) return ADD_FAILURE() << "the MIDI To ENF dialog was expected";
    MidiToEnfChoices sparse;
    sparse.measuresPerSystem = 1;
    sparse.systemsPerPage = 1;
    sparse.smooth = 0;
    options->Choose(sparse);
    options->accept();
  });
  QString asked;
  PushModalScript([&asked](QDialog& dialog) {
    for (QLabel* label : dialog.findChildren<QLabel*>())
      if (label->text().size() > asked.size()) asked = label->text();
    dialog.done(IDOK);
  });
  bool smoothKept = true;
  PushModalScript([&smoothKept](QDialog& dialog) {
    auto* options = dynamic_cast<CMidiToEnfDlg*>(&dialog);
    if (!options) return ADD_FAILURE() << "the MIDI To ENF dialog was expected again";
    smoothKept = options->Control<QCheckBox>(CMidiToEnfDlg::kSmoothVoicesId)->isChecked();
    options->accept();
  });
  app_->OnConvertMidiToEnf();
  EXPECT_TRUE(asked.contains("This layout forces more than 64 pages.")) << asked.toStdString();
  EXPECT_FALSE(smoothKept) << "the second showing keeps Smooth Voices as chosen";
  ASSERT_NE(Score(), nullptr);
  EXPECT_EQ(CountScoreNotes(StoreGetCurrentHeader(Score()->GetStore())), 70);
}

TEST_F(ProgramMidiConversion, TheConsolesConvertCommandOpensTheRoad) {
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  app_->SetMainFrame(&frame);
  ASSERT_NO_FATAL_FAILURE(OpenPiano());
  AnswerOptions();
  ConvertMidiToEnfCommand()();
  EXPECT_TRUE(modeInside & app_mode::kMidiConversion);
  EXPECT_EQ(Open(doc_kind::kScore), 1);
  app_->Docs().CloseAllDocuments();
  app_->SetMainFrame(nullptr);
}

TEST_F(ProgramMidiConversion, RefusalsMakeNoScore) {
  const size_t before = MemLiveBlocks();
  // Cancel.
  ASSERT_NO_FATAL_FAILURE(OpenPiano());
  PushModalScript([](QDialog& dialog) { dialog.reject(); });
  app_->OnConvertMidiToEnf();
  EXPECT_EQ(Open(doc_kind::kScore), 0);
  EXPECT_FALSE(TheMidiDocumentFactory().ConversionRunning());
  app_->Docs().CloseAllDocuments();
  // Nothing to convert: the error, no dialog.
  ASSERT_NE(app_->OpenDocumentFile(kEmpty), nullptr);
  ClearModalLog();
  app_->OnConvertMidiToEnf();
  EXPECT_EQ(Open(doc_kind::kScore), 0);
  EXPECT_TRUE(ModalLog().join('\n').contains("Nothing to convert. MIDI file is empty.")) << ModalLog().join('\n').toStdString();
  app_->Docs().CloseAllDocuments();
  // Drums only: the drum pattern question; Yes opens the automatic drum track dialog.
  ASSERT_NE(app_->OpenDocumentFile(kDrums), nullptr);
  QString asked, second;
  PushModalScript([&asked](QDialog& dialog) {
    for (QLabel* label : dialog.findChildren<QLabel*>())
      if (label->text().size() > asked.size()) asked = label->text();
    dialog.done(IDYES);
  });
  PushModalScript([&second](QDialog& dialog) {
    second = QString::fromLatin1(typeid(dialog).name());
    dialog.reject();
  });
  app_->OnConvertMidiToEnf();
  EXPECT_TRUE(asked.contains("This appears to be a drum pattern.")) << asked.toStdString();
  EXPECT_TRUE(second.contains("DrumStyleDefinition")) << second.toStdString();
  EXPECT_EQ(Open(doc_kind::kScore), 0);
  app_->Docs().CloseAllDocuments();
  // A cancelled progress ends the conversion: no score, rendering back on.
  ASSERT_NO_FATAL_FAILURE(OpenPiano());
  AnswerOptions();
  QTimer cancel;
  bool cancelled = false;
  QObject::connect(&cancel, &QTimer::timeout, [&cancelled] {
    if (theProgressDlg && !cancelled) cancelled = true, theProgressDlg->reject();
  });
  cancel.start(0);
  app_->OnConvertMidiToEnf();
  cancel.stop();
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(Open(doc_kind::kScore), 0);
  EXPECT_TRUE(PlaybackRenderingEnabled());
  app_->Docs().CloseAllDocuments();
  EXPECT_LE(MemLiveBlocks(), before) << "the refused conversions left blocks behind";
}


// The records of one staff of the first system: (kind, page x): a chord column's anchor, the
// right edge of a barline, clef or signature.
struct Placed {
  int kind;
  int x;
};
std::vector<Placed> StaffRecords(ScoreHeader* h, int staff) {
  std::vector<Placed> out;
  CursorReset(h, 0);
  if (!CursorSeekStaff(h, 0, 0, 0, 0, staff, 0, false)) return out;
  const int left = CursorGetStaffRect(h, 0)->left;
  ForEachRecord(CursorStream(h, 0), 0, [&](int, uint8_t* rec) {
    const int kind = RecordGetKind(rec);
    if (kind == kKindVrte) out.push_back({kind, RecordGetX(rec) + left});
    if (kind == kKindBarl || kind == kKindClef || kind == kKindKysg || kind == kKindTmsg)
      out.push_back({kind, record::Extent(rec)->right + left});
    return true;
  });
  CursorReset(h, 0);
  return out;
}

// Every system opens with a barline and each staff's clef, and the first chord follows the
// signatures in the staff. The header's conversion marks are set while the staves are written and
// cleared at the end; the song's solo channel and a channel's transposition reach the score's
// voices, and the voices of a channel without one play their keys as they are.
TEST_F(ProgramMidiConversion, FirstChordsTheMarksAndTheChannelSettings) {
  ASSERT_NO_FATAL_FAILURE(OpenPiano());
  MidiDocBase* song = CurrentMidiDocBase();
  const int soloKey = song->sequence.GetTrack(1)->channel_map(0) & 511;
  song->soloChannel = static_cast<uint16_t>(soloKey);
  song->channels[static_cast<size_t>(soloKey)].transposition = -12;
  AnswerOptions();
  QTimer watch;
  int marksInside = -1;
  QObject::connect(&watch, &QTimer::timeout, [&marksInside] {
    if (marksInside < 0 && theProgressDlg && CurrentConversion())
      marksInside = ConversionMarks(CurrentConversion()->header);
  });
  watch.start(0);
  app_->OnConvertMidiToEnf();
  watch.stop();
  EXPECT_EQ(marksInside, kHeaderBeingConverted | kHeaderConversionBuild);
  ASSERT_NE(Score(), nullptr);
  ScoreHeader* h = StoreGetCurrentHeader(Score()->GetStore());
  EXPECT_EQ(ConversionMarks(h), 0);

  EXPECT_EQ(h->soloChannel, soloKey & 15) << "the solo channel is the score's solo pair";
  EXPECT_EQ(h->soloOutput, soloKey >> 4);
  CursorReset(h, 0);
  ASSERT_TRUE(CursorEnterPart(h, 0, 0));
  const uint8_t* voice = PartVoiceRecord(h->rows[0].partBlock, 0, 0);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice[voice_record::kTransposeUnset], 0);
  EXPECT_EQ(static_cast<int8_t>(voice[voice_record::kTranspose]), -12);
  // A channel without a transposition plays its keys as they are, whatever the staff's
  // instrument transposes by: the voices keep neither the instrument's program nor its
  // transposition.
  for (int i = 0; i < instrument_table::Count(h->instruments); ++i)
    PutLE16(instrument_table::Entry(h->instruments, i), instrument_table::kTranspose, static_cast<uint16_t>(-2));
  const uint8_t* other = PartVoiceRecord(h->rows[0].partBlock, 1, 0);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other[voice_record::kProgramUnset], 0);
  VoicePlaybackSettings settings{};
  ASSERT_EQ(VoiceGetPlaybackSettings(h, 0, 1, 0, &settings), 1);
  EXPECT_EQ(settings.transposition, 0);
  CursorReset(h, 0);

  for (int staff = 0; staff < 2; ++staff) {
    SCOPED_TRACE(staff);
    const std::vector<Placed> records = StaffRecords(h, staff);
    ASSERT_GE(records.size(), 3u);
    // The system's opening barline runs through every staff, the staff's clef follows it.
    EXPECT_EQ(records[0].kind, kKindBarl) << "the system opens with a barline";
    EXPECT_EQ(records[1].kind, kKindClef);
    // The first chord follows the time signature in the staff, so that it plays in that meter.
    size_t signature = records.size(), chord = records.size();
    for (size_t k = records.size(); k-- > 0;) {
      if (records[k].kind == kKindTmsg) signature = k;
      if (records[k].kind == kKindVrte) chord = k;
    }
    EXPECT_LT(signature, chord) << "the first chord stands after the signatures";
  }
}

}  // namespace
