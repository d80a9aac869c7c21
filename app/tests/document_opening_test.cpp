/*
 * Opens scratch files through an application whose documents count their reads instead of parsing,
 * then checks which template took each file, what was asked and which documents stayed open. Each
 * expected message box needs an answer queued before the call that shows it; the answer also
 * records the text it saw, so the number and order of questions can be checked. The read counter,
 * the settings flags and the script queue are shared state, which the fixture sets up and puts
 * back around its tests.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>

#include "app/document_kinds.h"
#include "app/notation_app.h"
#include "settings/settings_records.h"
#include "app/shell_windows.h"
#include "platform/docview/document.h"
#include "platform/docview/view.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/modal.h"
#include "shell/message_box.h"
#include "platform/win_types.h"

namespace {

// Global because the templates create the documents themselves, so a test has no object to ask
// before the read has happened.
int g_reads = 0;

// Accepts whatever file exists, without looking at its bytes. A refusal because of the contents
// must therefore come from the application before the document is asked to read.
class ReadCountingDoc : public Document {
 public:
  bool OnOpenDocument(const QString& path) override {
    ++g_reads;
    return QFile::exists(path);
  }
};

// The six templates with documents that count their reads.
class OpeningApp : public CNotationApp {
 public:
  OpeningApp() {
    // The kind is a single bit, 1u << i: i = 0 gives 1 for scores, i = 1 gives 2 for MIDI files
    // and i = 5 gives 32, which takes images and whatever has no kind of its own.
    for (int i = 0; i < 6; ++i)
      AddDocTemplate(std::make_unique<KindTemplate>(kTemplateIds[i], 1u << i, [] { return new ReadCountingDoc; },
                                                    nullptr, [] { return new View; }));
  }
};

// The texts of the message boxes shown, each answered with `answer`.
struct Answers {
  QStringList texts;
  // The queued scripts keep a pointer to this object, so it must outlive each dialog they answer.
  // Scripts run in the order they were pushed.
  void Push(int answer, int count = 1) {
    for (int i = 0; i < count; ++i)
      PushModalScript([this, answer](QDialog& d) {
        // A dialog may hold several labels, such as one for an icon, so the longest text is taken
        // as the message.
        QString text;
        for (QLabel* label : d.findChildren<QLabel*>())
          if (label->text().size() > text.size()) text = label->text();
        texts << text;
        d.done(answer);
      });
  }
};

class DocumentOpening : public ::testing::Test {
 protected:
  void SetUp() override {
    g_reads = 0;
    flags_ = theApplicationSettings.flags;
    // The questions depend on this flag; with it off, a MIDI file closes unmodified scores unasked
    // and the queued answers would stay unused.
    theApplicationSettings.flags |= kAppShowConfirmations;
  }
  void TearDown() override {
    // A script left over from a failed test would otherwise answer the first dialog of the next
    // one.
    ClearModalScripts();
    theApplicationSettings.flags = flags_;
  }
  // A file that starts as a file of its kind does.
  QString Touch(const QString& name) {
    // The extension is compared in lower case so that SONG.MID and page.TIF get the bytes of their
    // kind too.
    const QString lower = name.toLower();
    // The length 4 is given because the TIFF mark ends in a zero byte, which QByteArray would drop
    // if it measured the string itself. Names such as notes.txt also get this mark, as they open
    // with the image kind.
    return Write(name, lower.endsWith(".enf")   ? QByteArray("ENF ")
                       : lower.endsWith(".mid") || lower.endsWith(".midi") ? QByteArray("MThd")
                       : lower.endsWith(".pdf") ? QByteArray("%PDF-1.4\n")
                                                : QByteArray("II*\0", 4));
  }
  // The file is closed when f goes out of scope, so the bytes are on disk before the caller opens
  // the path. An existing file of that name is overwritten.
  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.file(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  ScratchDir dir_;
  OpeningApp app_;
  uint32_t flags_ = 0;
};

// Case does not matter, and a dot counts only inside the file name: /a/scans.v2/file has no
// extension. A bare .enf is a name without one, so it gives 32 and not 1.
TEST(DocumentKinds, TheExtensionOfTheFileNameChoosesTheTemplate) {
  const struct {
    const char* path;
    unsigned kind;
  } cases[] = {{"/m/SONG.MID", 2}, {"x.rmi", 2},      {"/m/song.midi", 2},      {"B.MIDI", 2},      {"/s/page.TIF", 32},      {"scan.pdf", 32},
               {"notes.txt", 32},  {"/s/noextension", 32}, {"/a/scans.v2/file", 32}, {".enf", 32},
               {"a.enf", 1},       {"/x/B.Enf", 1}};
  for (const auto& c : cases) EXPECT_EQ(DocumentKindOfPath(c.path), c.kind) << c.path;
}

// Without bit 0x4 the view's kind picks the filter and overwrites the stored index: kind 4 with 1
// stored gives 2 for both, and folder 108. With the bit set the stored 3 wins over score view's 1,
// while the folder is still 93. No view keeps the stored index and gives folder 0.
TEST(DocumentKinds, FileOpenStartsWithTheFilterAndFolderOfTheActiveView) {
  const struct {
    const char* name;
    uint32_t mode;
    unsigned viewKind;
    uint8_t stored;
    int index;
    uint8_t storedAfter;
    SettingId folder;
  } cases[] = {
      {"preset by Open image", 0x4, 1, 3, 3, 3, 93},
      {"score view", 0, 1, 3, 1, 1, 93},
      {"image view", 0, 32, 1, 3, 3, 109},
      {"piano roll", 0, 4, 1, 2, 2, 108},
      {"karaoke", 0, 16, 3, 2, 2, 108},
      {"no view keeps the index", 0, 0, 2, 2, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 0x100 stands in for the other mode bits; the last check shows that 0x4 is cleared after use
    // and the rest survive.
    uint32_t mode = c.mode | 0x100;
    uint8_t stored = c.stored;
    const OpenDialogStart start = ChooseOpenDialogStart(mode, c.viewKind, stored);
    EXPECT_EQ(start.filterIndex, c.index);
    EXPECT_EQ(stored, c.storedAfter);
    EXPECT_EQ(start.folderSetting, c.folder);
    EXPECT_EQ(mode, 0x100u);
  }
}

TEST_F(DocumentOpening, EachFileOpensWithTheTemplateOfItsKind) {
  const struct {
    const char* name;
    unsigned kind;
  } cases[] = {{"a.enf", 1}, {"page.TIF", 32}, {"scan.pdf", 32}, {"notes.txt", 32}, {"noextension", 32}};
  for (const auto& c : cases) {
    Document* doc = app_.OpenDocumentFile(Touch(c.name));
    ASSERT_NE(doc, nullptr) << c.name;
    EXPECT_EQ(doc->GetDocTemplate(), app_.GetDocTemplate(c.kind)) << c.name;
  }
  Answers answers;
  // Five unmodified documents are open by now, so a single confirmation covers closing them all
  // and no save question follows. Only the MIDI document is left in the count.
  answers.Push(IDOK);
  Document* midi = app_.OpenDocumentFile(Touch("SONG.MID"));
  ASSERT_NE(midi, nullptr);
  EXPECT_EQ(midi->GetDocTemplate(), app_.GetDocTemplate(doc_kind::kMidiOverview));
  EXPECT_EQ(app_.CountOpenDocuments(doc_kind::kAll), 1);
}

// Nothing else is open, so no question is expected and no answer is queued.
TEST_F(DocumentOpening, ADotMidiFileOpensAsASong) {
  Document* midi = app_.OpenDocumentFile(Touch("tune.midi"));
  ASSERT_NE(midi, nullptr);
  EXPECT_EQ(midi->GetDocTemplate(), app_.GetDocTemplate(doc_kind::kMidiOverview));
}

TEST_F(DocumentOpening, AnOpenPathIsActivatedOrReloadedWhenModified) {
  const QString path = Touch("score.enf");
  Document* first = app_.OpenDocumentFile(path);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(app_.OpenDocumentFile(path), first);
  EXPECT_EQ(g_reads, 1) << "an unmodified open document is not read again";

  // The flag is what makes a second open of the same path ask. No keeps the document and its
  // changes, with the counter still at 1; Yes reads the file again.
  first->SetModifiedFlag(true);
  Answers answers;
  answers.Push(IDNO);
  EXPECT_EQ(app_.OpenDocumentFile(path), first);
  EXPECT_EQ(g_reads, 1);
  ASSERT_EQ(answers.texts.size(), 1);
  EXPECT_TRUE(answers.texts[0].contains("has been modified since last saving.\nReload ?")) << answers.texts[0].toStdString();

  answers.Push(IDYES);
  Document* reloaded = app_.OpenDocumentFile(path);
  // Only a result is required here, not the same pointer, so the test does not settle whether a
  // reload keeps the document object.
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(g_reads, 2);
  EXPECT_EQ(app_.CountOpenDocuments(doc_kind::kScore), 1);
}

TEST_F(DocumentOpening, MidiFilesAreOpenedAlone) {
  Document* score = app_.OpenDocumentFile(Touch("a.enf"));
  ASSERT_NE(score, nullptr);
  // A modified score brings its own save question after the MIDI question, which is why two
  // answers are queued in that order.
  score->SetModifiedFlag(true);
  // The question 27 once, then the score's save question (answered No: not saved, closed).
  Answers answers;
  answers.Push(IDOK);
  answers.Push(IDNO);
  ASSERT_NE(app_.OpenDocumentFile(Touch("b.mid")), nullptr);
  ASSERT_EQ(answers.texts.size(), 2);
  EXPECT_TRUE(answers.texts[0].startsWith("MIDI document must be the only document open at a time."));
  EXPECT_EQ(app_.CountOpenDocuments(doc_kind::kScore), 0);
  EXPECT_EQ(app_.CountOpenDocuments(doc_kind::kMidi), 1);

  // A score while a MIDI document is open asks 28 and closes the MIDI document.
  answers.Push(IDOK);
  ASSERT_NE(app_.OpenDocumentFile(Touch("c.enf")), nullptr);
  EXPECT_TRUE(answers.texts.last().startsWith("This will close all MIDI document windows."));
  EXPECT_EQ(app_.CountOpenDocuments(doc_kind::kMidi), 0);

  // A second score while only scores are open asks nothing.
  const int asked = static_cast<int>(answers.texts.size());
  ASSERT_NE(app_.OpenDocumentFile(Touch("d.enf")), nullptr);
  EXPECT_EQ(answers.texts.size(), asked);
  EXPECT_EQ(app_.CountOpenDocuments(doc_kind::kScore), 2);

  // Confirmations off: a MIDI file closes the unmodified scores without a question.
  theApplicationSettings.flags &= ~kAppShowConfirmations;
  ASSERT_NE(app_.OpenDocumentFile(Touch("e.mid")), nullptr);
  EXPECT_EQ(answers.texts.size(), asked);
  EXPECT_EQ(app_.CountOpenDocuments(doc_kind::kAll), 1);
}

TEST_F(DocumentOpening, CancellingTheQuestionKeepsEverythingOpen) {
  ASSERT_NE(app_.OpenDocumentFile(Touch("a.enf")), nullptr);
  Answers answers;
  // Cancel must stop the opening as well as the closing: the score stays and no MIDI document
  // appears beside it.
  answers.Push(IDCANCEL);
  app_.OpenDocumentFile(Touch("b.mid"));
  EXPECT_EQ(app_.CountOpenDocuments(doc_kind::kScore), 1);
  EXPECT_EQ(app_.CountOpenDocuments(doc_kind::kMidi), 0);
}

TEST_F(DocumentOpening, AMissingFileFailsWithTheFrameworkMessage) {
  Answers answers;
  answers.Push(IDOK);
  EXPECT_EQ(app_.OpenDocumentFile(dir_.file("missing.enf")), nullptr);
  ASSERT_EQ(answers.texts.size(), 1);
  EXPECT_TRUE(answers.texts[0].contains("missing.enf"));
}

// Opening a MIDI file closes every window: a file that cannot be read fails before anything is
// asked or closed.
TEST_F(DocumentOpening, AnUnreadableFileFailsBeforeAnyWindowIsClosed) {
  Document* score = app_.OpenDocumentFile(Touch("a.enf"));
  ASSERT_NE(score, nullptr);
  // With unsaved changes, closing the score would bring up a save question, so a wrong order of
  // steps shows as an extra box or a lost flag.
  score->SetModifiedFlag(true);
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {{"empty.mid", ""},
               {"text.mid", "Shopping list\n"},
               {"folder.mid", ""},
               {"words.enf", "Dear diary"},
               {"page.tif", "GIF89a"},
               {"scan.pdf", "not a pdf"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder with a MIDI name exists as a path but cannot be read as a file, so it is made with
    // mkpath instead of being written.
    const QString path = QByteArray(c.name) == "folder.mid" ? dir_.file(c.name) : Write(c.name, c.bytes);
    if (QByteArray(c.name) == "folder.mid") {
      ASSERT_TRUE(QDir().mkpath(path));
    }
    const int reads = g_reads;
    Answers answers;
    answers.Push(IDOK);
    EXPECT_EQ(app_.OpenDocumentFile(path), nullptr);
    // Exactly one box, naming the file, means that the failure was reported without any question
    // about closing windows.
    ASSERT_EQ(answers.texts.size(), 1);
    EXPECT_TRUE(answers.texts[0].contains(c.name)) << answers.texts[0].toStdString();
    // An unchanged counter shows that the file was turned down before a document was asked to read
    // it.
    EXPECT_EQ(g_reads, reads);
    EXPECT_EQ(app_.CountOpenDocuments(doc_kind::kScore), 1);
    EXPECT_TRUE(score->IsModified());
  }
  ClearModalScripts();
}

TEST(DocumentOpeningBare, AKindWithoutItsDocumentFailsWithTheFrameworkMessage) {
  ScratchDir dir;
  QFile file(dir.file("x.enf"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  CNotationApp bare;
  bare.AddDocTemplate(std::make_unique<KindTemplate>(129, 1, nullptr, nullptr, nullptr));
  Answers answers;
  answers.Push(IDOK);
  EXPECT_EQ(bare.OpenDocumentFile(dir.file("x.enf")), nullptr);
  ASSERT_EQ(answers.texts.size(), 1);
  EXPECT_TRUE(answers.texts[0].contains("x.enf"));
  // This test runs without the fixture, so it empties the script queue itself.
  ClearModalScripts();
}

}  // namespace
