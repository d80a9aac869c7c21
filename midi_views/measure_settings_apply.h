// Editing one measure of the song's measure map: the Measure Settings dialog is filled from the
// measure M and its successor N (M itself when M is the last), and its answers are applied: the
// marks and the jump directly, the key, time signature and tempo at M's start in one undo group, and
// Punch in and Punch out move the play range.
#pragma once

#include "midi_views/widgets/measure_settings_dlg.h"

class MidiDocBase;

// The dialog's values for measure `measure` (counted from 0) of the document's map.
MeasureSettingsValues MeasureSettingsOf(MidiDocBase& doc, int measure);
// Applies OK's values; `shown` are the values the dialog was filled with.
void ApplyMeasureSettings(MidiDocBase& doc, int measure, const MeasureSettingsValues& shown,
                          const MeasureSettingsValues& chosen);
