// The program's dialogs of a MIDI document, each behind the seam its callers use: the document's
// dialogs (SELECT, PASTE SPECIAL, Velocity and Duration, Program Change, METRONOME SETTINGS, Midi
// devices, Create New Event, Event), the Note Event dialog of a note, the Track Properties dialog,
// the Program Change dialog of a program change marker, the Measure Settings dialog of a ruler
// measure and the File Settings dialog of the song.
#pragma once

class FileSettingsService;
class MeasureSettingsService;
class MidiDocDialogs;
class NoteEventDialogService;
class ProgramChangeDialogService;
class TrackPropertiesService;

MidiDocDialogs& ProgramMidiDocDialogs();
NoteEventDialogService& ProgramNoteEventDialog();
TrackPropertiesService& ProgramTrackPropertiesDialog();
ProgramChangeDialogService& ProgramProgramChangeDialog();
MeasureSettingsService& ProgramMeasureSettingsDialog();
FileSettingsService& ProgramFileSettingsDialog();
