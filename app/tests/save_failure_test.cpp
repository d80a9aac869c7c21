// Every writer of the program with a save file that fails on write, on flush and on commit: the
// failure is reported and the previous file stays whole.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <functional>
#include <string>

#include "image/bmp_file.h"
#include "image/image_list.h"
#include "image/library_report.h"
#include "image/tiff_file.h"
#include "midi/model/midi_document_core.h"
#include "platform/profile.h"
#include "platform/testing/save_file_doubles.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/modal.h"
#include "score/document/emf_score.h"
#include "score/engine/page_image.h"
#include "score/model/score_snapshot_file.h"
#include "score/model/score_store.h"

namespace {

// A file that cannot be opened gives a marker text and not empty bytes, so a missing file and an
// empty one compare differently.
QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// What every writer writes: a score read from its fixture, a MIDI song, a page image.
class SaveFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = ScoreStoreCreate();
    score_ = std::make_unique<CEMFScore>(store_);
    ASSERT_EQ(score_->ReadEnf(ORVANTA_SOURCE_DIR "/score/document/tests/data/fixture_score.enf"), 1);
    // The current MIDI document is shared by the whole process, so the earlier one is remembered
    // and put back in TearDown.
    previousDoc_ = CurrentMidDoc();
    SetCurrentMidDoc(&song_);
    ASSERT_EQ(song_.sequence.LoadFile(ORVANTA_SOURCE_DIR "/midi/model/tests/data/format1_meta.mid"), 1);
    ASSERT_EQ(CreateImage(&page_, 40, 64, IMAGE_BILEVEL), IMG_OK);
    pages_ = NewImageList();
    // The list gets a copy of the page because TearDown frees the list and page_ separately.
    ImageRecord copy{};
    ASSERT_EQ(CopyImage(&copy, &page_), IMG_OK);
    ASSERT_EQ(PutInShell(pages_, &copy), IMG_OK);
    // Puts an entry in the profile, so that its backup has something to write.
    ASSERT_TRUE(ProfileWriteString("Saving", "Test", "a value"));
  }
  void TearDown() override {
    FreeImageList(pages_);
    FreeImageData(&page_);
    SetCurrentMidDoc(previousDoc_);
    // The score works on store_, so it is destroyed before the store.
    score_.reset();
    ScoreStoreDestroy(store_);
  }

  // One way of writing a file. save turns the writer's own result code into true for success,
  // whether that code is 1, 0, IMG_OK or SaveStep::kNone.
  struct Writer {
    const char* name;
    std::function<bool(const QString& path)> save;
    const char* message;  // what the message the user sees says, or nullptr
  };
  // The functions capture the fixture and use its score, song and pages, so the list must not
  // outlive the test.
  std::vector<Writer> Writers() {
    // Makes one saver per file type. SaveFile puts its error text into midiMessage_, where the
    // test looks before it turns to the modal log.
    const auto midi = [this](int type) {
      return [this, type](const QString& path) {
        return song_.sequence.SaveFile(path.toStdString(), type, &midiMessage_) == 1;
      };
    };
    // For writers that take a char path. The string made here lives until the end of the call it
    // is passed to, so its c_str() stays valid for the whole write.
    const auto local = [](const QString& path) { return path.toLocal8Bit().toStdString(); };
    return {
        {"ENF score", [this](const QString& path) { return score_->WriteEnf(path) == 1; },
         "An unexpected error occurred while writing"},
        {"undo snapshot", [this](const QString& path) { return WriteScoreSnapshot(score_->GetHeader(), path); },
         nullptr},
        {"MIDI file", midi(kSaveFormat1), "Unable to write file"},
        {"RIFF MIDI file", midi(kSaveRiffFormat0), "Unable to write file"},
        {"PNG page", [this](const QString& path) { return SavePageImage(QImage(64, 40, QImage::Format_RGB32), path); },
         nullptr},
        {"BMP page", [this, local](const QString& path) { return SaveBmpFile(local(path).c_str(), pages_); }, nullptr},
        {"TIFF page", [this, local](const QString& path) { return SaveTiffG4(local(path).c_str(), &page_) == IMG_OK; },
         nullptr},
        {"TIFF pages", [this, local](const QString& path) { return WriteTiffListRaw(local(path).c_str(), pages_) == 0; },
         nullptr},
        {"profile backup", [](const QString& path) { return ProfileBackup(path); }, nullptr},
        {"dictionary", [](const QString& path) { return SaveBytes(path, QByteArray(500, 'w')) == SaveStep::kNone; },
         nullptr},
    };
  }

  std::string midiMessage_;

 private:
  ScoreStore* store_ = nullptr;
  std::unique_ptr<CEMFScore> score_;
  MidiDocumentCore song_;
  MidiDocumentCore* previousDoc_ = nullptr;
  ImageRecord page_{};
  ItemList* pages_ = nullptr;
};

TEST_F(SaveFailures, EveryWriterReportsTheFailureAndKeepsTheOldFile) {
  const struct {
    SaveStep step;
    qint64 writeLimit;
  } failures[] = {{SaveStep::kWrite, 0}, {SaveStep::kWrite, 20}, {SaveStep::kFlush, 0}, {SaveStep::kCommit, 0}};
  // Differs from what the writers produce, so a partly or wholly replaced file shows up in the
  // comparison.
  const QByteArray old("the previous file");
  for (const Writer& w : Writers()) {
    ScratchDir dir;
    const QString path = dir.file("kept");
    // A save that works comes first, so a later false result is due to the forced failure and not
    // to unusable input.
    ASSERT_TRUE(w.save(path)) << w.name << ": a save that works";
    ASSERT_NE(FileBytes(path), "<missing>") << w.name;
    for (const auto& f : failures) {
      const std::string what = std::string(w.name) + " failing at step " + std::to_string(static_cast<int>(f.step)) +
                               " after " + std::to_string(f.writeLimit) + " bytes";
      // The old contents are written again for each kind of failure, before FailingSaves exists,
      // because SaveBytes is itself one of the writers it would make fail.
      ASSERT_EQ(SaveBytes(path, old), SaveStep::kNone);
      ClearModalLog();
      midiMessage_.clear();
      {
        // The failure is limited to this block. A count of one also shows that the writer went
        // through the common save file: one that opened the target by itself would leave the count
        // at 0.
        FailingSaves fail(f.step, f.writeLimit);
        EXPECT_FALSE(w.save(path)) << what;
        EXPECT_EQ(fail.made(), 1) << what << ": written through one save file";
      }
      EXPECT_EQ(FileBytes(path), old) << what;
      // Hidden files are listed too, so a temporary file left beside the target is noticed.
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept"}) << what;
      if (w.message == nullptr) continue;
      // The MIDI text is preferred, then the latest modal message. If there is neither, the string
      // is empty and the check below fails.
      const QString shown = !midiMessage_.empty()    ? QString::fromStdString(midiMessage_)
                            : ModalLog().isEmpty() ? QString()
                                                   : ModalLog().back();
      EXPECT_TRUE(shown.contains(QLatin1String(w.message))) << what << ": " << shown.toStdString();
    }
  }
}

}  // namespace
