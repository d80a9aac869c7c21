// The score view's Playback menu: the four playback options, each re-rendering the score.
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_view.h"

namespace {

struct PlaybackCommand {
  unsigned id;
  int option;
  int value;  // -1: the command switches the option
};
constexpr PlaybackCommand kPlaybackCommands[] = {
    {kCmdLockToTimeSignature, ScoreMidiService::kLockToTimeSignature, -1},
    {kCmdSwing, ScoreMidiService::kSwing, -1},
    {kCmdGraceOnBeat, ScoreMidiService::kGraceNotesBeforeBeat, 0},
    {kCmdGraceBeforeBeat, ScoreMidiService::kGraceNotesBeforeBeat, 1},
    {kCmdTrillsUp, ScoreMidiService::kTrillsUp, 1},
    {kCmdTrillsDown, ScoreMidiService::kTrillsUp, 0},
};

}  // namespace

void CEMFView::RegisterPlaybackCommands() {
  for (const PlaybackCommand& c : kPlaybackCommands) {
    OnCommand(c.id, [this, c] {
      ScoreMidiService& midi = ScoreMidi();
      const int value = c.value < 0 ? !midi.GetPlaybackOption(c.option) : c.value;
      CEMFDoc* doc = GetDoc();
      midi.SetPlaybackOption(c.option, value, doc ? doc->GetStore() : nullptr);
    });
    OnUpdateCommand(c.id, [c](CmdUI& ui) {
      const int value = ScoreMidi().GetPlaybackOption(c.option);
      if (c.value < 0) ui.SetCheck(value != 0);
      else ui.SetRadio(value == c.value);
    });
  }
}
