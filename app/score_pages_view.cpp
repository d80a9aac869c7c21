/*
 * Rebuilds a scrolling column of page images from the score on each update. OnUpdate empties the
 * column, lists the pages of each part with a block cursor, then paints them one by one into
 * labels.
 */
#include "app/score_pages_view.h"

#include <QLabel>
#include <QMdiArea>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/docview/mdi_child_frame.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/engine/music_font.h"
#include "score/engine/page_image.h"
#include "score/model/block_cursor.h"

namespace {
constexpr int kZoomPercent = 50;
constexpr int kWalkRow = 3;
}  // namespace

ScorePagesView::ScorePagesView(QWidget* parent)
    : View(parent), scroll_(new QScrollArea(this)), pages_(new QWidget), layout_(new QVBoxLayout(pages_)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll_);
  layout_->setSpacing(12);
  layout_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  scroll_->setWidget(pages_);
  scroll_->setWidgetResizable(true);
  scroll_->setBackgroundRole(QPalette::Dark);
  resize(800, 600);
}

void ScorePagesView::OnInitialUpdate() {
  View::OnInitialUpdate();
  MdiChildFrame* frame = GetParentFrame();
  if (!frame) return;
  const QWidget* area = frame->mdiArea();
  // An area of 1000 by 800 gives a window of 900 by 720; without an area, or with one at most 200
  // wide, it is 900 by 700.
  const QSize room = area && area->width() > 200 ? area->size() * 0.9 : QSize(900, 700);
  frame->resize(room);
}

void ScorePagesView::OnUpdate(View*, intptr_t, void*) {
  // takeAt only detaches the item, so the label and its layout item are both deleted here.
  while (QLayoutItem* item = layout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  pageCount_ = 0;
  auto* doc = qobject_cast<CEMFDoc*>(GetDocument());
  CEMFScore* score = doc ? doc->GetScore() : nullptr;
  ScoreHeader* header = score ? score->GetHeader() : nullptr;
  if (!header) return;
  RegisterMusicFont();
  std::vector<std::pair<int, int>> pages;
  // Parts are tried from 0 up until one cannot be entered; the page count is that of the part just
  // entered.
  for (int part = 0; CursorEnterPart(header, kWalkRow, part) > 0; ++part)
    for (int page = 0; page < CursorGetPageCount(header, kWalkRow); ++page) pages.push_back({part, page});
  CursorLeavePart(header, kWalkRow);
  for (const auto& [part, page] : pages) {
    const QImage image = PaintPageImage(doc->GetStore(), header, part, page, kZoomPercent);
    if (image.isNull()) continue;
    auto* label = new QLabel(pages_);
    label->setPixmap(QPixmap::fromImage(image));
    // Skipped images take no number: if the second of three pages is null, the labels are page0
    // and page1.
    label->setObjectName(QStringLiteral("page%1").arg(pageCount_));
    layout_->addWidget(label);
    ++pageCount_;
  }
}
