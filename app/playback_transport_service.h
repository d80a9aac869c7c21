// The program's side of playing: the question before a hand-edited MIDI song is rebuilt from its
// score (the program's message box), saving it under a new name, the consoles, and the transport
// of the current MIDI document for the key filter and the About box. Also the Space (32922) and
// Refresh MIDI (32937) commands of the main frame for the active score or MIDI document.
#pragma once

class CurrentMidiDocService;
class PlaybackTransportShell;

PlaybackTransportShell& ProgramTransportShell();
CurrentMidiDocService& ProgramCurrentMidiDoc();
// Space: the active score's partner plays or pauses; without a score, the current MIDI document.
void PlayPauseActiveDocument();
// Refresh MIDI for the active score's partner; false when the active document is no score.
bool RefreshActiveScoreMidi();
