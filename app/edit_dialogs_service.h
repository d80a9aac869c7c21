// The program's dialogs of the score document's Edit and View commands (the Bracketing Options
// dialog, ...): one object behind the edit dialogs seam, each dialog a method of it.
#pragma once

class EditDialogsService;

EditDialogsService& ProgramEditDialogs();
