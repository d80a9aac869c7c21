// Drum style folders for a test: the user's data folder and the program folder moved to scratch
// folders (put back with the object), and style files written byte by byte as the format says.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "platform/save_file.h"
#include "score/document/drum_style.h"
#include "settings/settings_records.h"

// The file bytes of a style with the hits; the header's beats and length are `beats` and `length`.
inline QByteArray DrumStyleBytes(const std::vector<DrumHit>& hits, int version = 1, int genre = 0, int beats = 1,
                                 int length = 1) {
  QByteArray b("OVDP");
  auto le = [&b](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.append(static_cast<char>(v >> (8 * i) & 0xFF));
  };
  le(static_cast<uint32_t>(version), 2);
  le(static_cast<uint32_t>(genre), 1);
  le(static_cast<uint32_t>(beats), 2);
  le(static_cast<uint32_t>(length), 2);
  le(static_cast<uint32_t>(hits.size()), 4);
  for (const DrumHit& h : hits) {
    le(h.measureOffset, 2);
    le(h.beat, 1);
    le(h.position, 2);
    le(h.note, 1);
    le(h.duration, 2);
    le(h.velocity, 1);
  }
  return b;
}

class DrumStyleFolders {
 public:
  DrumStyleFolders() : savedData_(qgetenv("XDG_DATA_HOME")), savedProgram_(ProgramFolder) {
    qputenv("XDG_DATA_HOME", data_.path().toLocal8Bit());
    ProgramFolder = program_.path();
  }
  ~DrumStyleFolders() {
    qputenv("XDG_DATA_HOME", savedData_);
    ProgramFolder = savedProgram_;
  }
  DrumStyleFolders(const DrumStyleFolders&) = delete;
  DrumStyleFolders& operator=(const DrumStyleFolders&) = delete;

  QString dataHome() const { return data_.path(); }
  // Writes "<name>.ovd" into the user's style folder (or the program's).
  bool Write(const QString& name, const QByteArray& bytes, bool programFolder = false) const {
    const QString folder = programFolder ? GetProgramDrumStyleFolder() : GetDrumStyleFolder();
    return QDir().mkpath(folder) && SaveBytes(folder + '/' + name + ".ovd", bytes) == SaveStep::kNone;
  }
  QByteArray Read(const QString& name) const {
    QFile file(GetDrumStyleFolder() + '/' + name + ".ovd");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

 private:
  QTemporaryDir data_;
  QTemporaryDir program_;
  QByteArray savedData_;
  QString savedProgram_;
};
