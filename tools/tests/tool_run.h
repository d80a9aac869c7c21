// Runs a developer tool as a program and collects its exit code and output.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

struct ToolRun {
  int exitCode = -1;  // -1 when it crashed or did not finish
  QString out, err;
};

inline ToolRun RunTool(const QString& program, const QStringList& args, int timeoutMs = 300000) {
  QProcess process;
  process.start(program, args);
  ToolRun r;
  if (!process.waitForFinished(timeoutMs)) return r;
  r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  r.out = QString::fromLocal8Bit(process.readAllStandardOutput());
  r.err = QString::fromLocal8Bit(process.readAllStandardError());
  return r;
}
