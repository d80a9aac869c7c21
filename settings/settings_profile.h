// Settings named by string-table entries. A SettingId's text is "Section\nEntry\nDefault"; reads fall
// back to the default text, writes go to the user's profile (platform/profile.h). Binary values are
// stored byte for byte; rectangles as 8 bytes of four signed 16-bit little-endian values.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"

using SettingId = uint16_t;

// Splits the entry's text at its first two line breaks (a missing line leaves its part empty).
// False when the string table has no such entry.
bool SplitSettingKey(SettingId id, QString* section, QString* entry, QString* defaultText);

QString GetSettingString(SettingId id);
// The stored integer, or the default text read as a decimal number with an optional leading minus.
int GetSettingInt(SettingId id);
// The integer value of a default text: digits taken from the last character backwards, a minus
// sign ends the scan and negates, any other character ends it.
int ParseSettingDefault(const QString& text);
// Copies min(stored length, size) bytes into `buffer`; false (buffer untouched) when nothing is stored.
bool GetSettingBinary(SettingId id, void* buffer, size_t size);
bool WriteSettingString(SettingId id, const QString& text);
bool WriteSettingInt(SettingId id, int value);
bool WriteSettingBinary(SettingId id, const void* bytes, size_t length);
// False (rect untouched) when nothing is stored.
bool GetSettingRect(SettingId id, RECT* rect);
// Narrows the four values to 16 bits.
bool WriteSettingRect(SettingId id, const RECT& rect);

// Win32 error codes of the tree deletion.
constexpr int kErrorFileNotFound = 2;
constexpr int kErrorBadKey = 1010;

// Deletes `subkey` of the profile section `key` ("" is the profile root) with everything below it:
// 0 on success, kErrorBadKey for an empty name, kErrorFileNotFound when it does not exist.
int DeleteRegistryTree(const QString& key, const QString& subkey);
// Deletes the key named by the text of `childId` below the key named by `parentId` (paths below
// the current user). The profile file is the key Software\<1>\<57344>: deleting it clears the
// profile after a copy of the file was kept at ProfileResetBackupPath(); when that copy cannot be
// written the profile is kept and the result is false. False when `parentId` has no text.
bool DeleteProfileTree(unsigned parentId, unsigned childId);
QString ProfileResetBackupPath();

// Deletes the whole profile when INIVersion is neither 0 nor 93, or when `forced` (the user held
// Shift and Ctrl at start-up). False when the profile was deleted.
bool ResetStaleSettings(bool forced);
// The start-up form, which reads the keyboard, is the shell's (shell/settings_load.h).

constexpr int kProfileVersion = 93;
