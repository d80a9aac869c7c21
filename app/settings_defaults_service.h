// The program's builders of the settings records' defaults, which the settings load asks for when
// a record still holds its "not built" mark: the virtual drum kit's keys, the drum set and the
// transposition options.
#pragma once

class SettingsDefaultsService;

SettingsDefaultsService& ProgramSettingsDefaults();
