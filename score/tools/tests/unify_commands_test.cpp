// Unify Signatures, the unify question after a recognition (ask bit, stored answer, Cancel) and
// the System Report with its numbers and its answers, their dialogs answered by modal scripts.
#include <QCheckBox>
#include <QRadioButton>
#include <cstring>
#include <functional>

#include "image/page/page_image.h"
#include "score/document/tests/score_doc_fixture.h"
#include "platform/ui/modal.h"
#include "score/document/unify_choices.h"
#include "score/engine/unifiable_signatures.h"
#include "score/model/block_cursor.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"
#include "score/model/score_removal.h"
#include "score/model/staff_stream.h"
#include "score/tools/unify_dialogs.h"

namespace {

template <class W>
W* UtControl(QDialog& d, int id) {
  return d.findChild<W*>(QString::number(id));
}

class UtRenderSpy final : public ScoreMidiService {
 public:
  // Packs both numbers into one for comparing: row 1 with flags 256 is 1256. This stays
  // unambiguous while the flags are below 1000.
  void RenderScorePlayback(ScoreHeader*, int row, int flags) override { renders.push_back(row * 1000 + flags); }
  std::vector<int> renders;
};

class UtReportHost final : public FakeDocumentHost {
 public:
  void RunMainCommand(unsigned id) override { run.push_back(id); }
  void OpenImageFile(const QString& path) override { opened.push_back(path); }
  std::vector<unsigned> run;
  QStringList opened;
};

bool UtToStaff(ScoreHeader* h, int system, int staff);

// The offset of the staff's first record of a kind, -1 when it has none.
int UtFirstOffset(ScoreHeader* h, int kind) {
  uint8_t* stream = CursorStream(h, 0);
  const int send = StreamSendOffset(stream);
  // Steps record by record from the start and compares the four-byte tags. The closing record at
  // send is not examined, and a step that fails ends the search with -1.
  for (int offset = 0; offset >= 0 && offset < send;) {
    if (std::memcmp(StreamRecordAt(stream, offset), RecordKindTable[kind].tag, 4) == 0) return offset;
    if (!StreamStepRecord(stream, &offset)) break;
  }
  return -1;
}

// The pointer leads into the staff's own stream, so a write through it changes the score in place.
uint8_t* UtFirst(ScoreHeader* h, int kind) {
  const int offset = UtFirstOffset(h, kind);
  return offset < 0 ? nullptr : StreamRecordAt(CursorStream(h, 0), offset);
}

// The key signatures of a system's staves removed.
bool UtRemoveKeys(ScoreHeader* h, int system) {
  // Both staves must lose a key: one that cannot be reached or has none gives false, so a case
  // cannot go on with a score it failed to change. The cursor is moved to the record first because
  // the removal is given only a size.
  for (int st = 0; st < 2; ++st) {
    const int offset = UtToStaff(h, system, st) ? UtFirstOffset(h, kKindKysg) : -1;
    if (offset < 0 || CursorSeekRecord(h, 0, offset) != offset || !StreamRemoveBytes(h, 0, key_sig::kSize)) return false;
  }
  return true;
}

// The levels are entered from the outside in, and the first failure stops the chain. Indexes start
// at 0, so system 1 is the second. Row 0 is left standing on the staff for the helpers that read
// its stream.
bool UtToStaff(ScoreHeader* h, int system, int staff) {
  CursorReset(h, 0);
  return CursorEnterPart(h, 0, 0) && CursorEnterPage(h, 0, 0) && CursorEnterSystem(h, 0, system) &&
         CursorEnterStaff(h, 0, staff);
}

// A time signature appended to the staff row 0 stands on.
bool UtAppendTime(ScoreHeader* h, int numerator, int denominator) {
  // The end offset is taken before the insertion. The new record goes in there and pushes the
  // closing one on, so afterwards the same offset is the time signature's.
  const int send = StreamSendOffset(CursorStream(h, 0));
  CursorRewindStaff(h, 0);
  if (CursorSeekRecord(h, 0, send) != send || !CursorInsertRecord(h, 0, RecordKindTable[kKindTmsg].length, kKindTmsg))
    return false;
  uint8_t* rec = StreamRecordAt(CursorStream(h, 0), send);
  rec[time_sig::kNumerator] = static_cast<uint8_t>(numerator);
  rec[time_sig::kDenominator] = static_cast<uint8_t>(denominator);
  return true;
}

class UnifyTest : public ScoreDocTest {
 protected:
  // Two staves in one sharp over three systems: signatures as a unification leaves them.
  CEMFDoc* Uniform() {
    // Builds the score in a store of its own, writes it to a file and opens that, so the tests
    // work on a document loaded from disk. Each call writes the same file anew.
    ScoreStore* store = ScoreStoreCreate();
    bool ok = false;
    {
      // The inner block ends the score's life before its store is destroyed.
      CEMFScore score(store);
      score.SetScoreHeader(ScoreStoreInit(store));
      TableScore spec;
      spec.key = 1;
      spec.staves = {TableStaff{"Up", 1, {}}, TableStaff{"Down", 1, {}}};
      // Three measures per staff, matching the three entries of systemMeasures, so each system
      // gets one.
      for (int m = 0; m < 3; ++m)
        for (TableStaff& s : spec.staves) s.measures.push_back({{CaseChord{{0}, {0}, 4}}});
      spec.systemMeasures = {1, 1, 1};
      ok = BuildTableScore(score, spec) && score.WriteEnf(dir.file("Uniform.enf")) == 1;
    }
    ScoreStoreDestroy(store);
    EXPECT_TRUE(ok);
    CEMFDoc* doc = Open(dir.file("Uniform.enf"));
    if (doc) doc->GetScore()->Bind();
    return doc;
  }

  void TearDown() override {
    // A test that stops early can leave scripts queued, and they would answer the next test's
    // dialogs.
    ClearModalScripts();
    ScoreDocTest::TearDown();
  }
  UtRenderSpy renders;
  UtReportHost reportHost;
  ScopedService<ScoreMidiService> rendersInstalled{SetScoreMidiService, &renders};
  ScopedService<ScoreDocumentHost> reportHostInstalled{SetScoreDocumentHost, &reportHost};
};

TEST_F(UnifyTest, UnifiableSignatures) {
  struct Case {
    const char* name;
    std::function<bool(ScoreHeader*)> change;
    int expected;
  };
  const std::vector<Case> cases = {
      {"as unified", [](ScoreHeader*) { return true; }, 0},
      {"a second time on a top staff",
       [](ScoreHeader* h) { return UtToStaff(h, 2, 0) && UtAppendTime(h, 3, 4); }, 1},
      {"a lower staff's key differs",
       [](ScoreHeader* h) {
         // The score is built with one sharp, so a count of 2 on the lower staff of the second
         // system is a difference. Without a key to change, the case fails instead of passing by
         // chance.
         uint8_t* key = UtToStaff(h, 1, 1) ? UtFirst(h, kKindKysg) : nullptr;
         if (key) key[key_sig::kCount] = 2;
         return key != nullptr;
       },
       1},
      {"a system opens without the key carried", [](ScoreHeader* h) { return UtRemoveKeys(h, 2); }, 1},
      {"a lower staff's time differs",
       [](ScoreHeader* h) {
         return UtToStaff(h, 1, 1) && UtAppendTime(h, 3, 4);
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new document, because the changes are made in place.
    CEMFDoc* doc = Uniform();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(c.change(doc->GetScore()->GetHeader()));
    EXPECT_EQ(ScoreHasUnifiableSignatures(*doc->GetScore()), c.expected);
    docs.clear();
  }
}

// A score whose second system opens without its key: the unification puts it back.
CEMFDoc* UtDiffering(CEMFDoc* doc) { return doc && UtRemoveKeys(doc->GetScore()->GetHeader(), 1) ? doc : nullptr; }

TEST_F(UnifyTest, UnifySignaturesIsOneWholeScoreStepPerChoice) {
  struct Case {
    const char* name;
    bool ok;
    UnifyScoreChoice choice;
    bool changed;
  };
  UnifyScoreChoice keys;
  UnifyScoreChoice clefsAndRests;
  // Only clefs and rests are on here, so a change in the bytes cannot come from the key and time
  // part.
  clefsAndRests.keyAndTime = false, clefsAndRests.clefs = true, clefsAndRests.insertRests = true;
  for (const Case& c : {Case{"Cancel", false, keys, false}, Case{"key and time", true, keys, true},
                        Case{"clefs and rests", true, clefsAndRests, true}}) {
    SCOPED_TRACE(c.name);
    CEMFDoc* doc = UtDiffering(Uniform());
    ASSERT_NE(doc, nullptr);
    // The document as bytes: compared after the command to see a change, and after one undo to see
    // none left.
    const QByteArray before = Bytes(doc);
    PushModalScript([&c](QDialog& d) {
      if (!c.ok) return d.reject();
      UtControl<QCheckBox>(d, CUnifyScoreDlg::kKeyAndTime)->setChecked(c.choice.keyAndTime);
      UtControl<QCheckBox>(d, CUnifyScoreDlg::kClefs)->setChecked(c.choice.clefs);
      UtControl<QCheckBox>(d, CUnifyScoreDlg::kRests)->setChecked(c.choice.insertRests);
      d.accept();
    });
    renders.renders.clear();
    RunUnifySignatures(*doc);
    EXPECT_EQ(PendingModalScripts(), 0) << "Unify Score was shown";
    EXPECT_EQ(renders.renders, c.ok ? std::vector<int>{1256} : std::vector<int>{}) << "row 1, flag 256";
    EXPECT_EQ(doc->IsModified(), c.ok);
    EXPECT_EQ(Bytes(doc) != before, c.changed) << "the boxes ticked changed the score";
    if (c.ok) {
      doc->OnEditUndo();
      EXPECT_EQ(Bytes(doc), before) << "one undo step gives the score back";
    }
    docs.clear();
  }
}

TEST_F(UnifyTest, UnifyAfterRecognitionAsksAndUnifiesByTheStoredAnswer) {
  constexpr uint32_t kAsk = 0x100000;
  constexpr uint16_t kUnifyBit = 0x400;
  enum Answer { kNone, kYes, kNo, kNoDontShow, kCancel };
  struct Case {
    bool ask, bit;
    Answer answer;
    bool unified, askAfter, bitAfter;
  };
  // With the question off, the stored bit decides alone. Yes and No replace that bit and act on
  // it, and the box clears the ask bit. Cancel changes neither bit but still follows the stored
  // one, so {true, true, kCancel} unifies and {true, false, kCancel} does not.
  const std::vector<Case> cases = {
      {false, false, kNone, false, false, false}, {false, true, kNone, true, false, true},
      {true, false, kYes, true, true, true},      {true, true, kNo, false, true, false},
      {true, true, kNoDontShow, false, false, false}, {true, true, kCancel, true, true, true},
      {true, false, kCancel, false, true, false},
  };
  const uint16_t savedWord = theScoreDocumentSettings.recognitionFlags;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ask " << c.ask << " bit " << c.bit << " answer " << c.answer);
    CEMFDoc* doc = UtDiffering(Uniform());
    ASSERT_NE(doc, nullptr);
    theApplicationSettings.flags = c.ask ? kAsk : 0;
    theScoreDocumentSettings.recognitionFlags = c.bit ? kUnifyBit : 0;
    // Stays empty when no question comes; otherwise it holds one entry, 1 if Yes was preselected,
    // which must match the stored bit.
    std::vector<int> asked;  // the question's unify box as shown
    PushModalScript([&](QDialog& d) {
      asked.push_back(UtControl<QRadioButton>(d, CUnifyAfterRecognitionDlg::kYes)->isChecked() ? 1 : 0);
      if (c.answer == kCancel) return d.reject();
      UtControl<QRadioButton>(d, c.answer == kYes ? CUnifyAfterRecognitionDlg::kYes : CUnifyAfterRecognitionDlg::kNo)
          ->setChecked(true);
      UtControl<QCheckBox>(d, CUnifyAfterRecognitionDlg::kDontShow)->setChecked(c.answer == kNoDontShow);
      d.accept();
    });
    renders.renders.clear();
    const QByteArray before = Bytes(doc);
    RunUnifyAfterRecognition(*doc);
    // A case without a question leaves its script queued. It has to go, as it refers to this
    // round's locals and would answer a later dialog.
    ClearModalScripts();
    EXPECT_EQ(asked, c.ask ? std::vector<int>{c.bit ? 1 : 0} : std::vector<int>{});
    EXPECT_EQ(!renders.renders.empty(), c.unified);
    EXPECT_EQ(Bytes(doc) != before, c.unified);
    EXPECT_EQ((theApplicationSettings.flags & kAsk) != 0, c.askAfter);
    EXPECT_EQ((theScoreDocumentSettings.recognitionFlags & kUnifyBit) != 0, c.bitAfter);
    docs.clear();
  }
  // Nothing to unify: no question.
  CEMFDoc* doc = Uniform();
  ASSERT_NE(doc, nullptr);
  // The ask bit is set, yet the script pushed next must stay unused: with a uniform score the
  // command opens no dialog.
  theApplicationSettings.flags = kAsk;
  PushModalScript([](QDialog& d) { d.reject(); });
  RunUnifyAfterRecognition(*doc);
  EXPECT_EQ(PendingModalScripts(), 1) << "no question";
  ClearModalScripts();
  theScoreDocumentSettings.recognitionFlags = savedWord;
}

TEST_F(UnifyTest, SystemReportNumbers) {
  // Three one-staff pages, as three recognised pages give them.
  ScoreStore* store = ScoreStoreCreate();
  SystemReportNumbers pages;
  {
    CEMFScore score(store);
    score.SetScoreHeader(ScoreStoreInit(store));
    TableScore spec;
    spec.staves = {TableStaff{"Flute", 1, {{{CaseChord{{0}, {0}, 4}}}}}};
    spec.systemMeasures = {1};
    ASSERT_TRUE(BuildTableScore(score, spec));
    ScoreHeader* h = score.GetHeader();
    // Each round enters the last page made so far and adds one after it, holding one system, which
    // gives three pages in all.
    for (int page = 1; page < 3; ++page) {
      CursorReset(h, 0);
      ASSERT_TRUE(CursorEnterPart(h, 0, 0) && CursorEnterPage(h, 0, page - 1));
      ASSERT_TRUE(ScoreInsertPage(store, h, kNextIndex));
      ShortRect rect{};
      rect.Assign(100, 200, 2000, 280);
      ASSERT_TRUE(ScoreInsertSystem(store, h, kNextIndex, &rect) && SystemBuildStaves(h));
    }
    pages = CountSystemReport(h);
  }
  ScoreStoreDestroy(store);
  // Three systems on three pages, each of one staff. Largest and smallest are then the same size,
  // 1 staff in 3 systems, and the page given for both is the first.
  EXPECT_EQ(pages, (SystemReportNumbers{3, 3, 1, 3, 1, 1, 3, 1}));

  CEMFDoc* doc = Uniform();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(CountSystemReport(doc->GetScore()->GetHeader()), (SystemReportNumbers{3, 1, 2, 3, 1, 2, 3, 1}));
}

TEST_F(UnifyTest, SystemReportAnswers) {
  constexpr uint32_t kReport = 0x200000;
  struct Case {
    const char* name;
    bool shown;
    int answer;
    bool dontShow;
    std::vector<unsigned> posted, run;
    int images;
    int fromReport;
  };
  // Command 57604 is posted for "Open ENF file" but run directly with the report off and after
  // "Open Super System", where 32819 must come before it. Closing the report starts nothing.
  const std::vector<Case> cases = {
      {"report off", false, 0, false, {}, {57604}, 0, 0},
      {"Open ENF file", true, 1, false, {57604}, {}, 0, 0},
      {"Open Image Editor", true, 3, false, {}, {}, 1, 0},
      {"Open Super System", true, 4, true, {}, {32819, 57604}, 0, 1},
      {"closed", true, 2, false, {}, {}, 0, 0},
  };
  const QString image = dir.file("Page.tif");
  {
    CPageImage page;
    ASSERT_EQ(page.CreateBlank(850, 1100, 1), PAGE_OK);
    ASSERT_EQ(page.SavePage(QFile::encodeName(image).constData(), 40, 0), PAGE_OK);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEMFDoc* doc = Uniform();
    ASSERT_NE(doc, nullptr);
    // Every page names the same image: it opens once.
    ScoreHeader* h = doc->GetScore()->GetHeader();
    CursorReset(h, 0);
    ASSERT_TRUE(CursorEnterPart(h, 0, 0) && CursorEnterPage(h, 0, 0));
    // Nine bytes: eight characters and the terminator. The name is bare, and the picture was saved
    // in the folder that also holds the document's file.
    std::memcpy(PageGetText(h, 0), "Page.tif", 9);
    theApplicationSettings.flags = c.shown ? kReport : 0;
    int reports = 0;
    PushModalScript([&](QDialog& d) {
      ++reports;
      UtControl<QCheckBox>(d, CSystemReportDlg::IDC_DONT_SHOW)->setChecked(c.dontShow);
      if (c.answer == kReportClosed) return d.reject();
      // done() makes the answer the dialog's result, which RunSystemReport must return.
      d.done(c.answer);
    });
    reportHost.posted.clear();
    reportHost.run.clear();
    reportHost.opened.clear();
    EXPECT_EQ(RunSystemReport(*doc), c.shown ? c.answer : 0);
    ClearModalScripts();
    EXPECT_EQ(reports, c.shown ? 1 : 0);
    EXPECT_EQ(reportHost.posted, c.posted);
    EXPECT_EQ(reportHost.run, c.run);
    EXPECT_EQ(reportHost.opened.size(), static_cast<size_t>(c.images));
    EXPECT_EQ(doc->m_bSystemManagerFromReport, c.fromReport);
    // Closing the report is the one outcome here that leaves the document unmodified; even with
    // the report off it becomes modified.
    EXPECT_EQ(doc->IsModified(), c.answer != 2);
    EXPECT_EQ((theApplicationSettings.flags & kReport) != 0, c.shown && !c.dontShow);
    docs.clear();
  }
}

}  // namespace
