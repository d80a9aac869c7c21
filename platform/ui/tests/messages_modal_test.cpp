/*
 * Checks the delivery of window messages between Qt objects and the answering of modal dialogs
 * without a user. A receiver object records what reaches it, so that posted messages can be seen
 * to wait for the event loop while sent ones arrive during the call. The dialog tests queue
 * scripts or rely on the default button, then compare the result of RunModal and its log.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <thread>

#include "platform/ui/modal.h"
#include "platform/window_message.h"

namespace {

class Receiver : public QObject {
 public:
  std::vector<std::tuple<uint32_t, uintptr_t, intptr_t>> got;

 protected:
  void customEvent(QEvent* e) override {
    // Other custom events give nullptr here and are not recorded.
    if (auto* m = AsWindowMessage(e)) {
      got.emplace_back(m->msg, m->wParam, m->lParam);
      // Twice wParam, a value the sender can tell from the 0 it gets without a target.
      m->result = static_cast<intptr_t>(m->wParam) * 2;
    }
  }
};

}  // namespace

TEST(WindowMessages, PostedFromAnotherThreadArriveInOrder) {
  Receiver r;
  std::thread t([&] {
    for (int i = 0; i < 5; ++i) PostWindowMessage(&r, 0x506 + i, i, -i);
  });
  // After the join all five messages are posted, and the list is read with no other thread
  // running.
  t.join();
  EXPECT_TRUE(r.got.empty()) << "posted messages wait for the event loop";
  QCoreApplication::processEvents();
  ASSERT_EQ(r.got.size(), 5u);
  // The last turn has i = 4: message 0x506 + 4 = 0x50A with lParam -4.
  EXPECT_EQ(std::get<0>(r.got[4]), 0x50Au);
  EXPECT_EQ(std::get<2>(r.got[4]), -4);
}

TEST(WindowMessages, SendReturnsTheReceiversResult) {
  Receiver r;
  EXPECT_EQ(SendWindowMessage(&r, 0x601, 21, 0), 42);
  ASSERT_EQ(r.got.size(), 1u);
  EXPECT_EQ(SendWindowMessage(nullptr, 0x601, 21, 0), 0);
  EXPECT_FALSE(PostWindowMessage(nullptr, 1));
}

TEST(Modal, ScriptsAnswerInOrderAndRunsAreLogged) {
  // The log outlives a single dialog, so entries of earlier runs would upset the count below.
  ClearModalLog();
  QDialog d;
  d.setWindowTitle("Question");
  d.setProperty("modalText", "Save changes?");
  PushModalScript([](QDialog& dlg) { dlg.done(7); });
  PushModalScript([](QDialog&) {});  // leaves it open: rejected
  EXPECT_EQ(RunModal(d), 7);
  EXPECT_EQ(RunModal(d), QDialog::Rejected);
  // Each run took one script from the front of the queue.
  EXPECT_EQ(PendingModalScripts(), 0);
  ASSERT_EQ(ModalLog().size(), 2);
  EXPECT_EQ(ModalLog()[0], QStringLiteral("Question: Save changes?"));
}

TEST(Modal, HeadlessWithoutScriptPressesTheDefaultButton) {
  ASSERT_TRUE(IsHeadless());
  QDialog d;
  auto* b = new QPushButton("Go", &d);
  b->setDefault(true);
  // The result 3 can come only from this click handler; a dialog that was merely closed would give
  // Rejected.
  QObject::connect(b, &QPushButton::clicked, &d, [&] { d.done(3); });
  EXPECT_EQ(RunModal(d), 3);
}
