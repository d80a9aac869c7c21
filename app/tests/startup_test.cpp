#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <map>

#include "app/services.h"
#include "platform/testing/scratch_dir.h"

namespace {

struct RunResult {
  bool finished = false;
  int exitCode = -1;
  QProcess::ExitStatus status = QProcess::CrashExit;
  QString output;
};

// Starts the program on `profile` and lets it quit right after its start-up; `listServices` has
// it print its services.
RunResult StartAndQuit(const QString& profile, bool listServices = false) {
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ORVANTA_PROFILE", profile);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("ORVANTA_QUIT_AFTER_START", "1");
  // A temporary folder of its own: the start-up removes undo files left there by earlier runs.
  QTemporaryDir temp;
  env.insert("TMPDIR", temp.path());
  if (listServices) env.insert("ORVANTA_LIST_SERVICES", "1");
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.start(ORVANTA_BINARY, {});
  RunResult r;
  r.finished = program.waitForFinished(60000);
  r.exitCode = program.exitCode();
  r.status = program.exitStatus();
  r.output = QString::fromLocal8Bit(program.readAllStandardOutput());
  return r;
}

}  // namespace

TEST(Startup, StartsAndExitsWritingTheProfile) {
  // A fresh or reset profile starts its folders in the user's documents folder (or home), not in
  // the program's folder.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const QString startFolder = !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
  const struct {
    const char* name;
    int storedVersion;  // 0: a fresh profile
    QString expectedFolder;
    bool backup;
  } cases[] = {
      {"fresh profile", 0, startFolder, false},
      {"this version's profile is kept", 93, "/kept/scores", false},
      {"an older profile is reset", 92, startFolder, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const QString profile = dir.file("profile.ini");
    if (c.storedVersion) {
      QSettings stored(profile, QSettings::IniFormat);
      stored.setValue("Settings/INIVersion", c.storedVersion);
      stored.setValue("Settings/DirSaveEMF", "/kept/scores");
    }
    const RunResult r = StartAndQuit(profile);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, QProcess::NormalExit);
    EXPECT_EQ(r.exitCode, 0);

    QSettings written(profile, QSettings::IniFormat);
    EXPECT_EQ(written.value("Settings/INIVersion").toInt(), 93);
    EXPECT_EQ(written.value("Settings/Application").toByteArray().size(), 28);
    EXPECT_EQ(written.value("Settings/DirSaveEMF").toString(), c.expectedFolder);
    EXPECT_EQ(QFile::exists(profile + ".bak"), c.backup);
  }
}

TEST(Startup, TheStartedProgramHasItsRealServices) {
  ScratchDir dir;
  const RunResult r = StartAndQuit(dir.file("profile.ini"), true);
  ASSERT_TRUE(r.finished);
  ASSERT_EQ(r.exitCode, 0);
  std::map<QString, QString> listed;  // setter -> "real" or "null: <replaced by>"
  for (const QString& line : r.output.split('\n', Qt::SkipEmptyParts)) {
    const qsizetype space = line.indexOf(' ');
    ASSERT_GT(space, 0) << line.toStdString();
    listed[line.left(space)] = line.mid(space + 1);
  }
  // Every seam of the table as the table says: the program's own and those the application object
  // installs are real, the others null with the note of their row.
  const std::vector<ServiceState> seams = ListServices();
  ASSERT_EQ(listed.size(), seams.size());
  for (const ServiceState& seam : seams) {
    const QString expected =
        seam.row == ServiceState::Row::kNull ? QStringLiteral("null: ") + seam.note : QStringLiteral("real");
    EXPECT_EQ(listed[seam.name], expected) << seam.name.toStdString();
  }
}
