// The program's command line as the document framework reads it: files to open, or a file to
// print with /p (default printer) or /pt (named printer, driver and port).
#pragma once

#include <QString>
#include <QStringList>

class Document;
class QPrinter;

enum class ShellCommand { FileNothing, FileOpen, FilePrint, FilePrintTo, FileDde };

struct CommandLineInfo {
  ShellCommand shellCommand = ShellCommand::FileNothing;
  QStringList fileNames;  // every file to open or print, in order
  QString printerName;    // /pt only
  QString driverName;
  QString portName;
};

// Switches start with '-' or '/' and are matched without regard to case ("p", "pt", "dde");
// unknown switches are ignored. An argument starting with '/' that is no known switch is a path.
// With /pt the parameters are the file, the printer, the driver and the port.
CommandLineInfo ParseCommandLine(const QStringList& arguments);

// Prints a document opened from the command line. Null: prints nothing and fails.
class CommandLinePrintService {
 public:
  virtual ~CommandLinePrintService() = default;
  // An empty printer name is the default printer.
  virtual bool PrintDocument(Document* doc, const QString& printer, const QString& driver, const QString& port) {
    (void)doc, (void)printer, (void)driver, (void)port;
    return false;
  }
};

CommandLinePrintService& CommandLinePrinter();
CommandLinePrintService* SetCommandLinePrintService(CommandLinePrintService* service);

// The program's: a score document's pages through its score view's print without the print dialog,
// on the default printer (/p) or the named one (/pt). The driver and the port name nothing here and
// are ignored.
class ViewCommandLinePrinter : public CommandLinePrintService {
 public:
  bool PrintDocument(Document* doc, const QString& printer, const QString& driver, const QString& port) override;

 protected:
  // Points `printer` at the printer of that name, the default one when the name is empty; false
  // when there is no such printer.
  virtual bool ChoosePrinter(QPrinter& printer, const QString& name);
};

CommandLinePrintService& ProgramCommandLinePrinter();
