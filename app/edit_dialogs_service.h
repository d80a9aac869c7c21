// The program's dialogs of the score document's Edit and View commands (the Bracketing Options
// dialog, ...): one object behind the edit dialogs seam, each dialog a method of it.
#pragma once

#include <QPoint>

class EditDialogsService;
class QAction;
class QMenu;

// Shows the voice pop-up at a global point and gives the item chosen (null for none); tests
// replace it. On a headless platform the default chooses nothing.
using VoiceMenuRunner = QAction* (*)(QMenu& menu, QPoint global);
extern VoiceMenuRunner theVoiceMenuRunner;

EditDialogsService& ProgramEditDialogs();
