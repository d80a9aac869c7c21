#include <gtest/gtest.h>

#include "platform/clipboard.h"
#include "platform/testing/scoped_service.h"
#include "platform/ui/system_clipboard.h"

namespace {

TEST(ClipboardTest, FormatNamesBecomeLowerCaseMimeTypes) {
  EXPECT_EQ(ClipboardMimeType("EMFD"), "application/x-orvanta-emfd");
  EXPECT_EQ(ClipboardMimeType("MIDI_EDIT"), "application/x-orvanta-midi_edit");
}

// Both clipboards: a block reads back byte for byte, another format is absent, and a new block
// replaces the old one whatever its format.
void CheckBlocks(ClipboardService& clipboard) {
  ScopedService scoped(SetClipboardService, &clipboard);
  const QByteArray block("EM\0FD\xff", 6);
  ASSERT_TRUE(SetClipboardBlock("EMFD", block));
  EXPECT_EQ(ClipboardBlock("EMFD"), block);
  EXPECT_FALSE(ClipboardHasBlock("MIDI_EDIT"));

  ASSERT_TRUE(SetClipboardBlock("MIDI_EDIT", QByteArray("x")));
  EXPECT_FALSE(ClipboardHasBlock("EMFD"));
  EXPECT_EQ(ClipboardBlock("MIDI_EDIT"), QByteArray("x"));

  ASSERT_TRUE(SetClipboardBlock("EMFD", QByteArray()));
  EXPECT_TRUE(ClipboardHasBlock("EMFD"));  // an empty block is still a block
}

TEST(ClipboardTest, InProcessClipboardHoldsOneBlock) {
  InProcessClipboard clipboard;
  EXPECT_FALSE(clipboard.Data(ClipboardMimeType("EMFD")));
  ASSERT_NO_FATAL_FAILURE(CheckBlocks(clipboard));
}

TEST(ClipboardTest, SystemClipboardHoldsOneBlock) {
  ASSERT_NO_FATAL_FAILURE(CheckBlocks(TheSystemClipboard()));
}

}  // namespace
