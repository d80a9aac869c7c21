// The routing of the timer library's notifications to the current MIDI document.
#include "playback/engine_notify_routing.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <string>
#include <vector>

#include "platform/timer_library.h"
#include "platform/window_message.h"

namespace {

// Records what the routing asked of the document, in order.
class RoutingRecordingTarget : public EngineNotifyTarget {
 public:
  // The log keeps w and l in decimal, so 0x01000005 appears in the expected calls as 16777221.
  void OnEnginePeriod(uintptr_t w, intptr_t l) override { Log("period", w, l); }
  bool FollowPlayedEvent(uint32_t w, int32_t l) override {
    Log("follow", w, l);
    if (reenter) {
      // Cleared before the nested call, so that a replayed notification reaching this method again
      // does not nest once more.
      reenter = false;
      // A notification handled while this one runs (a nested message loop).
      results.push_back(router->Route(nestedMsg, 0, 0));
    }
    // Accepts a top byte below 0x80: 0x01000005 has 1 and is followed, 0x85000002 has 0x85 and is
    // refused. The value -1 has 0xFF there and passes only through the second test.
    return (static_cast<uint32_t>(l) >> 24) < 0x80 || l == -1;
  }
  // A false argument is logged as a refill. The router sends it after each played event in the
  // table, also after a refused one.
  void OnEngineTakenEvent(bool taken) override { Log(taken ? "taken" : "refill", 0, 0); }
  void OnInputEvent(uintptr_t w, intptr_t l) override { Log("input", w, l); }
  void OnEngineReport(uint32_t msg, uintptr_t w, intptr_t l) override { Log("report " + std::to_string(msg), w, l); }
  void Log(const std::string& what, uintptr_t w, intptr_t l) {
    calls.push_back(what + " " + std::to_string(w) + " " + std::to_string(l));
  }

  std::vector<std::string> calls;
  std::vector<intptr_t> results;
  EngineNotifyRouter* router = nullptr;
  bool reenter = false;
  uint32_t nestedMsg = 0;
};

// The router asks for its target through the function below, so a test takes the document away by
// clearing this pointer.
RoutingRecordingTarget* g_target = nullptr;
EngineNotifyTarget* CurrentRecordingTarget() { return g_target; }

struct RoutingFixture : public testing::Test {
  void SetUp() override {
    g_target = &target;
    target.router = &router;
    // This count is a global that outlives the router of one test; a value left over would make
    // the next test's notifications count as nested.
    EngineNotifyBusy = 0;
  }
  void TearDown() override { g_target = nullptr; }
  RoutingRecordingTarget target;
  EngineNotifyRouter router{CurrentRecordingTarget};
};

using EngineNotifyRouting = RoutingFixture;

}  // namespace

TEST_F(EngineNotifyRouting, EachNotificationReachesItsHandler) {
  const struct {
    uint32_t msg;
    uintptr_t w;
    intptr_t l;
    intptr_t result;
    std::vector<std::string> calls;
  } cases[] = {
      {WM_PERIOD, 0, 480, 1, {"period 0 480"}},
      {WM_EVENTPLAYED, 3, 0x01000005, 1, {"follow 3 16777221", "refill 0 0"}},
      {WM_EVENTPLAYED, 0, -1, 1, {"follow 0 -1", "refill 0 0"}},
      // A track byte of 0x80 or more is refused, yet the buffer is refilled.
      {WM_EVENTPLAYED, 0, static_cast<intptr_t>(static_cast<int32_t>(0x85000002u)), 1,
       {"follow 0 -2063597566", "refill 0 0"}},
      {WM_TAKENEVENT, 0, 0, 1, {"taken 0 0"}},
      {WM_INPUTEVENT, 1, 2, 1, {"input 1 2"}},
      {WM_CURRENTTIME, 0, 960, 1, {"report 1290 0 960"}},
      {WM_METAEVENT, 0x100, 500000, 1, {"report 1291 256 500000"}},
      {WM_SETEVENTCHANNEL, 7, 0, 1, {"report 1296 7 0"}},
      {0x50F, 0, 0, -1, {}},
  };
  for (const auto& c : cases) {
    target.calls.clear();
    EXPECT_EQ(router.Route(c.msg, c.w, c.l), c.result) << std::hex << c.msg;
    EXPECT_EQ(target.calls, c.calls) << std::hex << c.msg;
    // Must hold on the unknown message's path too, or later notifications would be dropped as
    // nested.
    EXPECT_EQ(EngineNotifyBusy, 0u);
  }
}

// The answer is 1 even with no target, so the result alone does not show that a message was
// handled; the empty log settles it.
TEST_F(EngineNotifyRouting, WithoutADocumentNothingHappens) {
  g_target = nullptr;
  for (uint32_t msg : {WM_PERIOD, WM_EVENTPLAYED, WM_TAKENEVENT, WM_INPUTEVENT, WM_CURRENTTIME})
    EXPECT_EQ(router.Route(msg, 0, 0), 1) << std::hex << msg;
  EXPECT_TRUE(target.calls.empty());
}

TEST_F(EngineNotifyRouting, ANotificationDroppedWhileBusyIsPostedAgain) {
  for (uint32_t nested : {WM_EVENTPLAYED, WM_TAKENEVENT, WM_INPUTEVENT}) {
    target.calls.clear();
    target.results.clear();
    target.reenter = true;
    target.nestedMsg = nested;
    EXPECT_EQ(router.Route(WM_EVENTPLAYED, 0, 0x00000003), 1);
    ASSERT_EQ(target.results.size(), 1u);
    EXPECT_EQ(target.results[0], 0) << "dropped while busy, " << std::hex << nested;
    // Taken after the outer call has logged its own follow and refill, so further growth can come
    // only from the posted copy.
    const size_t before = target.calls.size();
    QCoreApplication::sendPostedEvents(&router);
    EXPECT_GT(target.calls.size(), before) << "handled once the first finished, " << std::hex << nested;
    EXPECT_EQ(EngineNotifyBusy, 0u);
  }
}

TEST_F(EngineNotifyRouting, PostedNotificationsAreRoutedAndOthersGetTheDefault) {
  PostWindowMessage(&router, WM_TAKENEVENT);
  // The unknown message leaves no entry, so the log must hold the taken event alone.
  PostWindowMessage(&router, 0x50F);
  QCoreApplication::sendPostedEvents(&router);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"taken 0 0"}));
}
