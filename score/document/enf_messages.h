// Message boxes of the ENF reader and writer.
#pragma once

#include <QString>

// Shows the string `id` (its %1 replaced by `arg` when given) with the program's caption; the
// button pressed.
int ShowEnfMessage(unsigned id, unsigned type, const QString& arg = QString());

// What is wrong with a file the reader cannot take.
enum class EnfReadFailure {
  kEmpty,         // the file has no bytes
  kNotScore,      // it does not start as a score file does
  kEndsEarly,     // it stops inside its data
  kNoPermission,  // the user may not read it
  kUnreadable,    // the system could not read it (its reason given)
};

// The message naming the file (`path`, shown in the system's form) and what is wrong with it;
// `reason` is the system's text for kUnreadable.
QString EnfReadFailureText(EnfReadFailure failure, const QString& path, const QString& reason = QString());
