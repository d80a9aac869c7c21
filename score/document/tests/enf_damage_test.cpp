// Every damage of a small score file: cut at every length and with every byte changed, the file is
// refused with a message or read, without a leaked block; what is read saves to a file that reads
// back.
#include "score/engine/current_store.h"
#include "shell/progress_dialog.h"
#include "enf_fixture.h"
#include "score/document/enf_format.h"
#include "platform/testing/damage_sweep.h"
#include "platform/testing/save_file_doubles.h"

namespace {

class EnfDamage : public EnfFixture {
 protected:
  // Reads the bytes into a store of their own; what is read is written and read again.
  testing::AssertionResult ReadOrRefused(const QByteArray& bytes) {
    const size_t live = MemLiveBlocks();
    ClearModalLog();
    testing::AssertionResult result = testing::AssertionSuccess();
    ScoreStore* s = ScoreStoreCreate();
    SetCurrentScoreStore(s);
    {
      CEMFScore score(s);
      if (score.ReadEnf(Save(bytes)) != 1) {
        if (ModalLog().isEmpty()) result = testing::AssertionFailure() << "refused without a message";
      } else if (MemorySaves memory; score.WriteEnf(dir.file("again.enf")) != 1) {
        result = testing::AssertionFailure() << "what was read does not save: " << LastMessage().toStdString();
      } else {
        const QString saved = Save(memory.saved, "again.enf");
        ScoreStore* again = ScoreStoreCreate();
        SetCurrentScoreStore(again);
        {
          CEMFScore back(again);
          if (back.ReadEnf(saved) != 1)
            result = testing::AssertionFailure() << "a saved file does not read back: " << LastMessage().toStdString();
        }
        ScoreStoreDestroy(again);
      }
    }
    ScoreStoreDestroy(s);
    SetCurrentScoreStore(store);
    if (result && MemLiveBlocks() != live) result = testing::AssertionFailure() << "blocks left allocated";
    return result;
  }
};

TEST_F(EnfDamage, CutAndChangedScoresAreReadOrRefused) {
  // A small file of an older version with a stem: every damaged case shows a message box, so the
  // fixture is kept to a few hundred bytes.
  MiniEnf m;
  m.version = 272;
  m.tableEntries = 2;
  m.records.Append(RecordHead(272, "stem", 36)).B(4).B(1).B(0x10).B(2).B(0).B(0).B(0xF0).B(7).B(8);
  m.recordsEnd = 36;
  const QByteArray good = m.Build().Data();
  EXPECT_TRUE(ReadOrRefused(good)) << "the fixture itself";
  // One hidden progress window for the whole sweep: each reading and writing then only steps it,
  // without painting it thousands of times.
  OpenProgress(enf::kMsgLoading, false);
  ASSERT_NE(theProgressDlg, nullptr);
  theProgressDlg->hide();
  EXPECT_TRUE(SweepDamage(good, {0x80, 0x01}, [this](const QByteArray& bytes) { return ReadOrRefused(bytes); }))
      << good.size() << " bytes";
  CloseProgress();
}

}  // namespace
