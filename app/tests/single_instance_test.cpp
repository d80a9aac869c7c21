/*
 * Checks that a second start of the program passes its file arguments to the instance already
 * running, and that a name without a listener can be claimed again. The first test runs the real
 * binary as separate processes that share one profile path, because the name they meet under is
 * derived from that path. The second works inside the test process and sends from another thread.
 * What arrived is read from trace lines on standard output in the one and from a signal in the
 * other.
 */
#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>

#include "platform/testing/scratch_dir.h"

namespace {

QProcessEnvironment Environment(const ScratchDir& dir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ORVANTA_PROFILE", dir.file("profile.ini"));
  env.insert("XDG_DATA_HOME", dir.file("data"));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("ORVANTA_TRACE_HANDOFF", "1");
  // A quit-after-start setting inherited from the caller would end the first instance before the
  // second could reach it.
  env.remove("ORVANTA_QUIT_AFTER_START");
  return env;
}

// A started process is not yet a listening one, so this polls: up to 200 ms for a connection, then
// 200 ms of sleep, giving up after about 60 seconds.
bool WaitForListener(const QString& name) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 60000) {
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(200)) return true;
    QThread::msleep(200);
  }
  return false;
}

// Reads the first instance's output until `lines` hand-off lines have come.
QStringList ReadHandOffs(QProcess& first, int lines) {
  QStringList seen;
  QElapsedTimer clock;
  clock.start();
  QString buffer;
  while (seen.size() < lines && clock.elapsed() < 30000) {
    first.waitForReadyRead(200);
    buffer += QString::fromLocal8Bit(first.readAllStandardOutput());
    // Parsing starts again from the whole buffer each round, so a line split between two reads is
    // joined. The prefix is ten characters long, hence mid(10).
    seen.clear();
    for (const QString& line : buffer.split('\n'))
      if (line.startsWith("hand-off: ")) seen << line.mid(10);
  }
  return seen;
}

TEST(SingleInstance, ASecondStartHandsItsFilesToTheFirst) {
  ScratchDir dir;
  const QProcessEnvironment env = Environment(dir);
  QProcess first;
  first.setProcessEnvironment(env);
  first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  first.start(ORVANTA_BINARY, {});
  ASSERT_TRUE(first.waitForStarted());
  ASSERT_TRUE(WaitForListener(SingleInstance::InstanceNameForProfile(dir.file("profile.ini"))));

  // Relative names must come out resolved against the second process's working directory. A start
  // without files still reports itself, so the two starts give 3 + 1 = 4 lines.
  const struct {
    QStringList arguments;
    QStringList expected;
  } starts[] = {
      {{"a.mid", "folder with blank/\"b\" c.txt"},
       {"2 file(s)", QDir(dir.path()).filePath("a.mid"), QDir(dir.path()).filePath("folder with blank/\"b\" c.txt")}},
      {{}, {"0 file(s)"}},
  };
  QStringList expected;
  for (const auto& s : starts) {
    QProcess second;
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(dir.path());
    second.start(ORVANTA_BINARY, s.arguments);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);
    expected << s.expected;
  }
  EXPECT_EQ(ReadHandOffs(first, static_cast<int>(expected.size())), expected);
  EXPECT_EQ(first.state(), QProcess::Running);
  first.kill();
  first.waitForFinished();
}

TEST(SingleInstance, ANameLeftByACrashIsTakenOver) {
  const QString name = QStringLiteral("orvanta-test-%1").arg(QCoreApplication::applicationPid());
  {
    // A leftover socket file without a listener.
    SingleInstance crashed(name);
    ASSERT_TRUE(crashed.Listen());
  }
  SingleInstance stale(name);
  EXPECT_FALSE(stale.HandOff({"x"}));
  SingleInstance fresh(name);
  EXPECT_TRUE(fresh.Listen());
  QStringList received;
  QObject::connect(&fresh, &SingleInstance::FilesReceived, [&](const QStringList& files) { received = files; });
  SingleInstance sender(name);
  const QStringList files = {QString(300, 'a') + ".enf", "/b c/d.mid"};
  // Sending from a second thread leaves this one free to process the events through which the
  // files arrive. The lambda borrows sender and files, so the thread is waited for before they go
  // out of scope.
  QThread* thread = QThread::create([&] { EXPECT_TRUE(sender.HandOff(files)); });
  thread->start();
  QElapsedTimer clock;
  clock.start();
  while (received.isEmpty() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  thread->wait();
  delete thread;
  EXPECT_EQ(received, files) << "every argument arrives whole, whatever its length";
}

}  // namespace
