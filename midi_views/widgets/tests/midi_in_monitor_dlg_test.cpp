/*
 * Plays messages from a second thread and checks what reaches the thru output and the monitor's
 * list, which keeps the newest lines.
 */
#include "midi_views/widgets/midi_in_monitor_dlg.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <thread>

#include "midi/engine/midi_recorder.h"
#include "midi/engine/tests/engine_fixture.h"

namespace {

class MidiInputTest : public EngineTest {};

TEST_F(MidiInputTest, ThruAndMonitorFromTheInputThread) {
  OpenMidiInputs(0x3);
  EXPECT_TRUE(IsMidiInputOpen());
  EXPECT_TRUE(devices.IsInputOpen(1));
  CMidiInMonitorDlg dialog;
  SetMidiThru(true);
  std::thread input([this] {
    // The shift raises the note byte from 3C to 4F. Of twenty lines the last sixteen stay, so the
    // first shows note 40 at time 1004.
    for (int i = 0; i < 20; ++i) devices.Play(0, 0x403C90u + (uint32_t(i) << 8), 1000u + i);
    devices.Play(0, 0xFE);
  });
  input.join();
  SetMidiThru(false);
  EXPECT_EQ(host.thru.size(), 20u) << "active sensing is dropped";
  QCoreApplication::sendPostedEvents(&dialog);
  ASSERT_EQ(dialog.list()->count(), CMidiInMonitorDlg::kMaxLines);
  EXPECT_EQ(dialog.list()->item(0)->text(), QStringLiteral("0001004: 404090 "));
  EXPECT_EQ(dialog.list()->currentRow(), 15);
  // More data extends the last line.
  dialog.AddLine(kMimMoreData, 0x7B0B0, 0);
  EXPECT_EQ(dialog.list()->item(15)->text(), QStringLiteral("0001019: 404F90 07B0B0 "));
  CloseMidiInputs();
  EXPECT_FALSE(IsMidiInputOpen());
}

}  // namespace
