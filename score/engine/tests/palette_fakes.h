// Fakes of the palette, the tempo dialog and the playback bridge for the palette edit tests, and
// an editing fixture that installs them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/ui/testing/dialog_answers.h"
#include "platform/testing/scoped_service.h"
#include "score/engine/palette_dispatch.h"
#include "score/engine/tempo_dialog.h"
#include "score/engine/tests/engine_fixture.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/score_blocks.h"
#include "score/model/undo_journal.h"

class FakePaletteState : public PaletteStateService {
 public:
  uint32_t ModeFlags() override { return mode; }
  void SetModeFlags(uint32_t mask, uint32_t bits) override { mode = (mode & ~mask) | (bits & mask); }
  uint8_t ToolFlags(int tool) override {
    return tool >= 16400 && tool <= 16572 ? flags[static_cast<size_t>(tool - 16400)] : 0;
  }
  void ChooseTool(int tool) override {
    chosen = tool;
    chosenTools.push_back(tool);
  }
  void ClearToolSelection(int) override { chosenTools.clear(); }
  void Select(int tool) { flags[static_cast<size_t>(tool - 16400)] = 0x60; }

  uint32_t mode = palette_tool::kInsert;
  std::array<uint8_t, 173> flags{};
  int chosen = 0;
  std::vector<int> chosenTools;
};

// Answers the real Tempo dialog while it lives: the values shown are kept and counted, the answer
// given on OK.
class FakeTempoDialog {
 public:
  bool ok = true;
  MetronomeValues answer{4, 96};
  MetronomeValues seen;
  int runs = 0;

 private:
  DialogAnswerer<CTempoDlg> answerer_{[this](CTempoDlg& d) {
    seen = MetronomeValues{d.Beat(), d.BeatsPerMinute()};
    ++runs;
    if (!ok) return false;
    uint8_t* rec = d.Mark().GetRecord();
    Put16(rec, tempo_mark::kBeatDuration, answer.beat);
    Put16(rec, tempo_mark::kBpm, answer.tempo);
    return true;
  }};
};

// Logs what the engine asks of playback.
class LoggingBridge : public NullPlaybackBridge {
 public:
  int EnablePlaybackRendering(int on) override {
    log.push_back(on ? "rendering on" : "rendering off");
    return NullPlaybackBridge::EnablePlaybackRendering(on);
  }
  void RenderStaffPlayback(ScoreHeader*, int row) override { log.push_back("staff " + std::to_string(row)); }
  void RenderRecordPlayback(ScoreHeader*, int, int offset) override { log.push_back("record " + std::to_string(offset)); }
  std::vector<std::string> log;
};

class PaletteFixture : public EditingFixture {
 protected:
  FakePaletteState palette;
  FakeTempoDialog dialog;
  LoggingBridge bridge;

 private:
  ScopedService<PaletteStateService> paletteInstalled_{SetPaletteStateService, &palette};
  ScopedService<ScorePlaybackBridge> bridgeInstalled_{SetScorePlaybackBridge, &bridge};
  ScorePlaybackBridge* const partnerSet_ = storePartner = &bridge;
};
