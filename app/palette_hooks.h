// Connects the main frame's palette commands to the palette manager.
#pragma once

void InstallPaletteHooks();
void RemovePaletteHooks();
