// The user's settings profile, an INI file in place of the registry profile.
//
// The file is $XDG_CONFIG_HOME/Kestrune/Orvanta 3.4 Vellora Edition.ini, or the file named by the
// environment variable ORVANTA_PROFILE. Registry subkeys are groups; a section path may use
// backslashes ("ControlBars\DefaultToolBar"). Strings, integers and binary values keep their types.
#pragma once

#include <QByteArray>
#include <QString>

class QSettings;

QString ProfilePath();
// The folder of the files the user changes (drum styles, the instrument templates):
// $XDG_DATA_HOME/Orvanta, or ~/.local/share/Orvanta without the variable. Not created here.
QString UserDataFolder();
// The open profile; opened on first use.
QSettings& Profile();
// Closes the profile (writing it) so that the next use opens ProfilePath() again.
void CloseProfile();
// Writes pending changes to the file.
void SyncProfile();
// From now on the profile file is never written (developer tools): the profile opens on a private
// copy of it, whose changes last while the process runs.
void KeepProfileUnwritten();

bool ProfileHasValue(const QString& section, const QString& entry);
QString ProfileGetString(const QString& section, const QString& entry, const QString& fallback);
int ProfileGetInt(const QString& section, const QString& entry, int fallback);
// False when nothing is stored.
bool ProfileGetBinary(const QString& section, const QString& entry, QByteArray* out);
bool ProfileWriteString(const QString& section, const QString& entry, const QString& value);
bool ProfileWriteInt(const QString& section, const QString& entry, int value);
bool ProfileWriteBinary(const QString& section, const QString& entry, const QByteArray& value);

// Section paths below the profile root; "" is the root itself.
bool ProfileSectionExists(const QString& section);
// Removes a section with every subsection and value. False when it did not exist.
bool ProfileRemoveSection(const QString& section);
// Copies the profile file to `backupPath`, replacing an older copy; false on failure.
bool ProfileBackup(const QString& backupPath);
