// Score Structure end to end: the open scores collected, the requests, one new score per document
// through File New, whole score parts assembled; the titles; the dialog's clicks and checks.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollBar>

#include "platform/docview/app_base.h"
#include "platform/resources.h"
#include "score/document/tests/score_doc_fixture.h"
#include "score/model/block_cursor.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_definitions.h"
#include "score/model/voice_channels.h"
#include "score/tools/score_structure_dialog.h"
#include "score/tools/structure_requests.h"

namespace {

using namespace structure;

// File New as the application runs it: a new document whose new-document step sees the bits.
class StructureHost : public FakeDocumentHost {
 public:
  void RunMainCommand(unsigned id) override {
    ranNew += id == ID_FILE_NEW;
    if (id == ID_FILE_NEW && !refuseNew && makeNew) makeNew();
  }
  std::function<void()> makeNew;
  bool refuseNew = false;
  int ranNew = 0;
};

class StructureRoads : public ScoreRoadsService {
 public:
  int NewScoreFromStructure(CEMFDoc& doc) override { return theScoreAssembler ? BuildScoreFromStructure(doc) : -1; }
};

class ScoreStructure : public ScoreDocTest {
 protected:
  void SetUp() override {
    ScoreDocTest::SetUp();
    structureHost.makeNew = [this] {
      made.push_back(New());
    };
    // A one-staff flute score in 3/4.
    CaseScore flute;
    flute.numerator = 3;
    flute.measures.assign(3, {{CaseChord{{4}, {}, 3}, CaseChord{{5}, {}, 3}, CaseChord{{6}, {}, 3}}});
    song = Open(WriteFixture("Song01.enf"));
    fluteDoc = Open(Write("Flute.enf", [&](CEMFScore& s) { return BuildCaseScore(s, flute); }));
    ASSERT_NE(song, nullptr);
    ASSERT_NE(fluteDoc, nullptr);
    song->SetTitle("Song01.enf");
    fluteDoc->SetTitle("Flute.enf");
  }
  template <typename Build>
  QString Write(const QString& name, Build build) {
    ScoreStore* store = ScoreStoreCreate();
    bool ok = false;
    {
      CEMFScore score(store);
      score.SetScoreHeader(ScoreStoreInit(store));
      ok = build(score) && score.WriteEnf(dir.file(name)) == 1;
    }
    ScoreStoreDestroy(store);
    EXPECT_TRUE(ok);
    return dir.file(name);
  }
  // Builds the requests of the tree and runs Apply to New.
  void Apply(const StructureSource& source, const StructureTree& tree) {
    std::vector<NewScoreRequest> requests;
    ASSERT_EQ(BuildRequests(source, tree, requests), 1);
    ScoreAssembler assembler;
    assembler.CreateScores(requests);
  }
  // The staff names of a document's score part.
  static std::vector<std::string> Staves(CEMFDoc* doc, int part = 0) {
    ScoreHeader* h = doc->GetScore()->Bind();
    std::vector<std::string> names;
    if (!(CursorEnterPart(h, 2, part) & 0xFFFF)) return names;
    const uint8_t* table = CursorGetStaffTable(h, 2);
    for (int s = 0; s < staff_table::Count(table); ++s) {
      char name[128] = {}, shortName[16] = {};
      StaffGetNames(h, 2, s, name, shortName);
      names.push_back(name);
    }
    return names;
  }
  static std::vector<int> Systems(CEMFDoc* doc, int part = 0) {
    ScoreHeader* h = doc->GetScore()->Bind();
    std::vector<int> staves;
    if (!(CursorEnterPart(h, 2, part) & 0xFFFF)) return staves;
    for (int p = 0; p < CursorGetPageCount(h, 2); ++p) {
      CursorEnterPage(h, 2, p);
      for (int s = 0; s < CursorGetSystemCount(h, 2); ++s) {
        CursorEnterSystem(h, 2, s);
        staves.push_back(CursorGetStaffCount(h, 2));
      }
    }
    return staves;
  }
  static bool VoiceUsed(CEMFDoc* doc, int staff, int voice) {
    ScoreHeader* h = doc->GetScore()->Bind();
    uint32_t used[kUsedVoiceFlags] = {};
    PartCollectUsedVoices(h, 2, 0, used);
    CursorEnterPart(h, 2, 0);
    const int id = staff_table::Entry(CursorGetStaffTable(h, 2), staff)[staff_table::kId];
    return used[id * 4 + voice] != 0;
  }
  StructureItem* ByName(StructureTree& t, int level, const char* name) {
    for (StructureItem& it : t.Level(level).items)
      if (it.name == name) return &it;
    ADD_FAILURE() << "no item " << name;
    return nullptr;
  }

  StructureHost structureHost;
  ScopedService<ScoreDocumentHost> structureHostOn{SetScoreDocumentHost, &structureHost};
  StructureRoads roads;
  ScopedService<ScoreRoadsService> roadsOn{SetScoreRoadsService, &roads};
  CEMFDoc* song = nullptr;
  CEMFDoc* fluteDoc = nullptr;
  std::vector<CEMFDoc*> made;
};

TEST_F(ScoreStructure, CollectsTheOpenScores) {
  StructureTree tree;
  StructureSource source(tree);
  ASSERT_EQ(tree.Level(kDocument).Count(), 2);
  EXPECT_EQ(tree.Level(kDocument).items[0].name, "Song01.enf");
  ASSERT_EQ(tree.Level(kScorePart).Count(), 2);
  for (const StructureItem& p : tree.Level(kPart).items) printf("part %d parent %d name %s\n", p.id, p.parent, qPrintable(p.name));
  EXPECT_EQ(tree.Level(kPart).Count(), 4);
  // Voices in use: two on each piano staff, one on the flute's first staff, none on its second.
  std::vector<int> voices(4);
  for (const StructureItem& v : tree.Level(kVoice).items) voices[v.parent]++;
  EXPECT_EQ(voices, (std::vector<int>{2, 2, 1, 0}));
  // The source tree: ids are indexes and links, and the maps lead back to the documents.
  const StructureTree& kept = source.SourceTree();
  for (int l = 0; l < kLevels; ++l)
    for (int i = 0; i < kept.Level(l).Count(); ++i) {
      EXPECT_EQ(kept.Level(l).items[i].id, i);
      EXPECT_EQ(kept.Level(l).items[i].link, i);
    }
  EXPECT_EQ(source.Document(1), fluteDoc);
  EXPECT_EQ(source.Staff(3), 1);
  EXPECT_EQ(source.ScorePart(1), 0);
  // Arranged, parents stand level with the middle of their children.
  tree.Arrange();
  EXPECT_EQ(tree.Level(kScorePart).items[0].order, 0);
  EXPECT_EQ(tree.Validate(), kOk);
}

TEST_F(ScoreStructure, UntouchedTreeMakesCopiesTitledByTheRule) {
  StructureTree tree;
  StructureSource source(tree);
  tree.Arrange();
  tree.SortLevels();
  ASSERT_NO_FATAL_FAILURE(Apply(source, tree));
  ASSERT_EQ(made.size(), 2u);
  ASSERT_NE(made[0], nullptr);
  ASSERT_NE(made[1], nullptr);
  EXPECT_EQ(made[0]->GetTitle(), "Song02.enf");
  EXPECT_EQ(made[1]->GetTitle(), "Flute1.enf");
  EXPECT_EQ(Staves(made[0]), Staves(song));
  EXPECT_EQ(Systems(made[0]), Systems(song));
  EXPECT_EQ(Staves(made[1]), Staves(fluteDoc));
  EXPECT_EQ(host.bits & app_mode::kStructure, 0u);
  EXPECT_EQ(theScoreAssembler, nullptr);
}

TEST_F(ScoreStructure, ReordersStavesAndDropsAVoice) {
  StructureTree tree;
  StructureSource source(tree);
  tree.SetShownLevels(4);
  tree.Arrange();
  // Song only: bass above treble, treble's voice 1 removed.
  tree.RemoveWithChildren({kDocument, 1});
  std::swap(tree.Level(kPart).items[0].order, tree.Level(kPart).items[1].order);
  for (int i = tree.Level(kVoice).Count() - 1; i >= 0; --i)
    if (tree.Level(kVoice).items[i].parent == 0 && source.Voice(tree.Level(kVoice).items[i].link) == 1)
      tree.RemoveWithChildren({kVoice, i});
  tree.SortLevels();
  ASSERT_EQ(tree.Validate(), kOk);
  ASSERT_NO_FATAL_FAILURE(Apply(source, tree));
  ASSERT_EQ(made.size(), 1u);
  const std::vector<std::string> before = Staves(song);
  EXPECT_EQ(Staves(made[0]), (std::vector<std::string>{before[1], before[0]}));
  EXPECT_EQ(Systems(made[0]), Systems(song));
  for (int st = 0; st < 2; ++st) for (int v = 0; v < 4; ++v) printf("new %d %d: %d  old %d\n", st, v, VoiceUsed(made[0], st, v), VoiceUsed(song, st, v));
  EXPECT_TRUE(VoiceUsed(made[0], 1, 0));
  EXPECT_FALSE(VoiceUsed(made[0], 1, 1));
}

TEST_F(ScoreStructure, DuplicatedStaffBecomesARepeatCopy) {
  StructureTree tree;
  StructureSource source(tree);
  tree.Arrange();
  tree.RemoveWithChildren({kDocument, 1});
  const int dup = tree.DuplicateWithChildren({kPart, 0}, kPart, 1);
  ASSERT_GE(dup, 0);
  tree.Level(kPart).items[dup].parent = 0;
  tree.SortLevels();
  ASSERT_EQ(tree.Validate(), kOk);
  ASSERT_NO_FATAL_FAILURE(Apply(source, tree));
  ASSERT_EQ(made.size(), 1u);
  const std::vector<std::string> before = Staves(song);
  EXPECT_EQ(Staves(made[0]), (std::vector<std::string>{before[0], before[0], before[1]}));
  for (int staves : Systems(made[0])) EXPECT_EQ(staves, 3);
}

TEST_F(ScoreStructure, JoinedDocumentsGiveOneScoreOfTwoParts) {
  StructureTree tree;
  StructureSource source(tree);
  tree.Arrange();
  tree.Level(kDocument).items[0].SetSelected(true);
  tree.Level(kDocument).items[1].SetSelected(true);
  tree.JoinSelected(kDocument);
  tree.SortLevels();
  ASSERT_EQ(tree.Validate(), kOk);
  ASSERT_NO_FATAL_FAILURE(Apply(source, tree));
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(ScoreGetPartCount(made[0]->GetScore()->Bind()), 2);
  EXPECT_EQ(Staves(made[0], 1), Staves(fluteDoc));
}

TEST_F(ScoreStructure, RefusedFileNewLeavesNoStructureBit) {
  StructureTree tree;
  StructureSource source(tree);
  tree.Arrange();
  tree.SortLevels();
  structureHost.refuseNew = true;
  ASSERT_NO_FATAL_FAILURE(Apply(source, tree));
  EXPECT_EQ(structureHost.ranNew, 2);
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(structureHost.bits & app_mode::kStructure, 0u);
  // Had the bit stayed, the road finds no assembler and the document makes a plain new score.
  structureHost.bits |= app_mode::kStructure;
  CEMFDoc* plain = New();
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(structureHost.bits & app_mode::kStructure, 0u);
  EXPECT_EQ(Staves(plain).size(), 2u);  // the fake New Score dialog's two staves
}

TEST(StructureTitle, RaisesTheNumberUntilNoOpenScoreHasIt) {
  struct Case {
    const char* name;
    std::vector<QString> open;
    const char* title;
  };
  const Case cases[] = {
      {"Song01.enf", {}, "Song02.enf"},
      {"Song01.enf", {"Song02.enf"}, "Song03.enf"},
      {"Score", {}, "Score1.ENF"},
      {"", {}, "ENF1.ENF"},
      {"Song099", {}, "Song100.ENF"},
      {"Song99.enf", {"Song100.enf"}, "Song101.enf"},
      {"A1234567890123456789012345.enf", {}, "A1234567890123456789012346.enf"},
      {"A9999999999999999999999999.enf", {}, "A10000000000000000000000000.enf"},
  };
  for (const Case& c : cases) EXPECT_EQ(StructureScoreTitle(c.name, c.open), c.title) << c.name;
}

// The dialog on a small tree: clicks select, Apply to New validates.
class StructureDialog : public ScoreStructure {};

TEST_F(StructureDialog, ClicksSelectAndButtonsFollow) {
  StructureTree tree;
  StructureSource source(tree);
  CScoreStructureDlg dialog(tree, nullptr);
  CStructurePane* pane = dialog.Pane();
  EXPECT_EQ(pane->ColumnWidth(), (pane->width() + 40) / 4);
  StructurePos cell;
  // In the gap between columns there is no cell.
  EXPECT_FALSE(pane->HitTest({pane->ColumnWidth() - 20, 5}, &cell));
  ASSERT_TRUE(pane->HitTest({pane->ColumnWidth() + 5, 19 * 2 + 3}, &cell));
  EXPECT_EQ(cell, (StructurePos{1, 2}));
  auto centre = [&](int level, int order) { return pane->ItemBox(level, order).center(); };
  auto click = [&](int level, int order, Qt::KeyboardModifiers keys = {}) {
    dialog.OnLButtonDown(centre(level, order), keys);
    dialog.OnLButtonUp(centre(level, order), keys);
  };
  auto button = [&](int id) { return dialog.findChild<QPushButton*>(QStringLiteral("button%1").arg(id)); };
  StructureTree& w = dialog.Working();
  const int songOrder = w.Level(kDocument).items[0].order, fluteOrder = w.Level(kDocument).items[1].order;
  click(kDocument, songOrder);
  EXPECT_EQ(w.CountSelected(), 1);
  EXPECT_TRUE(button(1024)->isEnabled());
  EXPECT_TRUE(button(1026)->isEnabled());
  EXPECT_FALSE(button(1029)->isEnabled());
  click(kDocument, fluteOrder, Qt::ControlModifier);
  EXPECT_EQ(w.CountSelected(), 2);
  EXPECT_TRUE(button(1029)->isEnabled());
  EXPECT_FALSE(button(1024)->isEnabled());
  // A second plain click on the only selected item unselects it.
  click(kDocument, songOrder);
  click(kDocument, songOrder);
  EXPECT_EQ(w.CountSelected(), 0);
  // Dragging a part within its column moves it.
  const int first = w.Level(kPart).items[0].order;
  dialog.OnLButtonDown(centre(kPart, first), {});
  dialog.OnMouseMove(centre(kPart, first + 1));
  dialog.OnLButtonUp(centre(kPart, first + 1), {});
  EXPECT_EQ(w.Level(kPart).items[0].order, first + 1);
}

TEST_F(StructureDialog, ApplyReportsAScorePartWithoutParts) {
  StructureTree tree;
  StructureSource source(tree);
  CScoreStructureDlg dialog(tree, nullptr);
  StructureTree& w = dialog.Working();
  w.ClearSelection(-1);
  w.Level(kScorePart).items[1].SetSelected(true);
  dialog.OnCommand(1024);  // a new score part at Flute's, under the nearest parent
  ASSERT_EQ(w.Level(kScorePart).Count(), 3);
  PushModalScript([](QDialog& box) { box.accept(); });
  dialog.accept();
  EXPECT_FALSE(dialog.result() == QDialog::Accepted);
  ASSERT_FALSE(ModalLog().isEmpty());
  EXPECT_TRUE(ModalLog().back().contains(LoadResString(1153).left(20))) << ModalLog().back().toStdString();
  StructurePos bad;
  ASSERT_TRUE(w.FindFirstSelected(&bad));
  EXPECT_EQ(bad.level, kScorePart);
  EXPECT_EQ(w.Item(bad).link, -1);
  // Item Properties of the new item.
  EXPECT_EQ(ItemPropertiesInfo(w, bad), LoadResString(1160) + QStringLiteral("Item is child of \"Flute.enf\"."));
  // Cancel leaves the collected tree untouched.
  EXPECT_EQ(tree.Level(kScorePart).Count(), 2);
}

}  // namespace
