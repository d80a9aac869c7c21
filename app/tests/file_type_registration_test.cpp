/*
 * Checks how a document type is registered from a newline-separated description: the quoting of
 * the Exec line, the files written under a data home, and the calls that must write nothing. The
 * tests that touch the disk pass a folder of their own ScratchDir as the data home and look at the
 * files left there. The expected Exec line of the written entry comes from DesktopExecLine itself,
 * whose output the first test pins with literal strings.
 */
#include "app/file_type_registration.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "platform/testing/scratch_dir.h"

namespace {

const QString kScoreString = "\nENF\nENF\nENF Files (*.enf)\n.enf\nenffile\nEnhanced Notation Format";

// A file that cannot be opened reads as empty, so a missing output fails the contains checks
// below.
QString Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

int FileCount(const QString& folder) {
  int n = 0;
  for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next()) ++n;
  return n;
}

TEST(FileTypeRegistration, ExecQuotesThePathByTheDesktopEntryRules) {
  const struct {
    const char* program;
    const char* exec;
  } cases[] = {
      {"/usr/bin/orvanta", R"("/usr/bin/orvanta" %f)"},
      {"/opt/my apps/orvanta", R"("/opt/my apps/orvanta" %f)"},
      {"/opt/a \"q\"/orvanta", R"("/opt/a \\"q\\"/orvanta" %f)"},
      {"/opt/100%/o$v`x", R"("/opt/100%%/o\\$v\\`x" %f)"},
      {"/opt/back\\slash/o", R"("/opt/back\\\\slash/o" %f)"},
  };
  // Two layers of escaping show here: a quote gets a backslash, which is then doubled, so a
  // backslash in the path ends up as four. A percent sign is doubled to keep it apart from %f.
  for (const auto& c : cases) EXPECT_EQ(DesktopExecLine(c.program), QString(c.exec)) << c.program;
}

TEST(FileTypeRegistration, WritesThePackageTheIconAndTheEntryOnce) {
  ScratchDir dir;
  const QString home = dir.file("data home \"x\"");
  const QString program = dir.file("my bin/\"orvanta\"");
  ASSERT_TRUE(RegisterDocumentTypeAt(kScoreString, 1, program, home));
  const QString package = Read(home + "/mime/packages/orvanta-enffile.xml");
  for (const char* field : {"type=\"application/x-enffile\"", "<comment>Enhanced Notation Format</comment>",
                            "<glob pattern=\"*.enf\"/>", "value=\"ENF \"", "value=\"EMNF\""})
    EXPECT_TRUE(package.contains(field)) << field;
  const QString entry = Read(home + "/applications/orvanta-enffile.desktop");
  EXPECT_TRUE(entry.contains("\nExec=" + DesktopExecLine(program) + "\n")) << entry.toStdString();
  EXPECT_TRUE(entry.contains("\nMimeType=application/x-enffile;\n"));
  EXPECT_TRUE(QFileInfo::exists(home + "/icons/hicolor/48x48/mimetypes/application-x-enffile.png"));
  EXPECT_FALSE(RegisterDocumentTypeAt(kScoreString, 1, program, home)) << "unchanged files are not rewritten";
}

TEST(FileTypeRegistration, NothingWithoutATypeIdOrAWritableFolder) {
  ScratchDir dir;
  // The string ends after the extension, so the type id and the name are absent.
  EXPECT_FALSE(RegisterDocumentTypeAt("\nENF\nENF\nENF Files (*.enf)\n.enf", 1, "/usr/bin/orvanta", dir.path()));
  EXPECT_EQ(FileCount(dir.path()), 0);
  QFile blocker(dir.file("file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // A plain file stands where a parent folder is needed, so the data home cannot be created. The
  // one file counted afterwards is that blocker.
  EXPECT_FALSE(RegisterDocumentTypeAt(kScoreString, 1, "/usr/bin/orvanta", dir.file("file/data")));
  EXPECT_EQ(FileCount(dir.path()), 1);
}

}  // namespace
