/*
 * Turns the argument list into one shell command with its file names, and keeps the replaceable
 * service that prints such a file. Parsing has two steps: the loop sorts arguments into switches
 * and parameters, then the command that remains decides what the parameters mean.
 */
#include "app/command_line.h"

#include "platform/service_slot.h"

namespace {

CommandLinePrintService g_nullCommandLinePrinter;
ServiceSlot<CommandLinePrintService> g_commandLinePrinter{g_nullCommandLinePrinter};

// The shell command of a switch; FileNothing when `argument` is no switch we know.
ShellCommand SwitchCommand(const QString& name) {
  if (name.compare(QLatin1String("p"), Qt::CaseInsensitive) == 0) return ShellCommand::FilePrint;
  if (name.compare(QLatin1String("pt"), Qt::CaseInsensitive) == 0) return ShellCommand::FilePrintTo;
  if (name.compare(QLatin1String("dde"), Qt::CaseInsensitive) == 0) return ShellCommand::FileDde;
  return ShellCommand::FileNothing;
}

}  // namespace

CommandLinePrintService& CommandLinePrinter() { return g_commandLinePrinter.Get(); }
CommandLinePrintService* SetCommandLinePrintService(CommandLinePrintService* s) {
  return g_commandLinePrinter.Install(s);
}

CommandLineInfo ParseCommandLine(const QStringList& arguments) {
  CommandLineInfo info;
  QStringList parameters;
  for (const QString& argument : arguments) {
    if (argument.isEmpty()) continue;
    const bool dash = argument.startsWith('-');
    if (dash || argument.startsWith('/')) {
      const ShellCommand command = SwitchCommand(argument.mid(1));
      // FileNothing doubles as "no such switch", so "/home/a.enf" falls through and is kept as a
      // path.
      if (command != ShellCommand::FileNothing) {
        // The last known switch wins.
        info.shellCommand = command;
        continue;
      }
      if (dash) continue;  // an unknown switch
    }
    parameters << argument;
  }
  // Tested after the loop, so the switch may follow its parameters. value() gives an empty string
  // past the end: "/pt a.enf" leaves the printer name empty.
  if (info.shellCommand == ShellCommand::FilePrintTo) {
    if (!parameters.isEmpty()) info.fileNames << parameters.value(0);
    info.printerName = parameters.value(1);
    info.driverName = parameters.value(2);
    info.portName = parameters.value(3);
  } else {
    info.fileNames = parameters;
    if (info.shellCommand == ShellCommand::FileNothing && !parameters.isEmpty())
      info.shellCommand = ShellCommand::FileOpen;
  }
  return info;
}
