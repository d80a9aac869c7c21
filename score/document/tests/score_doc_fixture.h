// Score documents in tests: a written fixture score, fakes of the document's seams with an
// injected clock and scripted dialogs, message boxes answered by script, and a leak check.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QDialog>
#include <QFile>
#include <QString>
#include <deque>
#include <memory>
#include <vector>

#include "shell/message_box.h"
#include "settings/settings_records.h"
#include "platform/instance_files.h"
#include "platform/memory.h"
#include "platform/testing/scoped_service.h"
#include "platform/testing/scratch_dir.h"
#include "platform/docview/doc_template.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/ui/modal.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/document/testing/fixture_score.h"
#include "score/document/testing/plain_score_setup.h"
#include "score/engine/new_score_settings.h"
#include "score/model/score_store.h"
#include "score/model/undo_journal.h"

// Time stands still unless a test changes minutes, and posted commands are only recorded, not
// carried out.
class FakeDocumentHost : public ScoreDocumentHost {
 public:
  uint32_t& AppModeBits() override { return bits; }
  uint32_t NowMinutes() override { return minutes; }
  void PostMainCommand(unsigned id) override { posted.push_back(id); }
  uint32_t bits = 0;
  uint32_t minutes = 1000;
  std::vector<unsigned> posted;
};

// Save dialogs answered from a queue: a path (empty = Cancel) and the filter chosen.
class FakeDialogs : public ScoreDialogsService {
 public:
  struct Answer {
    QString path;
    int filter = 1;
  };
  // The proposal is logged even when no answer is queued. An empty queue acts as Cancel and leaves
  // filterIndex as the caller set it; filterCount holds the latest call's number only.
  QString RunSaveDialog(const QString& proposed, const QStringList& filters, const QString&, int* filterIndex) override {
    proposedPaths.push_back(proposed);
    filterCount = static_cast<int>(filters.size());
    if (answers.empty()) return {};
    const Answer a = answers.front();
    answers.pop_front();
    if (filterIndex) *filterIndex = a.filter;
    return a.path;
  }
  bool RunNewScoreDialog(NewScoreSettings& settings) override {
    // Filled in whatever the answer, so a cancelled dialog (newScoreOk false) has changed the
    // settings too.
    settings.stavesPerSystem = staves;
    return newScoreOk;
  }
  std::deque<Answer> answers;
  std::vector<QString> proposedPaths;
  int filterCount = 0;
  int staves = 2;
  bool newScoreOk = true;
};

// Writes no files. A call leaves one line in calls: version 2 with compatible set and the path
// a.nif gives "niff 2 c a.nif".
class FakeExport : public ScoreExportService {
 public:
  int ExportNiffParts(CEMFScore&, const QString& path, int version, bool compatible) override {
    calls.push_back("niff " + QString::number(version) + (compatible ? " c" : "") + " " + path);
    return result;
  }
  int ExportFfin(CEMFScore&, const QString& path) override {
    calls.push_back("ffin " + path);
    return result;
  }
  void RunErrorCheck(CEMFDoc&) override { calls.push_back("error check"); }
  int result = 0;
  std::vector<QString> calls;
};

class FakeMidi : public ScoreMidiService {
 public:
  bool ExportMidiFile(ScoreStore*, const QString& path, int type) override {
    // Logged before the writes check, so a refused export appears in exports as well. A successful
    // one leaves a real four-byte file on disk.
    exports.push_back(path + " " + QString::number(type));
    if (!writes) return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("MThd") == 4;
  }
  void RenamePartner(ScoreStore*, const QString& path, const QString& title) override { names = path + "|" + title; }
  bool writes = true;
  std::vector<QString> exports;
  QString names;
};

class FakeRoads : public ScoreRoadsService {
 public:
  int ConvertMidiDocument(CEMFDoc& doc, QString* path, QString* title) override {
    taken.push_back("midi");
    // The conversion is played by building the fixture score in the document. If that fails, path
    // and title stay untouched and the caller gets 0.
    if (!BuildFixtureScore(*doc.GetScore())) return 0;
    *path = midiPath;
    *title = "Song.mid";
    return 1;
  }
  int NewScoreByRecognition(CEMFDoc&) override { return taken.push_back("recognition"), 1; }
  std::vector<QString> taken;
  QString midiPath;
};

// Presses a message box's button (0-2) when it is shown, and remembers its text.
inline void AnswerBox(int button) {
  // Queue this before the action that opens the box, as the script runs while the modal dialog is
  // up. One left unused fails a ScoreDocTest in TearDown.
  PushModalScript([button](QDialog& dialog) {
    auto* box = qobject_cast<CMessageBoxDlg*>(&dialog);
    if (!box) {
      ADD_FAILURE() << "a message box was expected";
      // Rejecting closes the unexpected dialog, so the test fails instead of waiting for an
      // answer.
      return dialog.reject();
    }
    box->Button(button)->click();
  });
}

class ScoreDocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    live_ = MemLiveBlocks();
    ClearModalLog();
    ClearModalScripts();
    theAutoSaveFile = dir.file("AutoSave.ENF");
    previousInstance_ = SetCurrentInstanceFiles(&instance);
    theDirSaveEMF = dir.path();
    theScoreDocumentSettings.autoSaveMinutes = 15;
    theScoreDocumentSettings.autoSaveEdits = 75;
    theScoreDocumentSettings.autoSaveMode = 2;
    theApplicationSettings.flags = 0;
    host.minutes = 1000;
  }
  void TearDown() override {
    // Documents go first, while the host, the dialogs and the instance files are still installed,
    // and before live blocks are counted below.
    docs.clear();
    EXPECT_EQ(PendingModalScripts(), 0) << "a scripted dialog was not shown";
    ClearModalScripts();
    SetCurrentScoreStore(nullptr);
    SetCurrentInstanceFiles(previousInstance_);
    EXPECT_EQ(MemLiveBlocks(), live_) << "blocks left allocated";
  }

  // The fixture score written as an ENF file; its path.
  QString WriteFixture(const QString& name = "Song.enf") {
    ScoreStore* store = ScoreStoreCreate();
    bool ok = false;
    {
      // The inner scope ends the CEMFScore before the store it was built on is destroyed.
      CEMFScore score(store);
      score.SetScoreHeader(ScoreStoreInit(store));
      ok = BuildFixtureScore(score) && score.WriteEnf(dir.file(name)) == 1;
    }
    ScoreStoreDestroy(store);
    EXPECT_TRUE(ok);
    return dir.file(name);
  }

  CEMFDoc* Open(const QString& path) {
    // Ownership goes to docs before the document opens, and a failed open removes it again. The
    // returned pointer is valid until docs is cleared in TearDown.
    docs.push_back(std::make_unique<CEMFDoc>());
    docs.back()->UseScoreSetup(*setup);
    if (docs.back()->OnOpenDocument(path)) return docs.back().get();
    docs.pop_back();
    return nullptr;
  }
  CEMFDoc* New() {
    docs.push_back(std::make_unique<CEMFDoc>());
    docs.back()->UseScoreSetup(*setup);
    if (docs.back()->OnNewDocument()) return docs.back().get();
    docs.pop_back();
    return nullptr;
  }

  static QByteArray Load(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // The score as the ENF writer sees it.
  QByteArray Bytes(CEMFDoc* doc) {
    // The same file is overwritten on each call; the returned array stays in memory, so two
    // snapshots can be compared.
    const QString path = dir.file("state.enf");
    EXPECT_EQ(doc->GetScore()->WriteEnf(path), 1);
    return Load(path);
  }
  static QString LastMessage() { return ModalLog().isEmpty() ? QString() : ModalLog().back(); }

  // Members are built in this order and destroyed in reverse. dir comes first because instance
  // takes its folder from it, and the ScopedService members follow the fakes they install, so they
  // let go of a fake before it is destroyed.
  ScratchDir dir;
  // This test's instance: its undo files and locks in a folder of the test's own.
  InstanceFiles instance{dir.file("instances")};
  FakeDocumentHost host;
  FakeDialogs dialogs;
  ScopedService<ScoreDocumentHost> hostInstalled{SetScoreDocumentHost, &host};
  ScopedService<ScoreDialogsService> dialogsInstalled{SetScoreDialogsService, &dialogs};
  // The set-up of the documents Open and New make: the plain one unless a test names another.
  PlainScoreSetup plainSetup;
  // A test that wants another set-up points this at it before calling Open or New, which pass it
  // on before the document is loaded or made.
  ScoreSetupService* setup = &plainSetup;
  std::vector<std::unique_ptr<CEMFDoc>> docs;

 private:
  size_t live_ = 0;
  InstanceFiles* previousInstance_ = nullptr;
};

// The fixture score opened through a template, its window 900 x 700; null when it does not open.
inline CEMFView* OpenFixtureView(DocTemplate& docTemplate) {
  // qobject_cast passes null through, so a failed open ends at the check below.
  auto* doc = qobject_cast<CEMFDoc*>(docTemplate.OpenDocumentFile(QStringLiteral(ORVANTA_TEST_DATA "/fixture_score.enf")));
  if (!doc || doc->Views().empty()) return nullptr;
  auto* view = qobject_cast<CEMFView*>(doc->Views()[0]);
  if (view && view->GetParentFrame()) view->GetParentFrame()->resize(900, 700);
  QApplication::processEvents();
  return view;
}
