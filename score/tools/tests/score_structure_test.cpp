// Score Structure end to end on the committed Song01.enf and Flute.enf (tools/structure_fixtures
// writes them): the open scores collected, command 32820 driven through the dialog's cells and
// buttons, one new score per document through File New, whole score parts appended and mixed ones
// rebuilt measure by measure, compared as measure listings with listings derived from the sources;
// the titles; the merge's plan and fill on small sources written from tables.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cstdlib>

#include "platform/docview/app_base.h"
#include "platform/resources.h"
#include "score/document/engine_score_setup.h"
#include "score/document/structure_dialogs.h"
#include "score/document/tests/score_doc_fixture.h"
#include "score/engine/record_walk.h"
#include "score/model/block_cursor.h"
#include "score/model/controller_graph.h"
#include "score/model/record_fields.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_definitions.h"
#include "score/tools/measure_listing.h"
#include "score/tools/measure_merge.h"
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

// The Score Structure command as the program answers it.
class StructureCommand : public StructureDialogsService {
 public:
  void RunScoreStructure(CEMFDoc&) override { RunScoreStructureCommand(nullptr); }
};

// A listing split by staff: "staff S \"name\"" heading each block.
struct StaffBlock {
  QString name;
  QStringList lines;
};
std::vector<StaffBlock> Staves(const QString& listing) {
  std::vector<StaffBlock> staves;
  for (const QString& line : listing.split('\n', Qt::SkipEmptyParts)) {
    if (line.startsWith(QLatin1String("part "))) continue;
    if (line.startsWith(QLatin1String("  staff "))) {
      staves.push_back({line.section('"', 1, 1), {}});
    } else if (!staves.empty()) {
      staves.back().lines << line;
    }
  }
  return staves;
}

class ScoreStructure : public ScoreDocTest {
 protected:
  void SetUp() override {
    ScoreDocTest::SetUp();
    setup = &TheEngineScoreSetup();
    structureHost.makeNew = [this] {
      if (CEMFDoc* doc = New()) made.push_back(doc);
    };
    song = Open(QStringLiteral(ORVANTA_TEST_DATA "/Song01.enf"));
    flute = Open(QStringLiteral(ORVANTA_TEST_DATA "/Flute.enf"));
    ASSERT_NE(song, nullptr);
    ASSERT_NE(flute, nullptr);
    song->SetTitle("Song01.enf");
    flute->SetTitle("Flute.enf");
  }
  // Runs command 32820 with one script for the dialog; the script ends it (Apply to New or Cancel).
  void RunCommand(std::function<void(CScoreStructureDlg&)> script) {
    PushModalScript([script](QDialog& d) {
      auto* dialog = dynamic_cast<CScoreStructureDlg*>(&d);
      if (!dialog) {
        ADD_FAILURE() << "dialog 132 was expected";
        return d.reject();
      }
      script(*dialog);
    });
    song->OnEditScoreStructure();
  }
  static QString Listing(CEMFDoc* doc) { return QString::fromStdString(MeasureListing(doc->GetScore()->Bind())); }
  static QString PartName(CEMFDoc* doc, int part) {
    ScoreHeader* h = doc->GetScore()->Bind();
    return CursorEnterPart(h, 3, part) & 0xFFFF ? QString::fromLatin1(CursorGetPartName(h, 3)) : QString();
  }

  StructureHost structureHost;
  ScopedService<ScoreDocumentHost> structureHostOn{SetScoreDocumentHost, &structureHost};
  StructureRoads roads;
  ScopedService<ScoreRoadsService> roadsOn{SetScoreRoadsService, &roads};
  StructureCommand command;
  ScopedService<StructureDialogsService> commandOn{SetStructureDialogsService, &command};
  CEMFDoc* song = nullptr;
  CEMFDoc* flute = nullptr;
  std::vector<CEMFDoc*> made;
};

// The dialog's cells: the centre of an item's box, by level and name.
QPoint Cell(CScoreStructureDlg& d, int level, const QString& name, int nth = 0) {
  for (const StructureItem& it : d.Working().Level(level).items)
    if (it.name == name && nth-- == 0) return d.Pane()->ItemBox(level, it.order).center();
  ADD_FAILURE() << "no item " << name.toStdString() << " on level " << level;
  return {};
}
void Click(CScoreStructureDlg& d, QPoint at, Qt::KeyboardModifiers keys = {}) {
  d.OnLButtonDown(at, keys);
  d.OnLButtonUp(at, keys);
}
void Drag(CScoreStructureDlg& d, QPoint from, QPoint to) {
  d.OnLButtonDown(from, {});
  d.OnMouseMove(to);
  d.OnLButtonUp(to, {});
}
void Press(CScoreStructureDlg& d, int id) {
  auto* button = d.findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
  if (!button || !button->isEnabled()) {
    ADD_FAILURE() << "button " << id << (button ? " is disabled" : " is missing");
    return;
  }
  button->click();
}
void ShowVoices(CScoreStructureDlg& d) { d.findChild<QCheckBox*>(QStringLiteral("check1040"))->click(); }

TEST_F(ScoreStructure, CollectsTheOpenScores) {
  StructureTree tree;
  StructureSource source(tree);
  ASSERT_EQ(tree.Level(kDocument).Count(), 2);
  EXPECT_EQ(tree.Level(kDocument).items[0].name, "Song01.enf");
  ASSERT_EQ(tree.Level(kScorePart).Count(), 2);
  EXPECT_EQ(tree.Level(kScorePart).items[0].name, "Piano");
  ASSERT_EQ(tree.Level(kPart).Count(), 3);
  EXPECT_EQ(tree.Level(kPart).items[1].name, "Bass");
  // Voices in use: two on the treble, one on the bass and one on the flute.
  std::vector<int> voices(3);
  for (const StructureItem& v : tree.Level(kVoice).items) voices[static_cast<size_t>(v.parent)]++;
  EXPECT_EQ(voices, (std::vector<int>{2, 1, 1}));
  // The source tree: ids are indexes and links, and the maps lead back to the documents.
  const StructureTree& kept = source.SourceTree();
  for (int l = 0; l < kLevels; ++l)
    for (int i = 0; i < kept.Level(l).Count(); ++i) {
      EXPECT_EQ(kept.Level(l).items[static_cast<size_t>(i)].id, i);
      EXPECT_EQ(kept.Level(l).items[static_cast<size_t>(i)].link, i);
    }
  EXPECT_EQ(source.Document(1), flute);
  EXPECT_EQ(source.Staff(1), 1);
  EXPECT_EQ(source.ScorePart(1), 0);
  EXPECT_EQ(source.Voice(1), 1);
  tree.Arrange();
  EXPECT_EQ(tree.Validate(), kOk);
}

// The table of structures of the acceptance: each is made in the dialog, applied, and the new
// documents' listings compared with listings derived from the sources'.
TEST_F(ScoreStructure, UntouchedTreeCopiesBothScores) {
  RunCommand([](CScoreStructureDlg& d) { d.accept(); });
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0]->GetTitle(), "Song02.enf");
  EXPECT_EQ(made[1]->GetTitle(), "Flute1.enf");
  EXPECT_EQ(Listing(made[0]), Listing(song));
  EXPECT_EQ(Listing(made[1]), Listing(flute));
  EXPECT_EQ(structureHost.bits & app_mode::kStructure, 0u);
  EXPECT_EQ(theScoreAssembler, nullptr);
  // The arpeggio over both staves is laid out: its record spans from the treble into the bass.
  ScoreHeader* h = made[0]->GetScore()->Bind();
  ASSERT_TRUE(CursorSeekStaff(h, 3, 0, 0, 0, 0, 0, false));
  int height = 0;
  ForEachRecord(CursorStream(h, 3), 0, [&](int, uint8_t* rec) {
    if (TagIs(rec, "arpg")) height = record::Extent(rec)->bottom - record::Extent(rec)->top;
    return height == 0;
  });
  EXPECT_GT(height, 80) << "the arpeggio reaches below the treble staff";
  // The build is one edit of the new document with its undo base recorded.
  EXPECT_TRUE(made[0]->IsModified());
}

TEST_F(ScoreStructure, BassAboveTrebleWithoutTrebleVoiceOne) {
  RunCommand([](CScoreStructureDlg& d) {
    ShowVoices(d);
    Drag(d, Cell(d, kPart, "Bass"), Cell(d, kPart, "Treble"));
    Click(d, d.Pane()->ItemBox(kVoice, d.Working().Level(kVoice).items[1].order).center());
    Press(d, 1025);
    Click(d, Cell(d, kDocument, "Flute.enf"));
    Press(d, 1025);
    d.accept();
  });
  ASSERT_EQ(made.size(), 1u);
  const std::vector<StaffBlock> before = Staves(Listing(song)), after = Staves(Listing(made[0]));
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].name, "Bass");
  EXPECT_EQ(after[0].lines, before[1].lines);
  EXPECT_EQ(after[1].name, "Treble");
  QStringList treble = before[0].lines.filter(QRegularExpression(QStringLiteral("^(?!        voice 1:)")));
  EXPECT_EQ(after[1].lines, treble);
}

TEST_F(ScoreStructure, DuplicatedTrebleIsARepeatCopy) {
  RunCommand([](CScoreStructureDlg& d) {
    ShowVoices(d);  // hidden voices take no orders: their copies would find no free row
    Click(d, Cell(d, kPart, "Treble"));
    Press(d, 1026);
    // The copy stands without a parent until it is dropped onto the score part.
    Drag(d, Cell(d, kPart, "Treble", 1), Cell(d, kScorePart, "Piano"));
    Click(d, Cell(d, kDocument, "Flute.enf"));
    Press(d, 1025);
    d.accept();
  });
  ASSERT_EQ(made.size(), 1u);
  const std::vector<StaffBlock> before = Staves(Listing(song)), after = Staves(Listing(made[0]));
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].lines, before[0].lines);
  EXPECT_EQ(after[1].lines, before[0].lines);
  EXPECT_EQ(after[2].lines, before[1].lines);
}

TEST_F(ScoreStructure, FluteDraggedOntoPianoIsRebuiltByMeasures) {
  RunCommand([](CScoreStructureDlg& d) {
    // Over the bass first (the flute moves between the piano's staves), then onto the piano.
    d.OnLButtonDown(Cell(d, kPart, "Flute"), {});
    d.OnMouseMove(Cell(d, kPart, "Bass"));
    d.OnMouseMove(Cell(d, kScorePart, "Piano"));
    d.OnLButtonUp(Cell(d, kScorePart, "Piano"), {});
    Click(d, Cell(d, kDocument, "Flute.enf"));
    Press(d, 1025);
    d.accept();
  });
  ASSERT_EQ(made.size(), 1u);
  const std::vector<StaffBlock> piano = Staves(Listing(song)), flutes = Staves(Listing(flute));
  const std::vector<StaffBlock> after = Staves(Listing(made[0]));
  ASSERT_EQ(after.size(), 3u);
  // Each measure of the rebuilt part: its number and the chords of its voices.
  auto measures = [](const StaffBlock& staff) {
    std::vector<std::pair<int, QString>> list;
    for (const QString& line : staff.lines) {
      if (line.startsWith(QLatin1String("      measure "))) list.push_back({line.section(' ', 7, 7).toInt(), {}});
      else if (!list.empty()) list.back().second += line.trimmed() + ";";
    }
    return list;
  };
  const auto treble = measures(after[0]), melody = measures(after[1]), bass = measures(after[2]);
  ASSERT_EQ(melody.size(), 6u) << Listing(made[0]).toStdString();
  ASSERT_EQ(treble.size(), 6u);
  const auto sourceTreble = measures(piano[0]), sourceMelody = measures(flutes[0]);
  for (size_t m = 0; m < 6; ++m) {
    EXPECT_EQ(melody[m].first, static_cast<int>(m) + 1);
    EXPECT_EQ(melody[m].second, sourceMelody[m].second) << "flute measure " << m + 1;
    if (m < 4) {
      EXPECT_EQ(treble[m].second, sourceTreble[m].second) << "treble measure " << m + 1;
    } else {
      EXPECT_TRUE(treble[m].second.isEmpty()) << "treble measure " << m + 1;
      EXPECT_TRUE(bass[m].second.isEmpty()) << "bass measure " << m + 1;
    }
  }
  // The first system opens with clef, key and the time of the last staff (the bass); a later one
  // with clef and key only.
  const QString opening = after[0].lines[0];
  EXPECT_TRUE(opening.contains(QLatin1String("clef 1")) && opening.contains(QLatin1String("key 1")) &&
              opening.contains(QLatin1String("time 4/4")))
      << opening.toStdString();
  EXPECT_EQ(after[0].lines.filter(QLatin1String("time")).size(), 1) << after[0].lines.join('\n').toStdString();
  EXPECT_GT(after[0].lines.filter(QLatin1String("clef 1 key 1")).size(), 1);
  // The bass keeps its clef in the systems after its last measure.
  const QStringList bassClefs = after[2].lines.filter(QLatin1String("clef"));
  EXPECT_EQ(bassClefs.size(), 3);
  for (const QString& line : bassClefs) EXPECT_TRUE(line.contains(QLatin1String("clef 2 key 1"))) << line.toStdString();
}

TEST_F(ScoreStructure, JoinedDocumentsStartInOneTime) {
  RunCommand([](CScoreStructureDlg& d) {
    Click(d, Cell(d, kDocument, "Song01.enf"));
    Click(d, Cell(d, kDocument, "Flute.enf"), Qt::ControlModifier);
    Press(d, 1029);
    d.accept();
  });
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(PartName(made[0], 0), "Piano");
  EXPECT_EQ(PartName(made[0], 1), "Flute");
  const std::vector<StaffBlock> after = Staves(Listing(made[0]));
  ASSERT_EQ(after.size(), 3u);
  EXPECT_TRUE(after[2].lines[0].contains(QLatin1String("time 4/4"))) << after[2].lines[0].toStdString();
}

TEST_F(ScoreStructure, ScorePartWithoutPartsKeepsTheDialogOpen) {
  RunCommand([](CScoreStructureDlg& d) {
    Click(d, Cell(d, kScorePart, "Flute"));
    Press(d, 1024);  // a new score part at Flute's, without parts
    PushModalScript([](QDialog& box) { box.accept(); });
    d.accept();
    EXPECT_NE(d.result(), QDialog::Accepted);
    StructurePos bad;
    if (!d.Working().FindFirstSelected(&bad)) {
      ADD_FAILURE() << "nothing is selected";
      d.reject();
      return;
    }
    EXPECT_EQ(bad.level, kScorePart);
    EXPECT_EQ(d.Working().Item(bad).link, -1);
    d.reject();
  });
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(structureHost.ranNew, 0);
  EXPECT_TRUE(ModalLog().join('\n').contains(LoadResString(1153).left(20)));
}

TEST_F(ScoreStructure, VoicesOfTwoStavesUnderOnePartAreRefused) {
  theApplicationSettings.flags |= 0x2;
  RunCommand([](CScoreStructureDlg& d) {
    ShowVoices(d);
    const StructureTree before = d.Working();
    // The bass's voice dropped onto the treble part.
    const StructureItem& bassVoice = d.Working().Level(kVoice).items[2];
    PushModalScript([](QDialog& box) {
      auto* message = qobject_cast<CMessageBoxDlg*>(&box);
      if (!message) {
        ADD_FAILURE() << "not a message box";
        box.reject();
        return;
      }
      message->CheckBox()->setChecked(true);
      message->Button(0)->click();
    });
    Drag(d, d.Pane()->ItemBox(kVoice, bassVoice.order).center(), Cell(d, kPart, "Treble"));
    for (int i = 0; i < before.Level(kVoice).Count(); ++i)
      EXPECT_EQ(d.Working().Level(kVoice).items[static_cast<size_t>(i)].parent,
                before.Level(kVoice).items[static_cast<size_t>(i)].parent);
    d.reject();
  });
  EXPECT_TRUE(ModalLog().join('\n').contains(LoadResString(1164)));
  EXPECT_EQ(theApplicationSettings.flags & 0x2, 0u);
  EXPECT_TRUE(made.empty());
}

TEST_F(ScoreStructure, RefusedFileNewLeavesNoStructureBit) {
  structureHost.refuseNew = true;
  RunCommand([](CScoreStructureDlg& d) { d.accept(); });
  EXPECT_EQ(structureHost.ranNew, 2);
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(structureHost.bits & app_mode::kStructure, 0u);
  // Had the bit stayed, the road finds no assembler and the document makes a plain new score.
  structureHost.bits |= app_mode::kStructure;
  CEMFDoc* plain = New();
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(structureHost.bits & app_mode::kStructure, 0u);
  EXPECT_FALSE(Staves(Listing(plain)).empty()) << "a score of the New Score dialog's settings";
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

// ---- The dialog ----

class StructureDialog : public ScoreStructure {
 protected:
  StructureTree tree;
  std::unique_ptr<StructureSource> source;
  void SetUp() override {
    ScoreStructure::SetUp();
    source = std::make_unique<StructureSource>(tree);
  }
  static const StructureItem& ByName(StructureTree& t, int level, const char* name) {
    for (const StructureItem& it : t.Level(level).items)
      if (it.name == name) return it;
    ADD_FAILURE() << "no item " << name;
    return t.Level(level).items.front();
  }
  static StructurePos PosOf(StructureTree& t, int level, const char* name) {
    const StructureItem& item = ByName(t, level, name);
    return {level, static_cast<int>(&item - t.Level(level).items.data())};
  }
  // n copies of an item beside it, under its parent.
  static void Copies(StructureTree& t, StructurePos item, int n) {
    for (int i = 0; i < n; ++i) {
      const int copy = t.DuplicateWithChildren(item, item.level, 0);
      if (copy < 0) {
        ADD_FAILURE() << "no copy made";
        return;
      }
      t.Level(item.level).items[static_cast<size_t>(copy)].parent = t.Item(item).parent;
    }
  }
};

TEST_F(StructureDialog, GeometryHitTestButtonsAndScroll) {
  CScoreStructureDlg d(tree, nullptr);
  CStructurePane* pane = d.Pane();
  const int column = (pane->width() + 40) / 4;
  EXPECT_EQ(pane->ColumnWidth(), column);
  EXPECT_EQ(pane->ItemBox(2, 3), QRect(2 * column + 1, 3 * 19 + 1, column - 42, 17));
  StructurePos cell;
  EXPECT_FALSE(pane->HitTest({column - 20, 5}, &cell)) << "the gap between columns holds no cell";
  EXPECT_FALSE(pane->HitTest({3 * column + 5, 5}, &cell)) << "the voice column is hidden";
  ASSERT_TRUE(pane->HitTest({column + 5, 19 * 2 + 3}, &cell));
  EXPECT_EQ(cell, (StructurePos{1, 2}));
  auto enabled = [&](int id) { return d.findChild<QPushButton*>(QStringLiteral("button%1").arg(id))->isEnabled(); };
  // Buttons by selection: none, one document, two documents, a voice.
  EXPECT_TRUE(enabled(1024));
  EXPECT_FALSE(enabled(1025) || enabled(1026) || enabled(1029));
  Click(d, Cell(d, kDocument, "Song01.enf"));
  EXPECT_TRUE(enabled(1024) && enabled(1025) && enabled(1026));
  EXPECT_FALSE(enabled(1029));
  Click(d, Cell(d, kDocument, "Flute.enf"), Qt::ControlModifier);
  EXPECT_TRUE(enabled(1029) && enabled(1025));
  EXPECT_FALSE(enabled(1024) || enabled(1026));
  ShowVoices(d);
  Click(d, d.Pane()->ItemBox(kVoice, d.Working().Level(kVoice).items[0].order).center());
  EXPECT_TRUE(enabled(1025));
  EXPECT_FALSE(enabled(1024) || enabled(1026) || enabled(1029));
  // A second plain click on the only selected item unselects it.
  Click(d, d.Pane()->ItemBox(kVoice, d.Working().Level(kVoice).items[0].order).center());
  EXPECT_EQ(d.Working().CountSelected(), 0);
  // Few rows: no scrolling; forty score parts: the bar scrolls over all of them.
  EXPECT_FALSE(d.ScrollBar()->isEnabled());
  Copies(d.Working(), PosOf(d.Working(), kScorePart, "Flute"), 40);
  d.OnCommand(1028);
  ASSERT_TRUE(d.ScrollBar()->isEnabled());
  EXPECT_EQ(d.ScrollBar()->maximum(), d.Working().NextOrder() * 19 - pane->height() + 1);
  d.OnVScroll(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(pane->ScrollOffset(), d.ScrollBar()->maximum());
  EXPECT_TRUE(d.EnsureVisible(0));
  EXPECT_EQ(pane->ScrollOffset(), 0);
  // Reset then Arrange: the collected tree, arranged, back in the working one.
  d.OnCommand(1027);
  StructureTree arranged = tree;
  arranged.SetShownLevels(d.Working().ShownLevels());
  arranged.Arrange();
  ASSERT_EQ(d.Working().Level(kScorePart).Count(), 2);
  for (int l = 0; l < kLevels; ++l)
    for (int i = 0; i < arranged.Level(l).Count(); ++i)
      EXPECT_EQ(d.Working().Level(l).items[static_cast<size_t>(i)].order, arranged.Level(l).items[static_cast<size_t>(i)].order);
}

TEST_F(StructureDialog, ApplyNamesTheLimitInItsMessage) {
  struct Case {
    const char* what;
    void (*make)(StructureTree&);
    unsigned message;
    const char* limit;
  };
  const Case cases[] = {
      {"33 score parts", [](StructureTree& t) { Copies(t, PosOf(t, kScorePart, "Piano"), 32); }, 1154, "32"},
      {"4 parts", [](StructureTree& t) { Copies(t, PosOf(t, kPart, "Bass"), 2); }, 1155, "3"},
      {"5 voices", [](StructureTree& t) {
         t.SetShownLevels(4);
         Copies(t, {kVoice, 0}, 3);
       }, 1156, "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CScoreStructureDlg d(tree, nullptr);
    c.make(d.Working());
    PushModalScript([](QDialog& box) { box.accept(); });
    d.accept();
    EXPECT_NE(d.result(), QDialog::Accepted);
    QString text = LoadResString(c.message);
    text.replace(QStringLiteral("%d"), QLatin1String(c.limit));
    EXPECT_TRUE(ModalLog().back().contains(text.section('\n', 1))) << ModalLog().back().toStdString();
    EXPECT_EQ(d.Working().CountSelected(), 1);
  }
}

TEST_F(StructureDialog, ItemPropertiesTellWhereAnItemComesFrom) {
  CScoreStructureDlg d(tree, nullptr);
  StructureTree& w = d.Working();
  auto info = [&](StructurePos p) { return ItemPropertiesInfo(w, p).toStdString(); };
  auto text = [](unsigned id, const char* arg = nullptr) {
    QString s = LoadResString(id);
    if (arg) s.replace(QStringLiteral("%s"), QLatin1String(arg));
    return s.toStdString();
  };
  EXPECT_EQ(info(PosOf(w, kPart, "Bass")), text(1163) + text(1161, "Piano"));
  EXPECT_EQ(info(PosOf(w, kDocument, "Song01.enf")), text(1163) + text(1162));
  const int copy = w.DuplicateWithChildren(PosOf(w, kPart, "Bass"), kPart, 0);
  ASSERT_GE(copy, 0);
  w.Level(kPart).items[static_cast<size_t>(copy)].parent = ByName(w, kScorePart, "Flute").id;
  EXPECT_EQ(info({kPart, copy}), text(1158, "Bass") + text(1161, "Flute"));
  w.RemoveWithChildren(PosOf(w, kPart, "Bass"));
  const int after = static_cast<int>(w.Level(kPart).Count()) - 1;
  EXPECT_EQ(info({kPart, after}), text(1159) + text(1161, "Flute"));
  w.ClearSelection(-1);
  w.Item(PosOf(w, kScorePart, "Flute")).SetSelected(true);
  d.OnCommand(1024);
  StructurePos inserted;
  ASSERT_TRUE(w.FindFirstSelected(&inserted));
  EXPECT_EQ(info(inserted), text(1160) + text(1161, "Flute.enf"));
  // A voice's name cannot be edited; Cancel keeps a name, OK takes the typed one.
  ShowVoices(d);
  w.ClearSelection(-1);
  w.Level(kVoice).items[0].SetSelected(true);
  PushModalScript([](QDialog& dialog) {
    EXPECT_FALSE(dialog.findChild<QLineEdit*>(QStringLiteral("edit1152"))->isEnabled());
    dialog.reject();
  });
  d.OnCommand(260);
  w.ClearSelection(-1);
  w.Item(PosOf(w, kPart, "Treble")).SetSelected(true);
  PushModalScript([](QDialog& dialog) {
    dialog.findChild<QLineEdit*>(QStringLiteral("edit1152"))->setText(QStringLiteral("Right hand"));
    dialog.accept();
  });
  d.OnCommand(260);
  EXPECT_EQ(w.Level(kPart).items[0].name, "Right hand");
}

// ---- The merge on small sources ----

CaseChord Q(std::vector<int> steps, int code = 4) { return CaseChord{std::move(steps), {}, code}; }

// One staff of measures of four quarters in 4/4 on systems of the given width (each measure as wide
// as the width less the 240 of the opening signs and the end, divided by the measures in the
// system; the first measure of a system also holds its 220 of opening signs). With spans, one
// measure per span, a measure rest where the span is above 1.
TableScore Line(const char* name, std::vector<int> perSystem, int width, std::vector<int> spans = {}) {
  TableScore s;
  s.partName = name;
  s.staves.resize(1);
  s.staves[0].name = name;
  int measures = 0;
  for (int count : perSystem) measures += count;
  for (int m = 0; m < measures; ++m) s.staves[0].measures.push_back({{Q({130}), Q({131}), Q({132}), Q({133})}});
  s.systemMeasures = std::move(perSystem);
  s.systemWidths.assign(s.systemMeasures.size(), width);
  s.spans = std::move(spans);
  return s;
}

class MeasureMerge : public ScoreStructure {
 protected:
  // One part "Both" rebuilt from two forty-measure sources, the first with four measures a system.
  void RebuildFortyMeasures(const char* first, const char* second, std::vector<int> secondSystems) {
    CEMFDoc* a = Source(QString::fromLatin1(first) + ".enf", Line(first, std::vector<int>(10, 4), 2080));
    CEMFDoc* b = Source(QString::fromLatin1(second) + ".enf", Line(second, std::move(secondSystems), 2080));
    ASSERT_TRUE(a && b);
    std::vector<NewScoreRequest> requests(1);
    requests[0].name = "Both.enf";
    requests[0].scoreParts.push_back(Mixed({a, b}));
    requests[0].scoreParts[0].name = "Both";
    ScoreAssembler assembler;
    assembler.CreateScores(requests);
  }
  CEMFDoc* Source(const QString& name, const TableScore& spec) {
    ScoreStore* store = ScoreStoreCreate();
    bool ok = false;
    {
      CEMFScore score(store);
      score.SetScoreHeader(ScoreStoreInit(store));
      ok = BuildTableScore(score, spec) && score.WriteEnf(dir.file(name)) == 1;
    }
    ScoreStoreDestroy(store);
    EXPECT_TRUE(ok);
    CEMFDoc* doc = Open(dir.file(name));
    if (doc) doc->SetTitle(name);
    return doc;
  }
  // A score part request of staff 0 (voice 0) of each document.
  static ScorePartRequest Mixed(const std::vector<CEMFDoc*>& docs) {
    ScorePartRequest request;
    request.position = 0;
    for (CEMFDoc* doc : docs) {
      PartRequest& p = request.parts.emplace_back();
      p.position = static_cast<int>(request.parts.size()) - 1;
      p.sourceDocument = doc;
      p.sourcePart = p.sourceStaff = 0;
      VoiceRequest& v = p.voices.emplace_back();
      v.position = 0;
      v.sourceDocument = doc;
      v.sourcePart = v.sourceStaff = v.sourceVoice = 0;
    }
    return request;
  }
  static std::vector<MeasureSlot> Plan(const ScorePartRequest& request, int width, int* result = nullptr) {
    ScoreAssembler assembler;
    MergeCursor cursor(request);
    std::vector<MeasureSlot> plan;
    const int r = assembler.PlanSystem(cursor, width, 80, &plan);
    if (result) *result = r;
    return plan;
  }
};

TEST_F(MeasureMerge, PlansScaleTheWidestMeasuresToFillTheSystem) {
  // Measures of 400 (the first 620 with the opening signs) against 300 (520): the wider count,
  // scaled from 1820 to fill 2000.
  CEMFDoc* a = Source("A.enf", Line("A", {4}, 240 + 4 * 400));
  CEMFDoc* b = Source("B.enf", Line("B", {4}, 240 + 4 * 300));
  ASSERT_TRUE(a && b);
  int result = -1;
  std::vector<MeasureSlot> plan = Plan(Mixed({a, b}), 2000, &result);
  ASSERT_EQ(plan.size(), 4u);
  EXPECT_EQ(result, 0) << "the whole part fits: this is the last system";
  EXPECT_EQ(plan[0].width, (620 * 2000 + 910) / 1820);
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(plan[i].width, (400 * 2000 + 910) / 1820);
  // A system narrower than two measures takes one, alone, squeezed into it; the plan goes on.
  plan = Plan(Mixed({a, b}), 700, &result);
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].width, 700);
  EXPECT_EQ(result, 1);
  // Less than half the system filled: the widths stay.
  plan = Plan(Mixed({a}), 4000);
  ASSERT_EQ(plan.size(), 4u);
  EXPECT_EQ(plan[3].width, 400);
}

TEST_F(MeasureMerge, AMeasureRestOfFourNumbersAdvancesFourMeasures) {
  CEMFDoc* rest = Source("Rest.enf", Line("Rest", {1}, 1000, {4}));
  CEMFDoc* rest2 = Source("Rest2.enf", Line("Rest2", {1}, 1000, {4}));
  CEMFDoc* four = Source("Four.enf", Line("Four", {4}, 1000));
  ASSERT_TRUE(rest && rest2 && four);
  std::vector<MeasureSlot> plan = Plan(Mixed({rest, rest2}), 2000);
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].step, 4);
  plan = Plan(Mixed({rest, four}), 2000);
  ASSERT_EQ(plan.size(), 4u);
  for (const MeasureSlot& slot : plan) EXPECT_EQ(slot.step, 1);
}

TEST_F(MeasureMerge, AShorterSourceEndsInEmptyMeasures) {
  // Measures of about 600: three to a system of the new part.
  CEMFDoc* longer = Source("Long.enf", Line("Long", {3, 3}, 2080));
  CEMFDoc* shorter = Source("Short.enf", Line("Short", {2, 2}, 2080));
  ASSERT_TRUE(longer && shorter);
  std::vector<NewScoreRequest> requests(1);
  requests[0].name = "Merged.enf";
  requests[0].scoreParts.push_back(Mixed({longer, shorter}));
  requests[0].scoreParts[0].name = "Both";
  {
    ScoreAssembler assembler;
    assembler.CreateScores(requests);
  }
  ASSERT_EQ(made.size(), 1u);
  const std::vector<StaffBlock> after = Staves(Listing(made[0]));
  ASSERT_EQ(after.size(), 2u);
  const QString shortList = after[1].lines.join('\n');
  EXPECT_TRUE(shortList.contains(QLatin1String("measure 4 bar"))) << shortList.toStdString();
  EXPECT_TRUE(shortList.contains(QLatin1String("measure 6 bar"))) << shortList.toStdString();
  // Measures 5 and 6 of the shorter staff hold no chords.
  const int five = static_cast<int>(after[1].lines.indexOf(QRegularExpression(QStringLiteral(".*measure 5 bar.*"))));
  ASSERT_GE(five, 0) << Listing(made[0]).toStdString();
  for (int i = five; i < after[1].lines.size(); ++i) EXPECT_FALSE(after[1].lines[i].contains(QLatin1String("voice")));
  // Later systems open with clef (and key) but no time signature.
  int opened = 0;
  for (const QString& line : after[0].lines)
    if (line.contains(QLatin1String("clef"))) opened += line.contains(QLatin1String("time")) ? 100 : 1;
  EXPECT_GT(opened, 100) << after[0].lines.join('\n').toStdString();
}


TEST_F(MeasureMerge, ALongRebuiltPartFlowsOntoPagesWithNumberedBarlines) {
  // Forty measures, four to a source system: about ten systems of the new part, more than a page.
  ASSERT_NO_FATAL_FAILURE(RebuildFortyMeasures("LongA", "LongB", std::vector<int>(8, 5)));
  ASSERT_EQ(made.size(), 1u);
  ScoreHeader* h = made[0]->GetScore()->Bind();
  ASSERT_TRUE(CursorEnterPart(h, 3, 0) & 0xFFFF);
  const int pages = CursorGetPageCount(h, 3);
  EXPECT_GT(pages, 1) << "each new system is placed: a full page continues on the next";
  // Every system lies below the one before it on its page and inside the page's bottom margin;
  // staff 0's barlines carry the numbers 1 (the opening one) to 41 in order (a system's closing
  // barline the next number negated, the next system opening with it).
  std::vector<int> numbers;
  int systems = 0;
  for (int g = 0; g < pages; ++g) {
    int lastBottom = -1;
    for (int s = 0; CursorSeekStaff(h, 3, 0, g, s, 0, 0, false); ++s, ++systems) {
      const ShortRect rect = *CursorGetSystemRect(h, 3);
      const uint8_t* format = CursorGetPageFormat(h, 3);
      EXPECT_GT(rect.top, lastBottom) << "page " << g << " system " << s;
      EXPECT_LE(rect.bottom, Get16(format, page_format::kHeight) - Get16(format, page_format::kBottomMargin))
          << "page " << g << " system " << s;
      lastBottom = rect.bottom;
      ForEachRecord(CursorStream(h, 3), 0, [&](int, uint8_t* rec) {
        if (TagIs(rec, "barl")) numbers.push_back(std::abs(Get16(rec, barline::kMeasure)));
        return true;
      });
    }
  }
  EXPECT_GE(systems, 6);
  std::vector<int> expected;
  for (int n = 1; n <= 41; ++n) expected.push_back(n);
  std::vector<int> distinct = numbers;
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  EXPECT_EQ(distinct, expected) << ::testing::PrintToString(numbers);
}


// Counts the walks that number a part's measures.
class NumberingCounter : public ControllerGraphService {
 public:
  void NotifyTempoGraphRenumbering(ScoreHeader*, int, int state) override { walks += state == 1; }
  int walks = 0;
};

TEST_F(MeasureMerge, ARebuiltSystemIsNumberedOnceNotPerBarline) {
  // Forty measures on about ten systems: a walk per inserted barline would be over forty walks of
  // the growing part.
  NumberingCounter counter;
  {
    ScopedService<ControllerGraphService> counting{SetControllerGraphService, &counter};
    ASSERT_NO_FATAL_FAILURE(RebuildFortyMeasures("WalkA", "WalkB", std::vector<int>(10, 4)));
  }
  ASSERT_EQ(made.size(), 1u);
  ScoreHeader* h = made[0]->GetScore()->Bind();
  int systems = 0;
  for (int g = 0; CursorSeekStaff(h, 3, 0, g, 0, 0, 0, false); ++g) systems += CursorGetSystemCount(h, 3);
  ASSERT_GE(systems, 6);
  // Two walks a system (its opening barline numbered for the endings, then the whole system) and
  // a few for the score-wide steps around the build.
  EXPECT_LE(counter.walks, 2 * systems + 6) << systems << " systems";
  EXPECT_TRUE(Listing(made[0]).contains(QLatin1String("measure 40 bar"))) << Listing(made[0]).toStdString();
}

}  // namespace
