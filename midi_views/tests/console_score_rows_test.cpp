// Console rows of a song rendered from a score: each change reaches the linked score.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <cstring>
#include <functional>
#include <string>

#include "midi/model/midi_track.h"
#include "midi_views/console_track_rows.h"
#include "midi_views/mid_doc_commands.h"
#include "midi_views/midi_view_services.h"
#include "midi_views/playback_console.h"
#include "midi_views/widgets/console_controls.h"
#include "playback/score_rendering.h"
#include "playback/links/score_write_back.h"
#include "playback/tests/render_fixture.h"
#include "score/model/staff_definitions.h"
#include "score/model/voice_channels.h"

namespace {

class ConsoleScoreRowsTest : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    if (HasFatalFailure()) return;
    savedSink_ = MidiEngineCommandSink();
    MidiEngineCommandSink() = [](uint32_t, uint32_t) {};
    savedColour_ = ConsoleColorDialog();
    // One staff of four quarters on port 0, channel 3, rendered into its track.
    ASSERT_NO_FATAL_FAILURE(BuildStaves(1, 1));
    for (int p : {128, 130, 132, 130}) Chord(4, {p});
    Append(kKindBarl);
    ASSERT_GT(CursorEnterPart(header, kWriteBackRow, 0), 0);
    ASSERT_EQ(VoiceAssignChannel(header, kWriteBackRow, staff_, 0, 0, 2, true), 1);
    uint8_t* table = ScoreGetInstrumentTable(header);
    if (instrument_table::Count(table) == 0) {
      ASSERT_GE(AddInstrument(table), 0);
    }
    header->tempo = 120;
    ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
    doc().SetModifiedFlag(false);
    SetCurrentMidDoc(&doc());
    ShowPlaybackConsole(false, true, false, false);
    ASSERT_NE(ThePlaybackConsole(), nullptr);
    pane_ = ThePlaybackConsole()->pane();
    const int track = doc().TrackOfStaffVoice(0, 1);
    for (int i = 0; i < pane_->RowCount(); ++i)
      if (pane_->RowAt(i)->track() == track) row_ = pane_->RowAt(i);
    ASSERT_NE(row_, nullptr);
    // The track is numbered by the staff's identifier (1), the score's records by its place (0);
    // the row's channel map slot is its channel, the score's voice the one playing that channel.
    int part = -1, identifier = -1;
    doc().StaffVoiceOfTrack(track, &part, &identifier);
    ASSERT_EQ(part, 0);
    ASSERT_NE(identifier, staff_) << "the fixture tells identifier and place apart";
    ASSERT_GT(CursorEnterPart(header, kWriteBackRow, 0), 0);
    for (int v = 0; v < 4 && voice_ < 0; ++v) {
      int port = -1, channel = -1;
      if (VoiceGetChannel(header, kWriteBackRow, staff_, v, &port, &channel) && (port << 4 | channel) == row_->key())
        voice_ = v;
    }
    ASSERT_GE(voice_, 0);
    ASSERT_NE(voice_, row_->voice()) << "the fixture tells slot and voice apart";
  }
  void TearDown() override {
    ShowPlaybackConsole(false, false, false, false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    MidiEngineCommandSink() = savedSink_;
    ConsoleColorDialog() = savedColour_;
    RenderFixture::TearDown();
  }
  const uint8_t* Voice() { return GetVoiceRecord(header, kWriteBackRow, staff_, voice_); }

  CConsoleTrackPane* pane_ = nullptr;
  CConsoleTrackRow* row_ = nullptr;
  static constexpr int staff_ = 0;  // the score's one staff
  int voice_ = -1;
  std::function<void(uint32_t, uint32_t)> savedSink_;
  std::function<bool(QWidget*, uint32_t*)> savedColour_;
};

TEST_F(ConsoleScoreRowsTest, LockMuteAndSoloAreWrittenIntoTheScore) {
  EXPECT_FALSE(row_->control(CConsoleTrackRow::kLock)->isHidden()) << "the lock shows on a linked song";
  ASSERT_NE(Voice(), nullptr);
  pane_->OnLockToggled(*row_, false);
  EXPECT_EQ(VoiceIsActive(header, kWriteBackRow, staff_, voice_), 0);
  pane_->OnLockToggled(*row_, true);
  EXPECT_EQ(VoiceIsActive(header, kWriteBackRow, staff_, voice_), 1);
  pane_->OnMuteToggled(*row_, true);
  EXPECT_EQ(Voice()[voice_record::kMute], 1);
  pane_->OnMuteToggled(*row_, false);
  EXPECT_EQ(Voice()[voice_record::kMute], 0);
  // Solo on makes the voice the score's solo pair and leaves it sounding; off clears the pair.
  pane_->OnSoloToggled(*row_, true);
  EXPECT_EQ(VoiceIsSoloed(header, kWriteBackRow, staff_, voice_), 1);
  EXPECT_EQ(Voice()[voice_record::kMute], 0);
  // Muting another voice keeps the solo pair the score holds.
  if (CConsoleTrackRow* other = pane_->RowCount() > 1 ? pane_->RowAt(pane_->RowAt(0) == row_ ? 1 : 0) : nullptr) {
    if (other->key() != row_->key()) {
      pane_->OnMuteToggled(*other, true);
      EXPECT_EQ(VoiceIsSoloed(header, kWriteBackRow, staff_, voice_), 1);
    }
  }
  pane_->OnSoloToggled(*row_, false);
  EXPECT_EQ(VoiceIsSoloed(header, kWriteBackRow, staff_, voice_), 0);
  EXPECT_FALSE(doc().IsModified()) << "a linked song's clear flag stays clear";
}

TEST_F(ConsoleScoreRowsTest, NameAndColourGoToTheScore) {
  // The name is cut to 25 characters, written as the staff's own name and as the voice's name.
  const QString longName = QStringLiteral("Violoncello and Contrabass together");
  pane_->OnNameEdited(*row_, longName);
  char name[256] = {}, shortName[64] = {};
  ASSERT_EQ(StaffGetNames(header, kWriteBackRow, staff_, name, shortName), 1);
  EXPECT_EQ(std::string(name), longName.left(25).toStdString());
  EXPECT_EQ(static_cast<QLineEdit*>(row_->control(CConsoleTrackRow::kName))->text(), longName.left(25));
  // The colour: only in Part/Color mode; the dialog's colour becomes the part's and the label's.
  doc().colorMode = 2;
  ConsoleColorDialog() = [](QWidget*, uint32_t* colour) {
    *colour = 0x00336699;
    return true;
  };
  pane_->OnColorClicked(*row_);
  EXPECT_EQ(GetPartColor(doc(), 0), 0x00336699);
  EXPECT_EQ(static_cast<CMCColorLabel*>(row_->control(CConsoleTrackRow::kColor))->swatch(), QColor(0x99, 0x66, 0x33));
  // Cancel changes nothing.
  ConsoleColorDialog() = [](QWidget*, uint32_t*) { return false; };
  pane_->OnColorClicked(*row_);
  EXPECT_EQ(GetPartColor(doc(), 0), 0x00336699);
  EXPECT_FALSE(doc().IsModified());
}

}  // namespace
