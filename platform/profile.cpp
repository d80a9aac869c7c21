/*
 * Stores the user's settings through one shared QSettings object, opened at first use. Reads and
 * writes build their key from section and entry with Key(). Closing only drops the object, and the
 * next Profile() chooses the path again; that is how KeepProfileUnwritten moves everything to its
 * temporary copy. A reference from Profile() must therefore not be kept across either call.
 */
#include "platform/profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <memory>

#include "platform/save_file.h"

namespace {

std::unique_ptr<QSettings>& Instance() {
  static std::unique_ptr<QSettings> settings;
  return settings;
}

// The private copy of KeepProfileUnwritten; null while the profile file itself is used.
std::unique_ptr<QTemporaryFile>& UnwrittenCopy() {
  static std::unique_ptr<QTemporaryFile> copy;
  return copy;
}

// QSettings separates groups with slashes, so "ControlBars\DefaultToolBar\" becomes
// "ControlBars/DefaultToolBar".
QString GroupPath(const QString& section) {
  QString s = section;
  s.replace('\\', '/');
  while (s.endsWith('/')) s.chop(1);
  return s;
}

QString Key(const QString& section, const QString& entry) {
  QString g = GroupPath(section);
  return g.isEmpty() ? entry : g + '/' + entry;
}

}  // namespace

QString ProfilePath() {
  const QByteArray env = qgetenv("ORVANTA_PROFILE");
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
  if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
  return config + QStringLiteral("/Kestrune/Orvanta 3.4 Vellora Edition.ini");
}

QString UserDataFolder() {
  QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
  if (data.isEmpty()) data = QDir::homePath() + QStringLiteral("/.local/share");
  return data + QStringLiteral("/Orvanta");
}

QSettings& Profile() {
  auto& s = Instance();
  if (!s) {
    QString path = ProfilePath();
    if (const auto& copy = UnwrittenCopy()) {
      path = copy->fileName();
    } else {
      // The folder may not exist on a first run. The temporary copy needs no such step, as its
      // file is already there.
      QDir().mkpath(QFileInfo(path).absolutePath());
    }
    s = std::make_unique<QSettings>(path, QSettings::IniFormat);
  }
  return *s;
}

void CloseProfile() { Instance().reset(); }

void KeepProfileUnwritten() {
  if (UnwrittenCopy()) return;
  // Closing writes pending changes first, so the copy made below includes them.
  CloseProfile();
  auto copy = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/orvanta-profile-XXXXXX.ini"));
  QFile original(ProfilePath());
  // A profile that is missing or cannot be read gives an empty copy.
  const QByteArray bytes = original.open(QIODevice::ReadOnly) ? original.readAll() : QByteArray();
  if (!copy->open() || copy->write(bytes) != bytes.size() || !copy->flush()) return;
  UnwrittenCopy() = std::move(copy);
}

void SyncProfile() {
  // Tests Instance() rather than calling Profile(), which would open the file just to sync it.
  if (Instance()) Instance()->sync();
}

bool ProfileHasValue(const QString& section, const QString& entry) {
  return Profile().contains(Key(section, entry));
}

QString ProfileGetString(const QString& section, const QString& entry, const QString& fallback) {
  QVariant v = Profile().value(Key(section, entry));
  // The fallback is for a missing key only; a stored empty string comes back empty.
  return v.isValid() ? v.toString() : fallback;
}

int ProfileGetInt(const QString& section, const QString& entry, int fallback) {
  QVariant v = Profile().value(Key(section, entry));
  if (!v.isValid()) return fallback;
  bool ok = false;
  // Integers are stored as 32-bit values; read back what was written, negative values included.
  qlonglong n = v.toLongLong(&ok);
  // Keeps the low 32 bits: a stored 4294967295 reads as -1, and so does "-1". Text that is not a
  // number gives the fallback.
  return ok ? static_cast<int>(static_cast<uint32_t>(n)) : fallback;
}

bool ProfileGetBinary(const QString& section, const QString& entry, QByteArray* out) {
  QVariant v = Profile().value(Key(section, entry));
  if (!v.isValid()) return false;
  *out = v.toByteArray();
  return true;
}

bool ProfileWriteString(const QString& section, const QString& entry, const QString& value) {
  Profile().setValue(Key(section, entry), value);
  return Profile().status() == QSettings::NoError;
}

bool ProfileWriteInt(const QString& section, const QString& entry, int value) {
  Profile().setValue(Key(section, entry), value);
  return Profile().status() == QSettings::NoError;
}

bool ProfileWriteBinary(const QString& section, const QString& entry, const QByteArray& value) {
  Profile().setValue(Key(section, entry), value);
  return Profile().status() == QSettings::NoError;
}

bool ProfileSectionExists(const QString& section) {
  const QString g = GroupPath(section);
  if (g.isEmpty()) return true;
  QSettings& s = Profile();
  for (const QString& key : s.allKeys()) {
    // The added slash keeps "Bars" from matching "Bars2/Width". A section exists only through the
    // keys below it.
    if (key.startsWith(g + '/')) return true;
  }
  return false;
}

bool ProfileRemoveSection(const QString& section) {
  const QString g = GroupPath(section);
  QSettings& s = Profile();
  if (g.isEmpty()) {
    // Read before clearing, since the result tells whether there was anything to remove.
    bool had = !s.allKeys().isEmpty();
    s.clear();
    s.sync();
    return had;
  }
  if (!ProfileSectionExists(section)) return false;
  s.remove(g);
  s.sync();
  return true;
}

bool ProfileBackup(const QString& backupPath) {
  // The backup reads the file itself, so changes still in memory have to be written first.
  SyncProfile();
  const QString path = ProfilePath();
  if (!QFileInfo::exists(path)) return true;  // nothing stored yet, nothing to keep
  QFile profile(path);
  if (!profile.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = profile.readAll();
  // A read that fails partway still returns some bytes; testing the error first keeps them from
  // replacing an older backup.
  return profile.error() == QFileDevice::NoError && SaveBytes(backupPath, bytes) == SaveStep::kNone;
}
