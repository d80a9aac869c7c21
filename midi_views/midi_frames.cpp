/*
 * Keeps the titles, activation, closing and pane sizes of the MIDI child windows. A title set
 * through SetMidiFrameTitle is stored on the frame and put back whenever a title change event
 * brings another one. The splitter frame builds a piano roll over a controller pane and links the
 * two; its splitter reports every resize through OnSize, which shares the new height in the old
 * proportion.
 */
#include "midi_views/midi_frames.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QResizeEvent>
#include <cmath>

#include "midi_views/mid_doc.h"
#include "midi_views/mid_view.h"
#include "midi_views/midi_view_services.h"

namespace {

constexpr const char* kTitleProperty = "midiFrameTitle";

void KeepMidiTitle(MdiChildFrame& frame) {
  const QVariant title = frame.property(kTitleProperty);
  // The comparison also ends the recursion: setWindowTitle raises another title change event, and
  // that second pass finds the titles equal.
  if (title.isValid() && frame.windowTitle() != title.toString()) frame.setWindowTitle(title.toString());
}

}  // namespace

void SetMidiFrameTitle(MdiChildFrame* frame, const QString& title) {
  if (!frame) return;
  // The property must change first, since setWindowTitle triggers KeepMidiTitle, which would
  // otherwise restore the old title.
  frame->setProperty(kTitleProperty, title);
  frame->setWindowTitle(title);
}

bool CMidiChildWnd::event(QEvent* event) {
  const bool done = MdiChildFrame::event(event);
  if (event->type() == QEvent::WindowTitleChange) KeepMidiTitle(*this);
  return done;
}

bool CMidiChildSplitterWnd::event(QEvent* event) {
  const bool done = MdiChildFrame::event(event);
  if (event->type() == QEvent::WindowTitleChange) KeepMidiTitle(*this);
  return done;
}

CMidiChildWnd::CMidiChildWnd(QWidget* parent) : MdiChildFrame(parent) {
  connect(this, &QMdiSubWindow::aboutToActivate, this, [this] {
    // Fills in a missing active view as the window is about to be activated, and just when the
    // current MIDI view belongs to this frame.
    if (GetActiveView()) return;
    if (View* view = GetActiveMidView(); view && view->GetParentFrame() == this) SetActiveView(view);
  });
}

void CMidiChildWnd::closeEvent(QCloseEvent* event) {
  MidiDocumentCore* current = CurrentMidDoc();
  auto* doc = dynamic_cast<CMidDoc*>(current);
  // The base close may destroy the document; the guarded pointer then becomes null and the flag
  // below is not touched.
  QPointer<CMidDoc> alive(doc);
  const bool modified = doc && doc->IsModified();
  // With two or more views the document outlives this window, so the flag is cleared for the
  // duration of the close to avoid the save question, and restored afterwards.
  if (doc && doc->Views().size() >= 2) doc->SetModifiedFlag(false);
  MdiChildFrame::closeEvent(event);
  if (alive && CurrentMidDoc() == alive.data()) alive->SetModifiedFlag(modified);
}

CMidiSplitter::CMidiSplitter(CMidiChildSplitterWnd* frame) : QSplitter(Qt::Vertical), frame_(frame) {
  setChildrenCollapsible(false);
}

void CMidiSplitter::resizeEvent(QResizeEvent* event) {
  // Read before the base class redistributes the rows, because OnSize needs the proportion from
  // before the resize.
  const QList<int> before = sizes();
  QSplitter::resizeEvent(event);
  if (before.size() == 2) frame_->OnSize(event->size().height(), before[0], before[1]);
}

CMidiChildSplitterWnd::CMidiChildSplitterWnd(QWidget* parent) : MdiChildFrame(parent) {}

void CMidiChildSplitterWnd::CreateClient(View* view) {
  splitter_ = new CMidiSplitter(this);
  lower_ = NewMidiView(MidiDocView::kController);
  // Without both views there is nothing to split: the base class hosts the single view, and
  // created_ stays false, which keeps OnSize inactive.
  if (!view || !lower_) {
    delete lower_;
    lower_ = nullptr;
    MdiChildFrame::CreateClient(view);
    return;
  }
  splitter_->addWidget(view);
  splitter_->addWidget(lower_);
  if (auto* roll = dynamic_cast<CMidView*>(view)) {
    if (auto* controller = dynamic_cast<CMidView*>(lower_)) {
      roll->SetNextLinkedView(controller);
      controller->SetPianoRollOf(roll);
    }
  }
  setWidget(splitter_);
  SetActiveView(view);
  // Set last, so that resizes during the setup above do not reach the row calculation.
  created_ = true;
}

int CMidiChildSplitterWnd::UpperRowHeight(int h0, int h1, int height, int lastHeight) {
  if (lastHeight == 0 || h1 <= 0) return height - height / 4;  // the first size: a quarter below
  // The lower row gets its old share of the new total, rounded, and the upper row the rest. With
  // rows 300 and 100 and a height going from 400 to 600, the total is 600, the lower row 600 / (3
  // + 1) = 150 and the upper 450.
  const double total = double(h0) + h1 + height - lastHeight;
  const int upper = static_cast<int>(total - std::floor(total / (double(h0) / h1 + 1) + 0.5));
  return std::max(upper, 0);
}

void CMidiChildSplitterWnd::OnSize(int height, int oldUpper, int oldLower) {
  if (!created_ || !splitter_ || splitter_->count() != 2 || isMinimized()) return;
  const int available = height - splitter_->handleWidth();
  int upper = UpperRowHeight(oldUpper, oldLower, available, lastHeight_ ? lastHeight_ - splitter_->handleWidth() : 0);
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow.
  upper = std::clamp(upper, kMinimumRow, std::max(kMinimumRow, available));
  splitter_->setSizes({upper, std::max(0, available - upper)});
  // Stored with the handle included; the handle's width is subtracted again when the value is
  // used.
  lastHeight_ = height;
}
