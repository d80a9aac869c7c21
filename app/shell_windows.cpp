/*
 * Sets up the document templates and the main window of the program. Each template ties a kind bit
 * to factories for its document, frame and view, and stamps that kind on the views it creates.
 * Creating the main window first offers the command line's files to an already running program,
 * and only a start that keeps them builds a window and listens for later ones.
 */
#include "app/shell_windows.h"

#include <QCoreApplication>

#include "app/document_kinds.h"
#include "app/file_type_registration.h"
#include "app/main_frame.h"
#include "app/notation_app.h"
#include "app/single_instance.h"
#include "image/document/image_doc.h"
#include "image/document/image_view.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_view.h"
#include "midi_views/midi_frames.h"
#include "midi_views/midi_view_services.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/docview/view.h"
#include "score/tools/unify_dialogs.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_frame.h"
#include "score/document/emf_view.h"

namespace {
constexpr int kScoreIcon = 1;
// The view class of the MIDI template of each kind bit (2 overview, 4 piano roll, 8 event list, 16 karaoke).
constexpr int kMidiViewClass[5] = {0, MidiDocView::kOverview, MidiDocView::kPianoRoll, MidiDocView::kEventList,
                                   MidiDocView::kKaraoke};
}  // namespace

// The document factory is passed on without a move because makesDocuments_ tests it after the base
// is constructed.
KindTemplate::KindTemplate(unsigned resourceId, unsigned kind, DocumentFactory document, FrameFactory frame,
                           ViewFactory view)
    : DocTemplate(resourceId, document, std::move(frame), std::move(view)), kind_(kind), makesDocuments_(bool(document)) {}

MdiChildFrame* KindTemplate::CreateNewFrame(Document* document) {
  MdiChildFrame* frame = DocTemplate::CreateNewFrame(document);
  if (frame)
    if (View* view = frame->GetActiveView()) view->setProperty("viewKind", kind_);
  // The base may return no frame, or the frame no active view; then no kind is set.
  return frame;
}

bool KindTemplate::OnCmdMsg(unsigned id, Pass pass, CmdUI* ui) {
  if (DocTemplate::OnCmdMsg(id, pass, ui)) return true;
  // Added handlers are asked in the order of adding, and the first to accept ends the search.
  for (const std::unique_ptr<CommandTarget>& commands : commands_)
    if (commands->OnCmdMsg(id, pass, ui)) return true;
  return false;
}

ProgramShellWindows::ProgramShellWindows() = default;
// Defined here because destroying instance_ needs the complete SingleInstance type.
ProgramShellWindows::~ProgramShellWindows() = default;

void ProgramShellWindows::RegisterDocTemplates(CNotationApp& app) {
  auto score = std::make_unique<KindTemplate>(
      kTemplateIds[0], doc_kind::kScore, [] { return new CEMFDoc; }, [] { return new CEMFFrame; },
      [] { return new CEMFView; });
  // Commands must be added before the template is moved into the application.
  score->AddCommands(std::make_unique<UnifyCommands>());
  app.AddDocTemplate(std::move(score));
  RegisterDocumentType(kTemplateIds[0], kScoreIcon);
  // The MIDI templates: overview, piano roll (a splitter frame), event list, karaoke.
  for (int i = 1; i < 5; ++i) {
    const int viewClass = kMidiViewClass[i];
    // Both arms are wrapped in FrameFactory because two lambdas have no common type.
    KindTemplate::FrameFactory frame = i == 2 ? KindTemplate::FrameFactory([] { return new CMidiChildSplitterWnd; })
                                              : KindTemplate::FrameFactory([] { return new CMidiChildWnd; });
    // The shift gives the kind bit: i = 2 makes 4, the piano roll, whose view class is also entry
    // 2 of the table.
    app.AddDocTemplate(std::make_unique<KindTemplate>(
        kTemplateIds[i], 1u << i, [] { return new CMidDoc; }, std::move(frame),
        [viewClass] { return NewMidiView(viewClass); }));
  }
  app.AddDocTemplate(std::make_unique<KindTemplate>(
      kTemplateIds[5], doc_kind::kImage, [] { return new CImageDoc; }, [] { return new CImageFrame; },
      [] { return new CImageView; }));
}

MainFrameBase* ProgramShellWindows::CreateMainFrame() {
  instance_ = std::make_unique<SingleInstance>();
  // Drops the program's own name, the first argument.
  const QStringList arguments = QCoreApplication::arguments().mid(1);
  if (instance_->HandOff(AbsoluteFileArguments(arguments))) return nullptr;
  auto* frame = new CMainFrame;
  if (!frame->Create()) {
    // The frame has no other owner yet, so a failed creation must delete it here.
    delete frame;
    return nullptr;
  }
  instance_->Listen();
  // With the frame as receiver, Qt drops the connection when the frame is destroyed.
  QObject::connect(instance_.get(), &SingleInstance::FilesReceived, frame, &CMainFrame::OpenInstanceFiles);
  return frame;
}
