/*
 * Registers the score file type with a freedesktop desktop by writing a MIME package, an icon and
 * a desktop entry under a data folder. RegisterDocumentType finds the folder and the program's
 * path, and RegisterDocumentTypeAt does the work from the fields of the document string. Each file
 * passes through WriteIfChanged, which shares one `changed` flag between them, so a start with
 * nothing new writes nothing and leaves the MIME database alone.
 */
#include "app/file_type_registration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "platform/resources.h"
#include "platform/save_file.h"

namespace {
constexpr unsigned kProgramTitle = 57344;

// Escapes <, >, & and the double quote, which covers both element text and the double-quoted
// attributes used below.
QString XmlEscaped(const QString& text) { return text.toHtmlEscaped(); }

// Writes `bytes` to `path` unless it already holds them; false when writing failed.
bool WriteIfChanged(const QString& path, const QByteArray& bytes, bool* changed) {
  QFile current(path);
  if (current.open(QIODevice::ReadOnly) && current.readAll() == bytes) return true;
  current.close();
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  if (SaveBytes(path, bytes) != SaveStep::kNone) return false;
  *changed = true;
  return true;
}
}  // namespace

// Escapes twice, first for the quoted argument and then for the entry file's own strings, so the
// order matters. The path /opt/a$b%c becomes "/opt/a\$b%%c" with its quotes, and then
// "/opt/a\\$b%%c"; a backslash in the path ends up as four.
QString DesktopExecLine(const QString& program) {
  QString quoted;
  for (QChar c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted = '"' + quoted.replace('%', QStringLiteral("%%")) + '"';
  // The string escapes of the desktop entry file itself.
  QString line;
  for (QChar c : quoted) {
    if (c == '\\') line += QStringLiteral("\\\\");
    else if (c == '\n') line += QStringLiteral("\\n");
    else if (c == '\t') line += QStringLiteral("\\t");
    else if (c == '\r') line += QStringLiteral("\\r");
    else line += c;
  }
  // Added last and outside the quotes, so that its percent sign is not doubled and the desktop
  // still puts the file's path there.
  return line + QStringLiteral(" %f");
}

bool RegisterDocumentTypeAt(const QString& docString, int iconIndex, const QString& program, const QString& dataHome) {
  (void)iconIndex;
  const QStringList fields = docString.split('\n');
  // value() gives an empty string for a field past the end, so a short document string is handled
  // like one with empty fields.
  const QString typeId = fields.value(5);
  if (typeId.isEmpty()) return false;
  const QString typeName = fields.value(6).isEmpty() ? typeId : fields.value(6);
  const QString extension = fields.value(4);
  const QString mimeType = QStringLiteral("application/x-") + typeId;
  const QString iconName = QStringLiteral("application-x-") + typeId;
  bool changed = false;

  QString package = QStringLiteral(
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                        "  <mime-type type=\"%1\">\n"
                        "    <comment>%2</comment>\n"
                        "    <icon name=\"%3\"/>\n")
                        .arg(XmlEscaped(mimeType), XmlEscaped(typeName), XmlEscaped(iconName));
  // The extension must bring its own dot: ".enf" gives the pattern "*.enf". Without an extension
  // only the magic bytes identify the type.
  if (!extension.isEmpty()) package += QStringLiteral("    <glob pattern=\"*%1\"/>\n").arg(XmlEscaped(extension));
  package += QStringLiteral(
      "    <magic priority=\"60\">\n"
      "      <match type=\"string\" offset=\"0\" value=\"ENF \"/>\n"
      "      <match type=\"string\" offset=\"0\" value=\"EMNF\"/>\n"
      "    </magic>\n"
      "  </mime-type>\n"
      "</mime-info>\n");
  const QString packagePath = dataHome + QStringLiteral("/mime/packages/orvanta-%1.xml").arg(typeId);
  if (!WriteIfChanged(packagePath, package.toUtf8(), &changed)) return false;
  // Taken before the icon and the desktop entry are written, because those set `changed` too and
  // need no new MIME database.
  const bool packageChanged = changed;

  // An icon that can't be opened is passed over; only a failed write ends the registration.
  QFile icon(QStringLiteral(":/resources/images/icon_128.png"));
  if (icon.open(QIODevice::ReadOnly) &&
      !WriteIfChanged(dataHome + QStringLiteral("/icons/hicolor/48x48/mimetypes/%1.png").arg(iconName), icon.readAll(),
                      &changed))
    return false;

  // The four values are filled in by one arg call, which doesn't look again for markers inside
  // them; chained calls could replace a "%2" that came from the program's path.
  const QString entry = QStringLiteral(
                            "[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=%1\n"
                            "Comment=%2\n"
                            "Exec=%3\n"
                            "MimeType=%4;\n"
                            "NoDisplay=true\n"
                            "Terminal=false\n")
                            .arg(LoadResString(kProgramTitle), typeName, DesktopExecLine(program), mimeType);
  if (!WriteIfChanged(dataHome + QStringLiteral("/applications/orvanta-%1.desktop").arg(typeId), entry.toUtf8(),
                      &changed))
    return false;
  if (packageChanged) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    // Started detached, so start-up doesn't wait for the tool and its result is not known here.
    if (!tool.isEmpty()) QProcess::startDetached(tool, {dataHome + QStringLiteral("/mime")});
  }
  return changed;
}

// An empty XDG_DATA_HOME counts as unset. The result is dropped, so a failed registration doesn't
// hold up start-up; applicationFilePath needs the application object to exist already.
void RegisterDocumentType(unsigned docStringId, int iconIndex) {
  QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  if (dataHome.isEmpty()) dataHome = QDir::homePath() + QStringLiteral("/.local/share");
  RegisterDocumentTypeAt(LoadResString(docStringId), iconIndex, QCoreApplication::applicationFilePath(), dataHome);
}
