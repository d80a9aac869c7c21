// The confirmation box shared by many commands, with its one do-not-show-again flag
// (kAppShowConfirmations of the ApplicationSettings flags).
#pragma once

#include <QString>

// The button pressed (IDOK or IDCANCEL), or IDOK at once while confirmations are switched off.
// The message's %1 is replaced by `argument`.
int AskConfirmation(unsigned messageId, const QString& argument);
