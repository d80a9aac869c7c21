// manualpdf FOLDER OUT.pdf: the manual's Markdown pages (FOLDER/*.md in name order, pictures
// relative to FOLDER) as one PDF document, each page's chapter on a new sheet.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <algorithm>
#include <cstdio>

namespace {

// Text width of an A4 sheet with 20 mm margins, in points (the document's units).
constexpr double kTextWidth = 595.0 - 2 * 56.7;

// Opens every chapter (a level-1 heading) on a new sheet.
void BreakBeforeChapters(QTextDocument& doc) {
  bool first = true;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    if (block.blockFormat().headingLevel() != 1) continue;
    if (!first) {
      QTextCursor cursor(block);
      QTextBlockFormat format = block.blockFormat();
      format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
      cursor.setBlockFormat(format);
    }
    first = false;
  }
}

// Pictures wider than the text are scaled down to it.
void FitPictures(QTextDocument& doc, const QDir& folder) {
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.charFormat().isImageFormat()) continue;
      QTextImageFormat format = fragment.charFormat().toImageFormat();
      const QImage image(folder.filePath(format.name()));
      if (image.isNull()) continue;
      const double width = std::min<double>(kTextWidth, image.width() * 0.5);
      format.setWidth(width);
      format.setHeight(width * image.height() / image.width());
      QTextCursor cursor(&doc);
      cursor.setPosition(fragment.position());
      cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
      cursor.setCharFormat(format);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: manualpdf FOLDER OUT.pdf\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  QString markdown;
  QStringList chapters;
  for (const QString& name : folder.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name)) {
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "manualpdf: cannot read %s\n", qPrintable(file.fileName()));
      return 1;
    }
    const QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QLatin1String("# "))) chapters << text.mid(2, text.indexOf(QLatin1Char('\n')) - 2).trimmed();
    markdown += text + QStringLiteral("\n\n");
  }
  if (markdown.isEmpty()) {
    std::fprintf(stderr, "manualpdf: no pages in %s\n", argv[1]);
    return 1;
  }
  QTextDocument doc;
  doc.setBaseUrl(QUrl::fromLocalFile(folder.absolutePath() + QLatin1Char('/')));
  doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
  QString title = QStringLiteral("# Using Orvanta 3\n\nThe manual of Orvanta 3.4 Vellora Edition.\n\n## Contents\n\n");
  for (int i = 0; i < chapters.size(); ++i) title += QStringLiteral("%1. %2\n").arg(i + 1).arg(chapters[i]);
  doc.setMarkdown(title + QStringLiteral("\n") + markdown);
  BreakBeforeChapters(doc);
  FitPictures(doc, folder);
  doc.setPageSize(QSizeF(kTextWidth, 842.0 - 2 * 56.7));
  doc.setDocumentMargin(0);

  // Written beside the target and renamed, so a failed run leaves the old manual.
  const QString out = QString::fromLocal8Bit(argv[2]);
  const QString work = out + QStringLiteral(".part");
  {
    QPdfWriter writer(work);
    writer.setTitle(QStringLiteral("Using Orvanta 3"));
    writer.setCreator(QStringLiteral("Orvanta"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                                     QPageLayout::Millimeter));
    doc.print(&writer);
  }
  QFile::remove(out);
  if (!QFile::rename(work, out)) {
    std::fprintf(stderr, "manualpdf: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
