// The program's painting over staves and systems: the error check's highlight of a wrong measure.
#pragma once

class StaffOverlayServices;

StaffOverlayServices& ProgramStaffOverlays();
