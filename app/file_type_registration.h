// Registration of the score file type with the desktop: a shared-mime-info package, an icon and a
// desktop entry under the user's data folder, so that opening an .enf file starts the program.
#pragma once

#include <QString>

// The Exec value of a desktop entry that opens one file with `program`, quoted so that blanks,
// quotes, '%' and backslashes in the path neither split nor change the command.
QString DesktopExecLine(const QString& program);

// Writes the registration of the document string `docString` ("\n"-separated fields; field 4 the
// extension, 5 the type id, 6 the display name) for `program` under `dataHome`. Nothing without
// field 5; files are rewritten only when their content changed; the first failed write ends it
// silently. True when something changed.
bool RegisterDocumentTypeAt(const QString& docString, int iconIndex, const QString& program, const QString& dataHome);

// At start-up: the document string `docStringId`, this program, $XDG_DATA_HOME (or
// ~/.local/share); runs update-mime-database when the package changed and the tool is installed.
void RegisterDocumentType(unsigned docStringId, int iconIndex);
