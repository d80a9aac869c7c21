/*
 * Feeds ParseCommandLine a table of argument lists and compares the command, file names and
 * printer details it returns with the expected ones.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLine, ParsesFilesAndPrintSwitchesAsTheFrameworkDoes) {
  using enum ShellCommand;
  // A switch counts only as a whole argument, so /pt/x.enf is a file; -P and /PT work like the
  // small letters. With /pt the other arguments fill file, printer, driver and port by position
  // and a fifth is dropped, as extra is. With both /p and /pt the result is FilePrintTo; -unknown
  // and an empty argument are skipped.
  const struct {
    QStringList arguments;
    ShellCommand command;
    QStringList files;
    QString printer, driver, port;
  } cases[] = {
      {{}, FileNothing, {}, {}, {}, {}},
      {{"a.enf"}, FileOpen, {"a.enf"}, {}, {}, {}},
      {{"a.enf", "/home/me/b.enf"}, FileOpen, {"a.enf", "/home/me/b.enf"}, {}, {}, {}},
      {{"/p", "a.enf"}, FilePrint, {"a.enf"}, {}, {}, {}},
      {{"a.enf", "-P"}, FilePrint, {"a.enf"}, {}, {}, {}},
      {{"/p", "a.enf", "b.enf"}, FilePrint, {"a.enf", "b.enf"}, {}, {}, {}},
      {{"/pt", "a.enf", "Office", "drv", "lp0", "extra"}, FilePrintTo, {"a.enf"}, "Office", "drv", "lp0"},
      {{"a.enf", "/PT", "Office"}, FilePrintTo, {"a.enf"}, "Office", {}, {}},
      {{"/pt"}, FilePrintTo, {}, {}, {}, {}},
      {{"/dde"}, FileDde, {}, {}, {}, {}},
      {{"-unknown", "", "a.enf"}, FileOpen, {"a.enf"}, {}, {}, {}},
      {{"/pt/x.enf"}, FileOpen, {"/pt/x.enf"}, {}, {}, {}},
      {{"/p", "/pt", "a.enf", "Office"}, FilePrintTo, {"a.enf"}, "Office", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const CommandLineInfo info = ParseCommandLine(c.arguments);
    EXPECT_EQ(info.shellCommand, c.command);
    EXPECT_EQ(info.fileNames, c.files);
    EXPECT_EQ(info.printerName, c.printer);
    EXPECT_EQ(info.driverName, c.driver);
    EXPECT_EQ(info.portName, c.port);
  }
}

}  // namespace
