/*
 * Saves MIDI documents to real files in a scratch directory and judges the result by the bytes on
 * disk, by mido where it is installed, and by loading the file again. The fixture installs one
 * document template as a global hook, builds a three-note song through it, and takes hook, scripts
 * and documents down in a fixed order. Dialogs are answered by scripts queued before the command
 * that opens them, so the order is script first, command second. Failures are injected at single
 * save steps or made by truncating a good file.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <memory>

#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "midi_views/mid_doc.h"
#include "midi_views/midi_frames.h"
#include "midi_views/midi_view_services.h"
#include "platform/bytes.h"
#include "platform/docview/doc_template.h"
#include "platform/docview/framework_messages.h"
#include "platform/testing/save_file_doubles.h"
#include "platform/testing/scoped_service.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/modal.h"

namespace {

// The comma expression counts the message and then returns 1, so a message is answered at once
// instead of waiting for a user.
struct QuietMessages : FrameworkMessageService {
  int shown = 0;
  int ShowMessage(const QString&, unsigned) override { return ++shown, 1; }
};

// A file that cannot be opened gives an empty array, which Kind then reports as "bad", so a
// missing file fails a comparison instead of stopping the run.
QByteArray Bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "riff" or "plain", then the header's format: what a file holds, its RIFF wrapper checked by
// offsets ("RIFF" size "RMID" "data" size, then "MThd").
std::string Kind(const QByteArray& b) {
  // The 14 bytes are the whole header chunk: tag, four-byte length and three big-endian words. The
  // format word sits at bytes 8 and 9, so its low byte is b[9]. The cast to uint8_t keeps the byte
  // from being read as a signed char.
  if (b.startsWith("MThd") && b.size() >= 14) return "plain " + std::to_string(uint8_t(b[9]));
  // The minimum of 34 is the 20-byte wrapper plus the 14-byte MIDI header, so the offsets read
  // below lie inside the array.
  if (!b.startsWith("RIFF") || b.size() < 34 || b.mid(8, 4) != "RMID" || b.mid(12, 4) != "data" ||
      b.mid(20, 4) != "MThd")
    return "bad";
  // Both sizes are little-endian and count what follows them: a file of 120 bytes must say 112 in
  // the outer size and 100 in the data size. Any extra byte at the end would make them disagree.
  if (GetLE32(b.constData(), 4) != uint32_t(b.size() - 8) || GetLE32(b.constData(), 16) != uint32_t(b.size() - 20))
    return "bad sizes";
  // The same format byte as in a plain file, moved by the 20-byte wrapper: 20 + 9 = 29.
  return "riff " + std::to_string(uint8_t(b[29]));
}

// The note count mido reads, or -1 when mido is missing.
int MidoNotes(const QString& path) {
  // A result of -2 stands for a failure other than the missing module, such as a timeout or a file
  // mido rejects, so it cannot be mistaken for a skipped check.
  QProcess p;
  // The script strips the RIFF wrapper itself, taking the data length from bytes 16 to 19, and
  // hands mido the plain MIDI bytes. A note-on with velocity 0 means note off, so only those with
  // a velocity are counted.
  p.start("/usr/bin/python3", {"-c",
                               "import io, sys, mido\n"
                               "data = open(sys.argv[1], 'rb').read()\n"
                               "if data[:4] == b'RIFF': data = data[20:20 + int.from_bytes(data[16:20], 'little')]\n"
                               "f = mido.MidiFile(file=io.BytesIO(data))\n"
                               "print(sum(1 for t in f.tracks for m in t if m.type == 'note_on' and m.velocity))",
                               path});
  if (!p.waitForFinished(20000) || p.exitCode() != 0) return p.exitCode() == 1 && p.readAllStandardError().contains("No module named") ? -1 : -2;
  return p.readAllStandardOutput().trimmed().toInt();
}

// Picks a filter and types a name into the save dialog.
void AnswerSaveDialog(const QString& filter, const QString& name, QStringList* shownFilters = nullptr,
                      QString* title = nullptr) {
  // The script runs later, when the save opens its dialog. Filter and name are therefore captured
  // by value, while the two out pointers must still point to living objects at that moment.
  PushModalScript([=](QDialog& d) {
    auto& dialog = static_cast<QFileDialog&>(d);
    if (shownFilters) *shownFilters = dialog.nameFilters();
    if (title) *title = dialog.windowTitle();
    dialog.selectNameFilter(filter);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);  // the overwrite question is the dialog's own
    // The name is split at its last slash: "/tmp/x/tune" gives the folder "/tmp/x" here and "tune"
    // for the edit field.
    dialog.setDirectory(name.section('/', 0, -2));
    // The text goes into the line edit of Qt's own file dialog, as if typed, so the name reaches
    // the dialog without an extension when none was given.
    if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(name.section('/', -1));
    // QFileDialog declares accept as protected, so it is called through the base class. It is
    // virtual, and the file dialog's own version still runs.
    static_cast<QDialog&>(dialog).accept();
  });
}

class MidDocSaveTest : public ::testing::Test {
 protected:
  // Only bit 2 is answered with a template, the others give null. The remembered folder is static
  // and would otherwise carry over from one test to the next.
  MidDocSaveTest() {
    overview_ = std::make_unique<DocTemplate>(20753, [] { return new CMidDoc; }, [] { return new CMidiChildWnd; },
                                              [] { return NewMidiView(MidiDocView::kOverview); });
    CMidDoc::TemplateOf() = [this](unsigned bit) -> DocTemplate* { return bit == 2 ? overview_.get() : nullptr; };
    CMidDoc::LastMidiFolder().clear();
  }
  // Scripts a test left unused are dropped before the documents close. Deferred deletions are run
  // by hand, as no event loop does it here, while the template still exists. The hook captured
  // this object and has to be emptied before it goes.
  ~MidDocSaveTest() override {
    ClearModalScripts();
    overview_->CloseAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CMidDoc::TemplateOf() = nullptr;
    SetCurrentMidDoc(nullptr);
  }
  // Notes start at ticks 0, 96 and 192 with pitches 60, 62 and 64 and last 48 ticks. Track 1 is
  // looked up rather than created, so the new document must already have it.
  CMidDoc* NewSong() {
    auto* doc = dynamic_cast<CMidDoc*>(overview_->OpenDocumentFile(QString(), false));
    if (!doc) return nullptr;
    SetCurrentMidDoc(doc);
    for (const int at : {0, 96, 192}) {
      CNoteEvent n(true, 255);
      n.SetPitch(60 + at / 48);
      n.SetVelocity(100);
      n.set_delta(at);
      MidiMergeRecord m;
      m.track = doc->sequence.GetTrack(1);
      m.duration = 48;
      n.MergeIntoTrack(m);
    }
    return doc;
  }
  CMidDoc* Open(const QString& path) { return dynamic_cast<CMidDoc*>(overview_->OpenDocumentFile(path, false)); }

  std::unique_ptr<DocTemplate> overview_;
  ScratchDir dir_;
  QuietMessages messages_;
  // Declared after messages_, so it is destroyed first and the service is taken out while the
  // object it points to still exists.
  ScopedService<FrameworkMessageService> installed_{SetFrameworkMessageService, &messages_};
};

TEST_F(MidDocSaveTest, EachFormatIsWrittenAsItsFilterSaysAndReadBack) {
  // The format number is 1, plus 1 for MIDI format 1, plus 2 for the RIFF wrapper: RIFF with MIDI
  // format 0 is 1 + 0 + 2 = 3.
  const struct {
    int format;
    const char* kind;
  } cases[] = {{1, "plain 0"}, {2, "plain 1"}, {3, "riff 0"}, {4, "riff 1"}};
  // The script imports mido before it opens the path, so an empty path yields -1 only when the
  // module is missing; with mido present the open fails and gives -2.
  const bool mido = MidoNotes(QString()) != -1;
  for (const auto& c : cases) {
    CMidDoc* doc = NewSong();
    ASSERT_NE(doc, nullptr);
    const QString path = dir_.file(QString("f%1.mid").arg(c.format));
    // Set by hand so that the unmodified state checked after the save can only come from the save
    // itself.
    doc->SetModifiedFlag(true);
    EXPECT_EQ(doc->SaveMidiFile(path, c.format), 1);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(Kind(Bytes(path)), c.kind);
    if (mido) {
      EXPECT_EQ(MidoNotes(path), 3) << c.kind;
    }
    CMidDoc* back = Open(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->LoadedFileFormat(), c.format);
    overview_->CloseAllDocuments();
  }
}

TEST_F(MidDocSaveTest, CtrlSKeepsTheFormatOfTheLoadedFile) {
  CMidDoc* doc = NewSong();
  const QString path = dir_.file("song.rmi");
  ASSERT_EQ(doc->SaveMidiFile(path, 3), 1);
  // The first document is closed and the file loaded anew, so the format used by the second save
  // has to come from the file and not from the earlier call.
  overview_->CloseAllDocuments();
  CMidDoc* loaded = Open(path);
  ASSERT_NE(loaded, nullptr);
  loaded->SetModifiedFlag(true);
  CmdUI save(57603);
  // The command is sent twice, as a menu would: the Update pass asks whether it is enabled, the
  // Execute pass carries it out.
  loaded->OnCmdMsg(57603, CommandTarget::Pass::Update, &save);
  EXPECT_TRUE(save.Enabled());
  loaded->OnCmdMsg(57603, CommandTarget::Pass::Execute, nullptr);
  EXPECT_EQ(PendingModalScripts(), 0);
  EXPECT_EQ(Kind(Bytes(path)), "riff 0");
  EXPECT_FALSE(loaded->IsModified());
}

TEST_F(MidDocSaveTest, SaveAsAppendsTheFilterExtensionAndWritesItsFormat) {
  CMidDoc* doc = NewSong();
  QStringList filters;
  QString title;
  AnswerSaveDialog("RIFF MIDI Format 1 (*.rmi)", dir_.file("tune"), &filters, &title);
  doc->OnCmdMsg(57604, CommandTarget::Pass::Execute, nullptr);
  // The filters stand in the order of the format numbers 1 to 4, so the fourth one chosen above
  // has to produce "riff 1".
  EXPECT_EQ(filters, (QStringList{"MIDI Format 0 (*.mid)", "MIDI Format 1 (*.mid)", "RIFF MIDI Format 0 (*.rmi)",
                                  "RIFF MIDI Format 1 (*.rmi)"}));
  EXPECT_EQ(title, "Save As");
  EXPECT_EQ(Kind(Bytes(dir_.file("tune.rmi"))), "riff 1");
  EXPECT_EQ(doc->GetPathName().toStdString(), dir_.file("tune.rmi").toStdString());
  EXPECT_EQ(CMidDoc::LastMidiFolder(), dir_.path());
  // Saved again under its new name, it stays RIFF format 1.
  doc->SetModifiedFlag(true);
  doc->OnFileSave();
  EXPECT_EQ(Kind(Bytes(dir_.file("tune.rmi"))), "riff 1");
  // Cancel saves nothing.
  PushModalScript([](QDialog& d) { d.reject(); });
  // The empty path makes DoSave ask for a name; the rejected dialog turns into a false result.
  EXPECT_FALSE(doc->DoSave(QString(), true));
}

TEST_F(MidDocSaveTest, AFailedSaveAsOverAnExistingFileLeavesItWholeAndTheDocumentModified) {
  const QString path = dir_.file("old.mid");
  // The content only has to be recognisable byte for byte; it is compared and not loaded.
  const QByteArray old("MThd-the user's old file");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(old);
  f.close();
  for (const SaveStep step : {SaveStep::kWrite, SaveStep::kFlush, SaveStep::kCommit}) {
    CMidDoc* doc = NewSong();
    doc->SetModifiedFlag(true);
    // Lives for one round of the loop, so each step fails on its own and the next round starts
    // with its own object.
    FailingSaves failing(step);
    AnswerSaveDialog("MIDI Format 1 (*.mid)", path);
    EXPECT_FALSE(doc->DoSave(QString(), true));
    // Exactly one save was attempted, which shows that the failure came from the save and that the
    // dialog was not simply left without one.
    EXPECT_EQ(failing.made(), 1);
    EXPECT_EQ(Bytes(path), old) << int(step);
    EXPECT_TRUE(doc->IsModified());
    // The song had no path before, and a failed Save As must not give it the name of the file it
    // did not write.
    EXPECT_TRUE(doc->GetPathName().isEmpty());
    overview_->CloseAllDocuments();
  }
}

TEST_F(MidDocSaveTest, NamesComeFromTheTitleAndTheScore) {
  CMidDoc* doc = NewSong();
  doc->SetTitle("My song#2");
  QString proposed;
  PushModalScript([&](QDialog& d) {
    auto& dialog = static_cast<QFileDialog&>(d);
    // value(0) gives an empty string for an empty list, so a dialog without a proposal fails the
    // comparison below instead of crashing.
    proposed = dialog.selectedFiles().value(0).section('/', -1);
    dialog.reject();
  });
  doc->OnFileSaveAs();
  // The template of the test has no filter: the proposal is the cut title without an extension.
  EXPECT_EQ(proposed, "My");
  // Only an extension in the last path component is replaced. The dot of "My.Docs" is left alone,
  // a score without an extension keeps its path, and "Op.27.enf" loses just ".enf".
  const struct {
    const char* scorePath;
    const char* path;
  } scores[] = {{"/home/u/My.Docs/Waltz.enf", "/home/u/My.Docs/Waltz.mid"},
                {"/home/u/My.Docs/Waltz", "/home/u/My.Docs/Waltz"},
                {"/home/u/Op.27.enf", "/home/u/Op.27.mid"}};
  for (const auto& s : scores) {
    doc->TakeNameFromScore(QString::fromLatin1(s.scorePath), QStringLiteral("Waltz.enf"));
    EXPECT_EQ(doc->GetPathName(), QString::fromLatin1(s.path));
    // The title comes from the second argument alone, so it is the same in each row although the
    // paths differ.
    EXPECT_EQ(doc->GetTitle(), "Waltz.mid");
  }
  doc->SetTitle("Waltz.op.mid");
  EXPECT_EQ(doc->GetBaseTitle(false), "Waltz.op");
  EXPECT_EQ(doc->GetBaseTitle(true), "Waltz.op.mid");
}

}  // namespace

// A file cut short opens with what was read before the damage, says which track was damaged and
// asks to be saved; a file that is no MIDI file is refused with its message.
TEST_F(MidDocSaveTest, ADamagedFileSaysWhatWasKeptAndIsModified) {
  CMidDoc* doc = NewSong();
  ASSERT_NE(doc, nullptr);
  const QString whole = dir_.file("whole.mid"), cut = dir_.file("cut.mid"), text = dir_.file("text.mid");
  ASSERT_EQ(doc->SaveMidiFile(whole, 2), 1);
  overview_->CloseAllDocuments();
  const QByteArray bytes = Bytes(whole);
  // Six bytes are more than the usual four of an end-of-track event with its delta time, so the
  // cut also reaches into the event before it. Each QFile closes at the end of its round, which
  // puts the content on disk before it is opened below.
  for (const auto& [path, content] : {std::pair{cut, bytes.left(bytes.size() - 6)}, std::pair{text, QByteArray("MThd, or so it says")}}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
  }

  ClearModalLog();
  // The uncut file is the control: it must open silently and unmodified, so that the message and
  // the modified flag seen next are due to the cut.
  CMidDoc* intact = Open(whole);
  ASSERT_NE(intact, nullptr);
  EXPECT_FALSE(intact->IsModified());
  EXPECT_TRUE(ModalLog().isEmpty()) << ModalLog().join('|').toStdString();
  overview_->CloseAllDocuments();

  CMidDoc* salvaged = Open(cut);
  ASSERT_NE(salvaged, nullptr);
  ASSERT_EQ(ModalLog().size(), 1);
  EXPECT_TRUE(ModalLog()[0].contains(QRegularExpression("Track \\d+ is damaged at byte \\d+: the events before the damage were kept")))
      << ModalLog()[0].toStdString();
  EXPECT_TRUE(salvaged->IsModified());
  int notes = 0;
  const CMidiTrack* track = salvaged->sequence.GetTrack(1);
  ASSERT_NE(track, nullptr);
  for (ListPos p = track->events().GetHeadPosition(); p; p = track->events().NextIndex(p))
    notes += track->GetEventAt(p)->IsNoteOn();
  // The song has three notes and the damage is at the end, so at least the first two must survive.
  EXPECT_GE(notes, 2) << "the notes before the damage";
  overview_->CloseAllDocuments();

  ClearModalLog();
  // The bytes ", or" after the tag stand where a header keeps its length, and as a number they go
  // far beyond the 19 bytes of this text. Reading thus ends at byte 19, the position the message
  // names.
  EXPECT_EQ(Open(text), nullptr);
  ASSERT_GE(ModalLog().size(), 1);
  // Its header claims more than the file holds: the first track is missing where the file ends.
  EXPECT_TRUE(ModalLog()[0].contains("Track 1 is damaged at byte 19")) << ModalLog().join('|').toStdString();
}
