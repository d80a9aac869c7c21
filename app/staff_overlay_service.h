// The program's painting over staves and systems: the graphical controller's panes and the error
// check's highlight of a wrong measure.
#pragma once

class StaffOverlayServices;

StaffOverlayServices& ProgramStaffOverlays();
