/*
 * Maps numeric setting ids to profile values. Each getter and writer first splits the id's
 * string-table text into section, entry and default, then calls the profile layer with the first
 * two; an id without text makes reads return an empty result and writes return false. Rectangles
 * are packed on top of the binary functions. The rest deletes profile sections, and clears the
 * whole profile at a version mismatch only after a backup succeeded.
 */
#include "settings/settings_profile.h"

#include <QByteArray>
#include <QSettings>
#include <algorithm>
#include <cstring>

#include "settings/settings_records.h"
#include "platform/bytes.h"
#include "platform/profile.h"
#include "platform/resources.h"

namespace {

struct SettingKey {
  QString section, entry, defaultText;
};

bool Key(SettingId id, SettingKey* key) {
  return SplitSettingKey(id, &key->section, &key->entry, &key->defaultText);
}

// An empty key must not leave a leading backslash, since the subkey is then the whole path.
QString SectionPath(const QString& key, const QString& subkey) {
  return key.isEmpty() ? subkey : key + '\\' + subkey;
}

}  // namespace

bool SplitSettingKey(SettingId id, QString* section, QString* entry, QString* defaultText) {
  section->clear();
  entry->clear();
  defaultText->clear();
  if (!HasResString(id)) return false;
  const QString text = LoadResString(id);
  // "A\nB\n5" gives section "A", entry "B" and default "5"; further line breaks stay in the
  // default.
  const qsizetype first = text.indexOf('\n');
  if (first < 0) {
    *section = text;
    return true;
  }
  *section = text.left(first);
  const qsizetype second = text.indexOf('\n', first + 1);
  if (second < 0) {
    *entry = text.mid(first + 1);
    return true;
  }
  *entry = text.mid(first + 1, second - first - 1);
  *defaultText = text.mid(second + 1);
  return true;
}

QString GetSettingString(SettingId id) {
  SettingKey k;
  if (!Key(id, &k)) return {};
  return ProfileGetString(k.section, k.entry, k.defaultText);
}

int ParseSettingDefault(const QString& text) {
  int value = 0;
  int scale = 1;
  // Reading from the right, "-25" gives 5, then 25, and the minus returns -25; "12a34" stops at
  // the letter and gives 34.
  for (qsizetype i = text.size() - 1; i >= 0; --i) {
    const QChar c = text[i];
    if (c == '-') return -value;
    if (c < '0' || c > '9') break;
    value += (c.unicode() - '0') * scale;
    scale *= 10;
  }
  return value;
}

int GetSettingInt(SettingId id) {
  SettingKey k;
  if (!Key(id, &k)) return 0;
  // Asking for presence first lets a stored 0 win over the default text.
  if (ProfileHasValue(k.section, k.entry)) return ProfileGetInt(k.section, k.entry, 0);
  return ParseSettingDefault(k.defaultText);
}

bool GetSettingBinary(SettingId id, void* buffer, size_t size) {
  SettingKey k;
  QByteArray stored;
  if (!Key(id, &k) || !ProfileGetBinary(k.section, k.entry, &stored)) return false;
  // A stored value shorter than the buffer leaves the remaining bytes as the caller set them.
  std::memcpy(buffer, stored.constData(), std::min(size, static_cast<size_t>(stored.size())));
  return true;
}

bool WriteSettingString(SettingId id, const QString& text) {
  SettingKey k;
  return Key(id, &k) && ProfileWriteString(k.section, k.entry, text);
}

bool WriteSettingInt(SettingId id, int value) {
  SettingKey k;
  return Key(id, &k) && ProfileWriteInt(k.section, k.entry, value);
}

bool WriteSettingBinary(SettingId id, const void* bytes, size_t length) {
  SettingKey k;
  return Key(id, &k) &&
         ProfileWriteBinary(k.section, k.entry,
                            QByteArray(static_cast<const char*>(bytes), static_cast<qsizetype>(length)));
}

bool GetSettingRect(SettingId id, RECT* rect) {
  // Zeroed so that a stored value of fewer than 8 bytes reads its missing coordinates as 0.
  uint8_t bytes[8] = {};
  if (!GetSettingBinary(id, bytes, sizeof bytes)) return false;
  *rect = MakeRect(GetLE16s(bytes, 0), GetLE16s(bytes, 2), GetLE16s(bytes, 4), GetLE16s(bytes, 6));
  return true;
}

bool WriteSettingRect(SettingId id, const RECT& rect) {
  uint8_t bytes[8];
  // Negative coordinates survive the trip, -8 being stored as 0xFFF8, but 40000 would come back as
  // -25536.
  PutLE16(bytes, 0, static_cast<uint16_t>(rect.left));
  PutLE16(bytes, 2, static_cast<uint16_t>(rect.top));
  PutLE16(bytes, 4, static_cast<uint16_t>(rect.right));
  PutLE16(bytes, 6, static_cast<uint16_t>(rect.bottom));
  return WriteSettingBinary(id, bytes, sizeof bytes);
}

int DeleteRegistryTree(const QString& key, const QString& subkey) {
  // With an empty key as well, the path would be empty, which is how DeleteProfileTree clears the
  // entire profile.
  if (subkey.isEmpty()) return kErrorBadKey;
  return ProfileRemoveSection(SectionPath(key, subkey)) ? 0 : kErrorFileNotFound;
}

QString ProfileResetBackupPath() { return ProfilePath() + QStringLiteral(".bak"); }

bool DeleteProfileTree(unsigned parentId, unsigned childId) {
  if (!HasResString(parentId)) return false;
  const QString target = SectionPath(LoadResString(parentId), LoadResString(childId));
  const QString profileKey = QStringLiteral("Software\\") + LoadResString(1) + '\\' + LoadResString(57344);
  if (target.compare(profileKey, Qt::CaseInsensitive) != 0) return true;  // not stored here
  // The copy has to come before the removal below, which leaves nothing to copy.
  if (!ProfileBackup(ProfileResetBackupPath())) return false;
  ProfileRemoveSection(QString());
  return true;
}

bool ResetStaleSettings(bool forced) {
  const int version = GetSettingInt(setting::kIniVersion);
  // Version 0, which is also what an absent number yields, does not count as stale; 92 does.
  if ((version != 0 && version != kProfileVersion) || forced) {
    // A profile that cannot be backed up is kept rather than lost.
    return !DeleteProfileTree(11, 12);
  }
  return true;
}
