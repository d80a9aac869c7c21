// The score documents' auto-save backups and crash recovery, and the undo snapshot files left by an
// earlier run. Every document keeps a backup of its own: the "AutoSaveFile" path with the
// document's number before the extension, and beside it a job file naming the document's path,
// from which recovery proposes the name.
#pragma once

#include <QString>
#include <QStringList>

// The backup path of document number `number` (1 and up).
QString AutoSavePathFor(int number);
// The backups on disk, the numbered ones and an unnumbered one left by an older run.
QStringList ExistingAutoSaveFiles();
bool AutoSaveFileExists();
// Deletes a backup and its job file when they exist.
void DeleteAutoSaveFile(const QString& path);
void DeleteAllAutoSaveFiles();
// The document path a backup was written for (empty for an untitled document or no job file).
void WriteAutoSaveJob(const QString& backup, const QString& documentPath);
QString AutoSaveJob(const QString& backup);
// After the user agreed to retrieve the jobs: each backup is saved where the user chooses (through
// a save file; the backup is deleted only after it was written). Cancel asks again whether to
// retrieve the job; only No deletes the backup. The paths written, in order.
QStringList RecoverAutoSaveFiles();
// Deletes the "OVU*.TMP" files of the temporary folder; the number deleted.
int DeleteStaleUndoFiles();
