// Runs a developer tool as a program and collects what it printed.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

struct ToolRun {
  int exitCode = -1;
  QString out, err;
};

inline ToolRun RunTool(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  ToolRun r;
  if (!process.waitForFinished(120000)) return r;
  r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  r.out = QString::fromLocal8Bit(process.readAllStandardOutput());
  r.err = QString::fromLocal8Bit(process.readAllStandardError());
  return r;
}
