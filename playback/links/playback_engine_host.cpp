/*
 * Supplies the one shared engine host, which overrides the display of input errors and inherits
 * everything else from MidiDocEngineHost.
 */
#include "playback/links/playback_engine_host.h"

#include "playback/midi_doc_engine_host.h"
#include "shell/message_box.h"

namespace {

class ProgramEngineHost final : public MidiDocEngineHost {
 public:
  void ShowInputError(const QString& text) override { ShowMessageBoxCaption(0, text, 0, MB_ICONSTOP, nullptr); }
};

}  // namespace

MidiEngineHost& PlaybackEngineHost() {
  // Built on the first call, so it does not depend on the order of static initialisation across
  // source files.
  static ProgramEngineHost host;
  return host;
}
