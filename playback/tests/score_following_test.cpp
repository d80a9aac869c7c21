// The messages an event played by the engine sends to the score view that follows playback.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <utility>
#include <vector>

#include "midi/model/midi_event_kinds.h"
#include "midi/model/score_event_kinds.h"
#include "playback/score_transport.h"
#include "playback/tests/transport_fixture.h"
#include "platform/window_message.h"
#include "score/model/block_cursor.h"

namespace {

struct FollowedMessage {
  uint32_t msg;
  uintptr_t wParam;
  intptr_t lParam;
};

class FollowWindow : public QObject {
 public:
  bool event(QEvent* e) override {
    if (WindowMessageEvent* m = AsWindowMessage(e)) got.push_back({m->msg, m->wParam, m->lParam});
    return true;
  }
  std::vector<FollowedMessage> Take() {
    QCoreApplication::sendPostedEvents(this);
    return std::exchange(got, {});
  }
  std::vector<FollowedMessage> got;
};

class ScoreFollowing : public TransportFixture {
 protected:
  void SetUp() override {
    TransportFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildAndRender());
    ASSERT_EQ(SetScoreFollowWindow(store, header, &window), 1);
    track = doc().TrackOfStaffVoice(0, 1);
  }
  // The engine's reference of the first note-on of the staff's track, or of its note-off.
  int32_t NoteReference(bool off) {
    CMidiTrack* t = doc().sequence.GetTrack(track);
    for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p)) {
      CMidiEvent* e = t->GetEventAt(p);
      if (!e->IsNote() || !e->IsNoteOn() || !e->GetPartner()) continue;
      note = e;
      const ListPos at = off ? e->GetPartner()->list_position() : p;
      return static_cast<int32_t>(uint32_t(track) << 24 | at);
    }
    return -2;
  }
  FollowWindow window;
  int track = 0;
  CMidiEvent* note = nullptr;
};

TEST_F(ScoreFollowing, PlayedNotesReachTheFollowWindowWithTheirStaffAddress) {
  const int32_t on = NoteReference(false);
  ASSERT_NE(on, -2);
  // The address comes from the score note the played note hangs from: staff 3, page 1, system 2.
  auto* keyed = dynamic_cast<CScoreNoteEvent*>(note->prev_event());
  ASSERT_NE(keyed, nullptr);
  keyed->SetScoreKey(3, 1, 2, 0xFF);
  const uint32_t staff = PackStaffAddress(0, 1, 2, 3);
  ASSERT_TRUE(doc().FollowPlayedEvent(0, on));
  ASSERT_TRUE(doc().FollowPlayedEvent(0, NoteReference(true)));
  std::vector<FollowedMessage> got = window.Take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].msg, 0x601u);
  EXPECT_EQ(got[0].wParam, note->GetScorePosition());
  EXPECT_NE(got[0].wParam, 0u);
  EXPECT_EQ(static_cast<uint32_t>(got[0].lParam), staff);
  // The rendered note-off clears the same record's mark at the same address.
  EXPECT_EQ(got[1].msg, 0x602u);
  EXPECT_EQ(got[1].wParam, got[0].wParam);
  EXPECT_EQ(got[1].lParam, got[0].lParam);
  EXPECT_EQ(doc().followCountdown, 2);
  // The end of the played material clears the marks at the last address.
  ASSERT_TRUE(doc().FollowPlayedEvent(0, -1));
  got = window.Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].msg, 0x605u);
  EXPECT_EQ(got[0].wParam, 0u);
  EXPECT_EQ(static_cast<uint32_t>(got[0].lParam), staff);
}

TEST_F(ScoreFollowing, ReferencesOutsideTheSongAndUnplacedEvents) {
  // A track byte of 0x80 or more is negative; a track past the array: refused, nothing posted.
  for (uint32_t t : {0x80u, 0xFFu, 126u}) EXPECT_FALSE(doc().FollowPlayedEvent(0, static_cast<int32_t>(t << 24 | 1))) << t;
  // A slot with no event, a note without a score position, following switched off: nothing.
  EXPECT_TRUE(doc().FollowPlayedEvent(0, static_cast<int32_t>(uint32_t(track) << 24 | 0xFFFF)));
  const int32_t on = NoteReference(false);
  const uint16_t position = note->GetScorePosition();
  note->SetScorePosition(0);
  EXPECT_TRUE(doc().FollowPlayedEvent(0, on));
  note->SetScorePosition(position);
  doc().scoreFollowingOn = 0;
  EXPECT_TRUE(doc().FollowPlayedEvent(0, on));
  EXPECT_TRUE(window.Take().empty());
  EXPECT_EQ(doc().followCountdown, 0);
}

TEST_F(ScoreFollowing, LyricsCarryTheirVerseAboveTheAddress) {
  CMidiTrack* t = doc().sequence.GetTrack(track);
  const uint8_t text[] = {'l', 'a'};
  CMetaEvent lyric(5, 2, text);
  lyric.set_delta(0);
  const ListPos at = lyric.InsertCopyIntoTrack(t, false, 0);
  ASSERT_NE(at, 0u);
  t->GetEventAt(at)->SetScorePosition(40);
  doc().lastFollowedPosition = 0x1234;
  ASSERT_TRUE(doc().FollowPlayedEvent(2, static_cast<int32_t>(uint32_t(track) << 24 | at)));
  const std::vector<FollowedMessage> got = window.Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].msg, 0x607u);
  EXPECT_EQ(got[0].wParam, 40u);
  const uint32_t address = PackStaffAddress(0, 0, 0, 0);
  EXPECT_EQ(static_cast<uint32_t>(got[0].lParam), address | 2u << 29);
  EXPECT_EQ(static_cast<uint32_t>(doc().lastFollowedPosition), address) << "no verse bits kept";
}

}  // namespace
