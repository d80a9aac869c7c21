// A one-page score with staves of height 40 for drawing tests, and helpers that append records
// to row 0's staff.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "score/engine/current_store.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/music_font.h"
#include "score/engine/score_engine.h"
#include "score/model/block_cursor.h"
#include "score/model/record_kinds.h"
#include "score/model/staff_stream.h"
#include "score/model/tests/score_fixture.h"
#include "score/engine/record_walk.h"

class EngineFixture : public ScoreFixture {
 protected:
  void SetUp() override {
    ScoreFixture::SetUp();
    SetCurrentScoreStore(store);  // the engine's entry points given no header work on it
    CheckMusicFont();
    RegisterMusicFont();
  }
  void TearDown() override {
    SetCurrentScoreStore(nullptr);
    ScoreFixture::TearDown();
  }
  void Restart() {
    ScoreFixture::Restart();
    SetCurrentScoreStore(store);
  }

  // Staff rectangles of every system are set to (200, top) - (1800, top + height).
  void BuildPage(int systems, int staves, int height = 40) {
    ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, systems, staves));
    for (int s = 0; s < systems; ++s)
      for (int i = 0; i < staves; ++i) {
        ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, s, i, 0, false));
        ShortRect* r = CursorGetStaffRect(header, 0);
        const int top = 300 + s * 400 + i * 150;
        r->Assign(200, top, 1800, top + height);
        CursorGetSystemRect(header, 0)->Assign(200, 300 + s * 400, 1800, 300 + s * 400 + 150 * staves);
      }
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  }

  // A record's extent as left, top, right, bottom.
  static std::vector<int> ExtentOf(const uint8_t* rec) {
    const ShortRect* r = record::Extent(rec);
    return {r->left, r->top, r->right, r->bottom};
  }
};

// An engine over the fixture's score for editing tests, and a one-note chord maker.
class EditingFixture : public EngineFixture {
 protected:
  void StartEngine() { engine = std::make_unique<CScoreEngine>(store, header); }
  void TearDown() override {
    engine.reset();
    EngineFixture::TearDown();
  }
  // A chord column at x with one stem (duration code, flags byte, voice, stem bottom) and one note
  // on a step; the note's offset.
  int AppendChord(int x, int code, int step, int flags, int voice = 0, int stemBottom = 25) {
    const int column = Append(kKindVrte, 24, {x, -10, x + 12, 26});
    Rec(column)[16] = 1;
    const int s = Append(kKindStem, 36, {x, -30, x + 11, stemBottom});
    Rec(s)[16] = static_cast<uint8_t>(code);
    Rec(s)[18] = static_cast<uint8_t>(flags);
    Rec(s)[19] = static_cast<uint8_t>(voice);
    const int n = Append(kKindNote, 18);
    Rec(n)[9] = static_cast<uint8_t>(step);
    // The head stands where the chord layout puts it: right of the line unless the stem is up.
    if (!(flags & 0x08)) Rec(n)[10] = 0x80;
    return n;
  }
  std::vector<uint8_t> StaffBytes() {
    uint8_t* s = CursorStream(header, 0);
    return std::vector<uint8_t>(s, s + stream::kRecords + StreamSendOffset(s));
  }

  std::unique_ptr<CScoreEngine> engine;
};
