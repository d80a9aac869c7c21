/*
 * Opens a score file through the application and compares the window's pixels with a page painted
 * directly from the same document. The document templates choose the document, frame and view
 * classes, which the test checks before it grabs the viewport. The expected picture is built from
 * the view's own scale, so both sides share one zoom.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPainter>

#include "app/document_kinds.h"
#include "app/notation_app.h"
#include "app/services.h"
#include "settings/settings_records.h"
#include "app/shell_windows.h"
#include "platform/docview/document.h"
#include "platform/testing/scratch_dir.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_frame.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/document/testing/image_compare.h"
#include "score/engine/page_image.h"

namespace {

TEST(ScoreTemplate, AScoreFileOpensInAScoreWindowShowingItsFirstPage) {
  InstallServices();
  {
    // The inner block destroys the application and its windows before the services are removed.
    ScratchDir dir;
    const QString path = dir.file("fixture.enf");
    ASSERT_TRUE(QFile::copy(ORVANTA_SOURCE_DIR "/score/document/tests/data/fixture_score.enf", path));
    // The program's defaults: white paper, 100 %.
    const ScoreViewSettings savedView = theScoreViewSettings;
    const ImageViewSettings savedZoom = theImageViewSettings;
    theScoreViewSettings.scorePaneBackground = 0xFFFFFF;
    theImageViewSettings.bytes[1] = 9;
    CNotationApp app;
    ProgramShellWindows windows;
    windows.RegisterDocTemplates(app);
    auto* doc = qobject_cast<CEMFDoc*>(app.OpenDocumentFile(path));
    ASSERT_NE(doc, nullptr);
    auto* view = qobject_cast<CEMFView*>(doc->FirstView());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(qobject_cast<CEMFFrame*>(view->GetParentFrame()), nullptr);
    EXPECT_EQ(view->ViewKind(), doc_kind::kScore);
    EXPECT_EQ(view->Row(), 1);
    view->GetParentFrame()->resize(800, 600);
    // Pending resize and paint events have to run before this grab.
    QApplication::processEvents();
    // The window shows the top-left of page 1 at the view's zoom.
    const QImage shot = view->Viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage page = PaintPageImage(doc->GetStore(), doc->GetScore()->GetHeader(), 0, 0, view->Scale().numerator);
    QImage reference(shot.size(), QImage::Format_RGB32);
    // Grey stands for the window area that the page does not cover.
    reference.fill(QColor(0x80, 0x80, 0x80));
    QPainter(&reference).drawImage(QPoint(0, 0), page);
    EXPECT_EQ(CompareWithReference(shot, reference, QStringLiteral("template_view.png"), 100), QString());
    app.Docs().CloseAllDocuments();
    // No event loop is running here, so objects marked for later deletion are deleted explicitly,
    // while the application still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    theScoreViewSettings = savedView;
    theImageViewSettings = savedZoom;
  }
  RemoveServices();
}

}  // namespace
