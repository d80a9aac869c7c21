// Score following in a score window: played notes drawn in the highlight colour until released,
// lyric marks, page turning and the end of playback.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMdiArea>
#include <algorithm>
#include <string>

#include "platform/docview/app_base.h"
#include "platform/docview/doc_template.h"
#include "platform/docview/main_frame_base.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/ui/key_state.h"
#include "platform/window_message.h"
#include "score/document/emf_frame.h"
#include "score/document/emf_splitter.h"
#include "score/document/emf_view.h"
#include "score/document/emf_view_follow.h"
#include "score/document/score_view_links.h"
#include "score/engine/music_font.h"
#include "score/model/block_cursor.h"
#include "score/model/staff_stream.h"
#include "score_doc_fixture.h"

namespace {

// Drives score following the way a playback partner does and checks what the score view marks,
// repaints, scrolls and sends back. The links class takes the place of the view's playback
// services: its flags answer the view's questions, and its log, counter and window pointer record
// what the view asked for. The fixture installs it, writes a small score to disk and opens it in a
// real window. Tests then find a note's record offset in the staff stream, send that offset with a
// packed staff address, and read the result from the highlight ring, the last invalidation, the
// cursor row and the magenta pixels on screen.
class FollowLinks : public ScoreViewLinks {
 public:
  bool HasImageForPage(CEMFDoc&, int) override { return hasImage; }
  bool IsScoreMidiIdle(ScoreStore*) override { return idle; }
  bool IsScoreMidiBusy(ScoreStore*) override { return busy; }
  void SetScoreFollowWindow(ScoreStore*, QWidget* window) override { followWindow = window; }
  void CountDownScoreFollow(ScoreStore*) override { ++countedDown; }
  bool HasScoreMidDoc(ScoreStore*) override { return hasPartner; }
  void RewindScoreMidi(ScoreStore*) override { calls += "rewind "; }
  void SetScorePlayRange(ScoreStore*, int first, int last) override {
    // Each logged call ends in a space, so a test can compare a whole sequence with one string: a
    // range and a loop call in turn give "range 2-3 loop 1 ". Tests clear the log before the step
    // they check.
    calls += "range " + std::to_string(first) + "-" + std::to_string(last) + " ";
  }
  void SetScoreMidiLoop(ScoreStore*, int loop) override { calls += "loop " + std::to_string(loop) + " "; }
  int PlayPauseScoreMidi(ScoreStore*, bool refresh) override {
    calls += refresh ? "play " : "play (no render) ";
    return 1;
  }
  void ShowScorePlaybackConsole(ScoreStore*, int alternate) override {
    calls += "console " + std::to_string(alternate) + " ";
  }
  bool RunPlayRangeDialog(PlayRangeRequest& request) override {
    // The request is recorded before the answer is looked at, so a test can read what was offered
    // even when the dialog is cancelled. The highest measure is not among the fields copied back.
    offered = request;
    if (!answer) return false;
    request.first = answer->first;
    request.last = answer->last;
    request.playAll = answer->playAll;
    request.loop = answer->loop;
    return true;
  }
  bool hasPartner = false;
  std::string calls;
  PlayRangeRequest offered;
  // Null plays the part of Cancel. Otherwise it points at a range owned by the test, which must
  // outlive each dispatch that opens the dialog.
  const PlayRangeRequest* answer = nullptr;
  bool hasImage = false;
  // Idle and busy are separate answers, not opposites derived from each other. The tests use idle
  // to decide whether the image pane may come back, and busy to decide whether Play pauses.
  bool idle = true;
  bool busy = false;
  QWidget* followWindow = nullptr;
  int countedDown = 0;
};

// A chord column with its first stem and note on a staff.
struct PlayedNote {
  // Byte offsets of records in the staff's stream; -1 means not found. They hold only as long as
  // the stream is not edited.
  int column = -1, stem = -1, note = -1;
};

// Opens a two-page score in a window with fixed view settings and the recording links installed.
// Its helpers turn "the n-th note of this staff" into the offsets and highlight keys the view
// works with, and measure the highlight by its colour.
class FollowViewTest : public ScoreDocTest {
 protected:
  void SetUp() override {
    ScoreDocTest::SetUp();
    CheckMusicFont();
    ASSERT_TRUE(RegisterMusicFont());
    // The view settings and the zoom are globals shared with other tests, so they are saved here
    // and put back in TearDown.
    savedViewSettings_ = theScoreViewSettings;
    savedZoom_ = theImageViewSettings.bytes[1];
    theImageViewSettings.bytes[1] = 9;  // 100 %
    // A white background keeps the pane itself out of the magenta count.
    theScoreViewSettings.scorePaneBackground = 0xFFFFFF;
    theScoreViewSettings.controllerMode = 0;
    // This state is reached through a reference and outlives a window, so it is cleared before and
    // after each test. In these tests 1 follows playback in a window that was not split, 2 means
    // playback took the image pane away, and 0 means there is nothing to bring back.
    PlaybackSplitState() = 0;
  }
  void TearDown() override {
    docTemplate.CloseAllDocuments();
    // Widgets released with deleteLater are destroyed only when this event is delivered. Doing it
    // here ends them before the settings are restored and while the links, a member of the
    // fixture, still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    theScoreViewSettings = savedViewSettings_;
    theImageViewSettings.bytes[1] = savedZoom_;
    PlaybackSplitState() = 0;
    ScoreDocTest::TearDown();
  }

  // A dense score of two systems a page over two pages, in a window; its view.
  CEMFView* OpenScore() {
    const QString path = dir.file("Followed.enf");
    ScoreStore* store = ScoreStoreCreate();
    bool ok = false;
    {
      // The inner block ends the score object before the store it works on is destroyed.
      CEMFScore score(store);
      score.SetScoreHeader(ScoreStoreInit(store));
      ok = BuildDenseScore(score, 2, 2);
      CursorReset(score.GetHeader(), 0);
      // The write is skipped if building failed, and a result other than 1 counts as failure.
      // Either way the function returns null, which the tests check before they go on.
      ok = ok && score.WriteEnf(path) == 1;
    }
    ScoreStoreDestroy(store);
    if (!ok) return nullptr;
    auto* doc = qobject_cast<CEMFDoc*>(docTemplate.OpenDocumentFile(path));
    if (!doc) return nullptr;
    auto* view = qobject_cast<CEMFView*>(doc->FirstView());
    // A fixed window size keeps the pixel counts and the scroll range from depending on a default
    // size. The events are processed afterwards so that the layout has settled before a test looks
    // at the view.
    if (view) qobject_cast<CEMFFrame*>(view->GetParentFrame())->resize(900, 700);
    QApplication::processEvents();
    return view;
  }

  // The n-th note of the staff at the address (the row is put back).
  static PlayedNote NoteOf(CEMFScore& score, int row, uint32_t address, int n) {
    CCursorGuard guard(&score, row, false);
    // A set 0x8000 bit means the seek failed. The result then has -1 in each field, and the guard
    // still puts the row back.
    if (score.SeekStaffAddress(row, address) & 0x8000) return {};
    uint8_t* s = CursorStream(score.GetHeader(), row);
    PlayedNote found;
    for (int at = 0; s && at < StreamSendOffset(s);) {
      const uint8_t* rec = StreamRecordAt(s, at);
      const std::string tag(reinterpret_cast<const char*>(rec), 4);
      // A new column forgets the stem of the one before, so a note is never paired with a stem
      // from another column.
      if (tag == "vrte") found.column = at, found.stem = -1;
      if (tag == "stem") found.stem = at;
      // The count goes down only at notes that have a stem, so n starts at zero. With n = 1 the
      // first note compares 1 and leaves 0, and the second compares 0 and is returned.
      if (tag == "not~" && found.stem >= 0 && n-- == 0) return PlayedNote{found.column, found.stem, at};
      int next = at;
      // A step that fails or does not move forward ends the walk, which keeps a bad record from
      // looping forever.
      if (!StreamStepRecord(s, &next) || next <= at) break;
      at = next;
    }
    return {};
  }
  static int MagentaPixels(CEMFView* view) {
    // Grabbing the viewport renders it afresh, so the count shows what the view paints now,
    // without waiting for a pending repaint.
    const QImage shot = view->Viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QRgb p = shot.pixel(x, y);
        // The limits are loose so that antialiased edges still count as highlight: strong red and
        // blue with little green. Black notation fails on red and white paper fails on green.
        if (qRed(p) > 200 && qGreen(p) < 90 && qBlue(p) > 200) ++count;
      }
    return count;
  }
  static HighlightKey KeyOf(CEMFScore& score, int row, uint32_t address, const PlayedNote& n) {
    CCursorGuard guard(&score, row, false);
    // The key is built from the row's own position plus the two offsets, so the row has to stand
    // on the staff first. The guard returns it to where the view had it.
    score.SeekStaffAddress(row, address);
    return MakeHighlightKey(score, row, n.column, n.stem);
  }

  DocTemplate docTemplate{129, [] { return new CEMFDoc; }, [] { return new CEMFFrame; }, [] { return new CEMFView; }};
  FollowLinks links;
  // Declared after the links, so it is destroyed first and uninstalls them before the object goes
  // away.
  ScopedService<ScoreViewLinks> linksInstalled{SetScoreViewLinks, &links};

 private:
  ScoreViewSettings savedViewSettings_{};
  uint8_t savedZoom_ = 0;
};

}  // namespace

TEST_F(FollowViewTest, APlayedNoteIsMagentaUntilItsNoteOff) {
  CEMFView* view = OpenScore();
  ASSERT_NE(view, nullptr);
  CEMFScore& score = *view->GetScore();
  const uint32_t staff = PackStaffAddress(0, 0, 0, 0);
  const PlayedNote n = NoteOf(score, view->Row(), staff, 0);
  ASSERT_GE(n.note, 0);
  // With nothing magenta before playback, whatever is counted later comes from the highlight.
  ASSERT_EQ(MagentaPixels(view), 0);

  // The message carries the note's record offset in the first parameter and the packed staff
  // address in the second. It is posted, so nothing happens until the view's posted events are
  // sent on the next line.
  PostWindowMessage(view, follow::kPlayNoteOn, static_cast<uintptr_t>(n.note), static_cast<intptr_t>(staff));
  QCoreApplication::sendPostedEvents(view);
  EXPECT_EQ(links.countedDown, 1);
  // The ring entry is found by column and stem, not by the note, which is why the whole stem group
  // lights up.
  EXPECT_EQ(score.highlight.Contains(KeyOf(score, view->Row(), staff, n)), 1);
  EXPECT_FALSE(view->LastInvalidation().rect.isEmpty()) << "only the stem group is repainted";
  EXPECT_EQ(score.lastPlayedAddress, staff);
  EXPECT_GT(MagentaPixels(view), 10);
  EXPECT_EQ(PlaybackSplitState(), 1) << "a window that was not split";

  // Note-off takes the same two values as note-on, and it must find the same entry from them. The
  // countdown goes up once more, to 2.
  view->OnPlayNoteOff(static_cast<uintptr_t>(n.note), static_cast<intptr_t>(staff));
  EXPECT_EQ(links.countedDown, 2);
  EXPECT_EQ(score.highlight.Begin(), score.highlight.End());
  EXPECT_EQ(MagentaPixels(view), 0);
}

TEST_F(FollowViewTest, OffsetsThatNameNoNoteOrColumnAreIgnored) {
  CEMFView* view = OpenScore();
  ASSERT_NE(view, nullptr);
  CEMFScore& score = *view->GetScore();
  const uint32_t staff = PackStaffAddress(0, 0, 0, 0);
  const PlayedNote n = NoteOf(score, view->Row(), staff, 0);
  ASSERT_GE(n.note, 0);
  // The events name places by raw offset and address, so the view has to check that a note record
  // really starts there. Each case breaks one part of that: the offset is off a record boundary,
  // on another kind of record or out of range, or the address names a wrong part or staff.
  const struct {
    const char* name;
    int offset;
    uint32_t address;
  } cases[] = {
      {"inside a note record (the score was edited)", n.note + 2, staff},
      {"a stem", n.stem, staff},
      {"past the records", 0x7000, staff},
      {"no record", 0, staff},
      {"another part", n.note, PackStaffAddress(3, 0, 0, 0)},
      {"a staff that does not exist", n.note, PackStaffAddress(0, 0, 0, 40)},
  };
  for (const auto& c : cases) {
    view->OnPlayNoteOn(static_cast<uintptr_t>(c.offset), static_cast<intptr_t>(c.address));
    EXPECT_EQ(score.highlight.Begin(), score.highlight.End()) << c.name;
  }
  EXPECT_EQ(MagentaPixels(view), 0);
}

TEST_F(FollowViewTest, LyricsMarkTheirLineAndOtherPagesOnlyLeaveTheRing) {
  CEMFView* view = OpenScore();
  ASSERT_NE(view, nullptr);
  CEMFScore& score = *view->GetScore();
  const int row = view->Row();
  const uint32_t staff = PackStaffAddress(0, 0, 0, 0);
  const PlayedNote n = NoteOf(score, row, staff, 0);
  ASSERT_GE(n.column, 0);
  const struct {
    uint32_t lineBits;
    int line;
  } lines[] = {{0, 7}, {1, 0}, {3, 2}, {7, 6}};
  for (const auto& l : lines) {
    view->OnPlayLyric(static_cast<uintptr_t>(n.column), static_cast<intptr_t>(staff | l.lineBits << 29));
    EXPECT_EQ(score.highlight.GetCellValue(KeyOf(score, row, staff, PlayedNote{n.column, 0, 0})), l.line)
        << "code " << l.lineBits;
  }

  // A note-off of a page the view does not show only leaves the ring.
  const uint32_t secondPage = PackStaffAddress(0, 1, 0, 0);
  // The entry is added directly, not through a note-on, because a note-on for the second page
  // would turn the view to that page.
  const HighlightKey far{static_cast<int16_t>(n.column), static_cast<int16_t>(n.stem), secondPage, 0};
  score.highlight.AddOrRemove(far, true);
  const auto before = view->LastInvalidation();
  view->OnPlayNoteOff(static_cast<uintptr_t>(n.note), static_cast<intptr_t>(secondPage));
  EXPECT_EQ(score.highlight.Contains(far), 0);
  EXPECT_EQ(view->LastInvalidation().rect, before.rect) << "nothing is drawn";
  EXPECT_EQ(score.GetPageIndex(row), 0);
}

// A syllable's mark goes when the next syllable of its staff is sung: its area is repainted.
TEST_F(FollowViewTest, TheNextSyllableOfAStaffErasesThePreviousMark) {
  CEMFView* view = OpenScore();
  ASSERT_NE(view, nullptr);
  CEMFScore& score = *view->GetScore();
  const int row = view->Row();
  const uint32_t staff = PackStaffAddress(0, 0, 0, 0);
  const PlayedNote a = NoteOf(score, row, staff, 0);
  PlayedNote b;
  // Notes of one chord share a column, so this looks on until a note lies in another one. A failed
  // lookup gives column -1 and the search continues, up to the sixteenth note.
  for (int n = 1; n < 16 && (b.column < 0 || b.column == a.column); ++n) b = NoteOf(score, row, staff, n);
  ASSERT_GE(a.column, 0);
  ASSERT_GT(b.column, a.column);
  view->OnPlayLyric(static_cast<uintptr_t>(a.column), static_cast<intptr_t>(staff));
  view->OnPlayLyric(static_cast<uintptr_t>(a.column), static_cast<intptr_t>(staff));
  // The rectangle is taken after the first syllable was sent twice. If the last invalidation after
  // the next syllable equals it, the old syllable's area was repainted too, not just the new
  // one's.
  const auto first = view->LastInvalidation().rect;
  view->OnPlayLyric(static_cast<uintptr_t>(b.column), static_cast<intptr_t>(staff));
  EXPECT_EQ(score.highlight.GetCellValue(KeyOf(score, row, staff, PlayedNote{b.column, 0, 0})), 7);
  // A cell value of -1 means that the ring has no mark for this key. Lyric keys have stem 0, so
  // they stay apart from the marks of stems.
  EXPECT_EQ(score.highlight.GetCellValue(KeyOf(score, row, staff, PlayedNote{a.column, 0, 0})), -1);
  EXPECT_EQ(view->LastInvalidation().rect, first) << "the first syllable is drawn again, unmarked";
}

TEST_F(FollowViewTest, TheFirstNoteOfTheNextPageTurnsThePage) {
  CEMFView* view = OpenScore();
  ASSERT_NE(view, nullptr);
  CEMFScore& score = *view->GetScore();
  const uint32_t secondPage = PackStaffAddress(0, 1, 0, 0);
  // The lookup moves the row to the second page and back again, so the view still shows the first
  // page when the note arrives.
  const PlayedNote n = NoteOf(score, view->Row(), secondPage, 0);
  ASSERT_GE(n.note, 0);
  view->OnPlayNoteOn(static_cast<uintptr_t>(n.note), static_cast<intptr_t>(secondPage));
  EXPECT_EQ(score.GetPageIndex(view->Row()), 1);
  // An empty rectangle stands for the whole view. After a page turn, repainting one stem group
  // would leave the old page on screen.
  EXPECT_TRUE(view->LastInvalidation().rect.isEmpty()) << "the whole view";
  EXPECT_TRUE(view->LastInvalidation().erase);
  EXPECT_GT(MagentaPixels(view), 10) << "the repaint shows the mark";
}

TEST_F(FollowViewTest, ClearMarksErasesEveryMarkAndBringsTheImagePaneBack) {
  CEMFView* view = OpenScore();
  ASSERT_NE(view, nullptr);
  CEMFScore& score = *view->GetScore();
  const uint32_t staff = PackStaffAddress(0, 0, 1, 0);
  for (int i = 0; i < 3; ++i) {
    const PlayedNote n = NoteOf(score, view->Row(), staff, i);
    ASSERT_GE(n.note, 0);
    view->OnPlayNoteOn(static_cast<uintptr_t>(n.note), static_cast<intptr_t>(staff));
  }
  // The ring holds one entry for each stem, so a count of 3 also shows that the three notes belong
  // to three different stems.
  EXPECT_EQ(score.highlight.End() - score.highlight.Begin(), 3);
  ASSERT_GT(MagentaPixels(view), 10);

  // A window whose image pane playback took away.
  links.hasImage = true;
  CEMFSplitter* splitter = qobject_cast<CEMFFrame*>(view->GetParentFrame())->Splitter();
  // The state is set by hand to what playback leaves after it closes an image pane, so no playback
  // has to be run first.
  PlaybackSplitState() = 2;
  links.idle = false;
  const int counted = links.countedDown;
  view->OnPlayClearMarks();
  EXPECT_EQ(links.countedDown, counted + 1);
  EXPECT_EQ(score.highlight.Begin(), score.highlight.End());
  EXPECT_EQ(MagentaPixels(view), 0);
  EXPECT_EQ(PlaybackSplitState(), 2) << "still playing: the pane waits";
  EXPECT_EQ(score.GetSystemIndex(0), 1) << "row 0 stands on the last played staff";

  links.idle = true;
  view->OnPlayClearMarks();
  EXPECT_EQ(PlaybackSplitState(), 0);
  // The pane comes back through an event posted to the splitter. Without delivering it the count
  // would still be that of the unsplit window.
  QCoreApplication::sendPostedEvents(splitter);
  EXPECT_EQ(splitter->count(), 2) << "the image pane is back";
}

TEST_F(FollowViewTest, PlaybackCommandsNeedAPartnerAndKeepThePlayRange) {
  CEMFView* view = OpenScore();
  ASSERT_NE(view, nullptr);
  CEMFScore& score = *view->GetScore();
  for (const bool partner : {false, true}) {
    links.hasPartner = partner;
    for (const unsigned id : {22441u, 32872u, 32873u})
      EXPECT_EQ(UpdateCommand(*view, id).Enabled(), partner) << id << " partner " << partner;
  }
  // Rewind: row 0 back to the first staff of the first page.
  ScoreHeader* h = score.GetHeader();
  // Row 0 is first moved to the second page, second system and second staff, so that each of the
  // three zeros checked after Rewind is a real change.
  ASSERT_TRUE(score.SeekStaffAddress(0, PackStaffAddress(0, 1, 1, 1)) != 0x8000);
  ASSERT_TRUE(DispatchCommand(*view, 22441));
  EXPECT_EQ(links.calls, "rewind ");
  EXPECT_EQ(CursorGetPageIndex(h, 0), 0);
  EXPECT_EQ(CursorGetSystemIndex(h, 0), 0);
  EXPECT_EQ(CursorGetStaffIndex(h, 0), 0);

  // Set Play Range with nothing selected: the stored range is offered; Cancel changes nothing.
  links.calls.clear();
  // The answer is still null here, so the dialog is cancelled: the offer is recorded, but neither
  // a range nor a loop call follows.
  ASSERT_TRUE(DispatchCommand(*view, 32881));
  EXPECT_EQ(links.offered.first, score.ToDisplayMeasure(0));
  EXPECT_EQ(links.calls, "");
  ScoreViewLinks::PlayRangeRequest range;
  // The dialog works in displayed measure numbers while the view and the links keep measure
  // indexes. The answer is therefore converted here, and the checks below expect plain 2 and 3.
  range.first = score.ToDisplayMeasure(2);
  range.last = score.ToDisplayMeasure(3);
  range.loop = 1;
  links.answer = &range;
  ASSERT_TRUE(DispatchCommand(*view, 32881));
  const int highest = links.offered.highest;
  EXPECT_GT(highest, 3) << "the part's last measure";
  EXPECT_EQ(links.calls, "range 2-3 loop 1 ");
  EXPECT_EQ(view->PlayFirst(), 2);
  EXPECT_EQ(view->PlayLast(), 3);
  // With a range kept the whole part is still offered (the range's end used to be the highest).
  links.answer = nullptr;
  links.calls.clear();
  ASSERT_TRUE(DispatchCommand(*view, 32881));
  EXPECT_EQ(links.offered.highest, highest);
  EXPECT_EQ(links.offered.last, 3);
  links.answer = &range;
  // Lock to Time Signature gives the range again.
  links.calls.clear();
  ASSERT_TRUE(DispatchCommand(*view, kCmdLockToTimeSignature));
  EXPECT_EQ(links.calls, "range 2-3 ");
  // Play All clears it.
  range.playAll = true;
  range.loop = 0;
  links.calls.clear();
  ASSERT_TRUE(DispatchCommand(*view, 32881));
  EXPECT_EQ(links.calls, "range 0-0 loop 0 ");
  EXPECT_EQ(view->PlayFirst(), 0);
}

// Play on the image pane plays the score pane's score and follows it there, and the image pane goes
// for the time of the playback; Play while the partner plays only pauses it.
TEST_F(FollowViewTest, PlayOnTheImagePaneFollowsTheScorePaneAndPlayWhilePlayingOnlyPauses) {
  CEMFView* view = OpenScore();
  ASSERT_NE(view, nullptr);
  links.hasImage = true;
  links.hasPartner = true;
  CEMFSplitter* splitter = qobject_cast<CEMFFrame*>(view->GetParentFrame())->Splitter();
  ASSERT_EQ(splitter->SplitRow(64), 1);
  CEMFView* image = splitter->Pane(0);
  ASSERT_TRUE(image && image->IsImagePane());
  links.followWindow = nullptr;
  // The command goes to the image pane, yet the window registered for following has to be the
  // score view, since that is where the marks are drawn.
  ASSERT_TRUE(DispatchCommand(*image, 32869));
  // The image pane is removed by posted events. From here on its pointer must not be used, which
  // is why the next Play goes to the score view.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(links.calls, "play ");
  EXPECT_EQ(links.followWindow, view);
  EXPECT_EQ(PlaybackSplitState(), 2);
  EXPECT_EQ(splitter->count(), 1) << "the image pane is gone while it plays";

  links.busy = true;
  links.calls.clear();
  // Cleared so that a new registration would show: a Play that only pauses must leave the
  // following window as it was.
  links.followWindow = nullptr;
  ASSERT_TRUE(DispatchCommand(*view, 32869));
  EXPECT_EQ(links.calls, "play (no render) ") << "pauses";
  EXPECT_EQ(links.followWindow, nullptr) << "the following window stays";
  EXPECT_EQ(PlaybackSplitState(), 2);
}

// Play Score (Space, or posted by the partner) renders again only from the main window's active
// frame; a window in the background plays what was rendered last.
TEST_F(FollowViewTest, PlayScoreRendersOnlyFromTheActiveFrame) {
  CEMFView* view = OpenScore();
  ASSERT_NE(view, nullptr);
  MdiChildFrame* frame = view->GetParentFrame();
  ASSERT_NE(frame, nullptr);
  links.hasPartner = true;
  ASSERT_TRUE(DispatchCommand(*view, 32922));
  // The test runs through three stages: no main window, a main window that does not hold this
  // frame, and one where the frame is active. Only the last may render again.
  EXPECT_EQ(links.calls, "play (no render) ") << "no main window";
  AppBase app;
  MainFrameBase main;
  app.SetMainFrame(&main);
  links.calls.clear();
  ASSERT_TRUE(DispatchCommand(*view, 32922));
  EXPECT_EQ(links.calls, "play (no render) ") << "not the main window's frame";
  main.AddChildFrame(frame);
  main.MdiArea()->setActiveSubWindow(frame);
  ASSERT_EQ(main.MDIGetActive(), frame);
  links.calls.clear();
  ASSERT_TRUE(DispatchCommand(*view, 32922));
  ASSERT_TRUE(DispatchCommand(*view, 32869));
  EXPECT_EQ(links.calls, "play play ");
  // The main window is a local and goes before the fixture closes its documents. Taking the frame
  // out of the MDI area keeps it from being deleted along with its parent.
  main.MdiArea()->removeSubWindow(frame);
}

namespace {
class MapsMidi : public ScoreMidiService {
 public:
  void RefreshMaps(ScoreStore*) override { ++refreshed; }
  int refreshed = 0;
};
// The installed source reads this variable, so a test can change the held keys without installing
// another source.
Qt::KeyboardModifiers g_followModifiers = Qt::NoModifier;
Qt::KeyboardModifiers FollowModifiers() { return g_followModifiers; }
}  // namespace

// Play brings the view's row up to page depth and makes its part current; Console with Shift and
// Ctrl held rebuilds the partner's maps and opens nothing.
TEST_F(FollowViewTest, PlayLeavesTheRowAtPageDepthAndShiftCtrlConsoleRebuildsTheMaps) {
  CEMFView* view = OpenScore();
  ASSERT_NE(view, nullptr);
  CEMFScore& score = *view->GetScore();
  ScoreHeader* h = score.GetHeader();
  // The row is put on a staff of the second page, deeper than page depth, so that Play has
  // something to bring up. It must then stop at page depth without losing the page.
  ASSERT_TRUE(score.SeekStaffAddress(view->Row(), PackStaffAddress(0, 1, 1, 1)) != 0x8000);
  ASSERT_GT(CursorRow(h, view->Row())->depth, kDepthPage);
  links.hasPartner = true;
  ASSERT_TRUE(DispatchCommand(*view, 32869));
  EXPECT_EQ(links.calls, "play ");
  EXPECT_EQ(CursorRow(h, view->Row())->depth, kDepthPage);
  EXPECT_EQ(CursorGetPageIndex(h, view->Row()), 1) << "the row stays on its page";
  EXPECT_EQ(score.ViewState().CurrentPart(), score.GetPartIndex(view->Row()));

  MapsMidi midi;
  ScopedService<ScoreMidiService> midiInstalled{SetScoreMidiService, &midi};
  const ModifierSource previous = SetModifierSource(FollowModifiers);
  g_followModifiers = Qt::ShiftModifier | Qt::ControlModifier;
  links.calls.clear();
  // This console command opens the console when no keys are held. With Shift and Ctrl it has to
  // refresh the maps once and leave the log empty.
  ASSERT_TRUE(DispatchCommand(*view, 32872));
  EXPECT_EQ(midi.refreshed, 1);
  EXPECT_EQ(links.calls, "") << "no console";
  g_followModifiers = Qt::NoModifier;
  ASSERT_TRUE(DispatchCommand(*view, 32873));
  EXPECT_EQ(links.calls, "console 1 ");
  SetModifierSource(previous);
}

// Playback starting on a system scrolled out of sight brings it into the view.
TEST_F(FollowViewTest, PlaybackStartingOffScreenScrollsToIt) {
  CEMFView* view = OpenScore();
  ASSERT_NE(view, nullptr);
  CEMFScore& score = *view->GetScore();
  const uint32_t first = PackStaffAddress(0, 0, 0, 0);
  const PlayedNote n = NoteOf(score, view->Row(), first, 0);
  ASSERT_GE(n.note, 0);
  // The target lies far below the page, so the origin is read back to learn where the view really
  // stopped. It must be more than 200 down, or the first system could still be in sight.
  view->ScrollToPagePoint(QPoint(0, 100000));
  const int scrolled = view->GetPageOrigin().y();
  ASSERT_GT(scrolled, 200) << "the first system is out of sight";
  view->OnPlayNoteOn(static_cast<uintptr_t>(n.note), static_cast<intptr_t>(first));
  // The page is still the first one, so the note came into sight by scrolling and not by a page
  // turn.
  EXPECT_EQ(score.GetPageIndex(view->Row()), 0);
  EXPECT_LT(view->GetPageOrigin().y(), scrolled);
  EXPECT_GT(MagentaPixels(view), 10) << "the played note is in sight";
}
