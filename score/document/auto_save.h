// The score documents' auto-save backups and crash recovery, and the undo snapshot files left by an
// earlier run. Every document keeps a backup of its own, named after the "AutoSaveFile" path with
// the instance's name and the document's number before the extension ("AutoSave-<name>-1.ENF"),
// and beside it a job file naming the document's path, from which recovery proposes the name. The
// backups live in the instance's private folder unless the setting names a folder of the user's
// own; recovery offers and deletes only the files of instances that ended (platform/instance_files.h).
#pragma once

#include <QString>
#include <QStringList>

// The backup path of document number `number` (1 and up).
QString AutoSavePathFor(int number);
// This instance's backups on disk.
QStringList ExistingAutoSaveFiles();
// Whether instances that ended left backups.
bool AutoSaveFileExists();
// Deletes a backup and its job file when they exist.
void DeleteAutoSaveFile(const QString& path);
// Deletes the backups of instances that ended.
void DeleteAllAutoSaveFiles();
// The document path a backup was written for (empty for an untitled document or no job file).
void WriteAutoSaveJob(const QString& backup, const QString& documentPath);
QString AutoSaveJob(const QString& backup);
// After the user agreed to retrieve the jobs: each backup of an instance that ended is saved where
// the user chooses (through a save file; the backup is deleted only after it was written). Cancel
// asks again whether to retrieve the job; only No deletes the backup. The paths written, in order.
QStringList RecoverAutoSaveFiles();
// Deletes the undo snapshot files of instances that ended; the number deleted.
int DeleteStaleUndoFiles();
