// The dialogs of a MIDI document and its views that no one header of theirs declares: the File
// Settings dialog of the song (its values in and out; true on OK).
#pragma once

struct FileSettingsValues;

bool RunFileSettingsDialog(FileSettingsValues& values);
