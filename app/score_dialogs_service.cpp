/*
 * Each method hands its request and the shell's main window to one free dialog function and
 * returns that function's answer. The single object holds no state and is reached through
 * TheScoreDialogs.
 */
#include "app/score_dialogs_service.h"

#include "playback/links/automatic_drum_track_dlg.h"
#include "playback/links/drum_set_dlg.h"
#include "score/tools/new_score_dialog.h"
#include "score/engine/tempo_dialog.h"
#include "score/tools/tempo_request.h"
#include "shell/shell_services.h"

bool ProgramScoreDialogs::RunTempoDialog(TempoRequest& request) {
  return RunTempoRequest(request, ShellFrame().MainWindow());
}

bool ProgramScoreDialogs::RunNewScoreDialog(NewScoreSettings& settings) {
  return RunNewScoreSettings(settings, ShellFrame().MainWindow());
}

bool ProgramScoreDialogs::RunDrumSetDialog(uint8_t* record) {
  // The leading :: is needed, since the member of the same name would hide the free function; a
  // null record answers false.
  return record && ::RunDrumSetDialog(record, ShellFrame().MainWindow());
}

bool ProgramScoreDialogs::RunAutomaticDrumTrack(CDrumPattern& pattern) {
  return RunAutomaticDrumTrackDialog(pattern, ShellFrame().MainWindow());
}

namespace {
ProgramScoreDialogs theScoreDialogs;
}  // namespace

ScoreDialogsService& TheScoreDialogs() { return theScoreDialogs; }
