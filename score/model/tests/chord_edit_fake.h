// A chord editing service for tests: records relayouts, relinked ties and stem directions, and
// answers with fixed symbol metrics when asked to.
#pragma once

#include <vector>

#include "platform/testing/scoped_service.h"
#include "score/model/chord_columns.h"
#include "score/model/chord_edit_services.h"
#include "score/model/staff_stream.h"

class FakeChordEditing : public ChordEditService {
 public:
  int RelayoutChord(ScoreHeader*, int column) override {
    relayouts.push_back(column);
    return column;
  }
  // Reports no change, so callers keep their positions.
  int RelinkNoteTies(ScoreHeader*, int id) override {
    relinked.push_back(id);
    return 0;
  }
  bool NewNoteMarkEnabled() override { return newNoteMark; }
  // The beam layout turns the chord back and moves it to voice 2.
  void SetChordStemDirection(ScoreHeader* h, int stem, int direction) override {
    directions.push_back(direction);
    uint8_t* rec = StreamRecordAt(CursorStream(h, 0), stem);
    rec[18] ^= kStemUp | kStemDown;
    StemReassignVoice(CursorStream(h, 0), rec, 2);
  }
  void UpdateLyricConnections(ScoreHeader*, int) override {}
  void CheckGlissandos(ScoreHeader*, int) override {}
  int ArticulationValue(int kind) override { return 100 + kind; }
  int RemoveArpeggioPartner(ScoreHeader*, int) override { return 0; }
  int MouseButtons() override { return buttons; }
  // Staff height 40, line space 10, heads 12 x 10, flags 8 wide, rests 10 x 5.
  bool StemMetrics(ScoreHeader*, int, int, bool, StemSymbolMetrics* out) override {
    if (!metrics) return false;
    *out = StemSymbolMetrics{40, 4, 10, 1, 12, 10, flag, 8, 10, 5};
    return true;
  }

  std::vector<int> relayouts, relinked, directions;
  bool newNoteMark = false, metrics = false;
  int buttons = 0, flag = -1;
};

