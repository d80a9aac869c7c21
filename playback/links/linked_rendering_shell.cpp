/*
 * Passes the rendering's requests on to the drum track code, the score's MIDI service and the
 * score engine, keeping no state.
 */
#include "playback/links/linked_rendering_shell.h"

#include "playback/links/drum_track.h"
#include "score/document/document_services.h"
#include "score/engine/engine_entry_points.h"

void LinkedRenderingShell::AddAutomaticDrumTrack(ScoreStore* store, ScoreHeader* header) {
  RenderAutomaticDrumTrack(store, header);
}

void LinkedRenderingShell::PrepareOutput(ScoreStore* store) { ScoreMidi().PrepareOutput(store); }

int LinkedRenderingShell::GetStaffJoinLinks(ScoreHeader* header, int row, uint32_t address, int32_t* previous,
                                            int32_t* next) {
  // The leading :: picks the free function; without it the method would call itself without end.
  return ::GetStaffJoinLinks(header, row, address, previous, next);
}

void LinkedRenderingShell::SetChordStemDirection(ScoreHeader* header, int columnOffset, int direction) {
  ScoreSetChordStemDirection(header, columnOffset, direction);
}
