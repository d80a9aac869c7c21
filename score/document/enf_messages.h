// Message boxes of the ENF reader and writer.
#pragma once

#include <QString>

// Shows the string `id` (its %1 replaced by `arg` when given) with the program's caption; the
// button pressed.
int ShowEnfMessage(unsigned id, unsigned type, const QString& arg = QString());
