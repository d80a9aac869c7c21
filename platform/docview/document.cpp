/*
 * Keeps a document, its views and their frames in step from creation to deletion. Views are
 * attached and detached through AddView and RemoveView, which report to OnChangedViewList; there
 * the windows are retitled, or the document closes when its last view has gone. The autoDelete_
 * and closing_ flags hold that automatic close back while a document is being opened or is already
 * closing. Saving passes from the question in SaveModified through DoSave to the virtual
 * OnSaveDocument.
 */
#include "platform/docview/document.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QPointer>
#include <algorithm>

#include "platform/docview/app_base.h"
#include "platform/docview/doc_template.h"
#include "platform/docview/framework_messages.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/docview/view.h"
#include "platform/resources.h"
#include "platform/ui/modal.h"

namespace {
constexpr unsigned kUntitled = 61443;
constexpr unsigned kAskToSave = 61699;
constexpr unsigned kFailedToSave = 24851;
// Must match the button ids that ShowMessage returns.
constexpr int kIdYes = 6, kIdCancel = 2;
}  // namespace

Document::Document() {
  OnCommand(57602, [this] {
    if (SaveModified()) OnCloseDocument();
  });
  OnCommand(57603, [this] { DoFileSave(); });
  OnCommand(57604, [this] { DoSave(QString(), false); });
}

bool Document::OnCmdMsg(unsigned id, Pass pass, CmdUI* ui) {
  if (HandleOwn(id, pass, ui)) return true;
  return template_ && template_->OnCmdMsg(id, pass, ui);
}

Document::~Document() {
  // Views can outlive the document, so their back pointers are cleared. After OnCloseDocument the
  // list is already empty and this does nothing.
  for (View* view : views_) view->SetDocument(nullptr);
  if (template_) template_->RemoveDocument(this);
}

void Document::SetTitle(const QString& title) {
  title_ = title;
  std::vector<MdiChildFrame*> frames;
  for (View* view : views_) {
    MdiChildFrame* frame = view->GetParentFrame();
    // A frame holding several views of this document is counted once; otherwise a single window
    // would be numbered.
    if (frame && std::find(frames.begin(), frames.end(), frame) == frames.end()) frames.push_back(frame);
  }
  // A document shown in several windows numbers them: "title:1", "title:2".
  for (size_t i = 0; i < frames.size(); ++i)
    frames[i]->setWindowTitle(frames.size() == 1 ? title_ : title_ + QStringLiteral(":%1").arg(i + 1));
}

void Document::SetPathName(const QString& path, bool addToRecent) {
  // Stored as an absolute path because MatchDocType compares it with one to find an open document.
  pathName_ = QFileInfo(path).absoluteFilePath();
  SetTitle(QFileInfo(path).fileName());
  if (addToRecent) {
    if (AppBase* app = AppBase::Get()) app->AddToRecentFileList(pathName_);
  }
}

void Document::SetModifiedFlag(bool modified) { modified_ = modified; }

void Document::AddView(View* view) {
  // A view that already belongs to this document is ignored, so it cannot be listed twice.
  if (!view || view->GetDocument() == this) return;
  views_.push_back(view);
  view->SetDocument(this);
  OnChangedViewList();
}

void Document::RemoveView(View* view) {
  const auto it = std::find(views_.begin(), views_.end(), view);
  if (it == views_.end()) return;
  views_.erase(it);
  view->SetDocument(nullptr);
  // Has to stay last: with no view left this call can delete the document.
  OnChangedViewList();
}

void Document::OnChangedViewList() {
  if (views_.empty() && autoDelete_ && !closing_) OnCloseDocument();
  else if (!closing_) SetTitle(title_);  // the windows numbered anew
}

void Document::UpdateAllViews(View* sender, intptr_t hint, void* hintObject) {
  // Works on a copy, since an OnUpdate that adds or removes a view would invalidate iterators into
  // views_.
  const std::vector<View*> views = views_;
  for (View* view : views)
    if (view != sender) view->OnUpdate(sender, hint, hintObject);
}

bool Document::OnNewDocument() {
  DeleteContents();
  pathName_.clear();
  SetModifiedFlag(false);
  return true;
}

// This base step reads nothing from the path; it only empties the document and clears the flag.
// Loading is up to an override.
bool Document::OnOpenDocument(const QString& path) {
  (void)path;
  DeleteContents();
  SetModifiedFlag(false);
  return true;
}

// Writes nothing either: it just marks the document unmodified.
bool Document::OnSaveDocument(const QString& path) {
  (void)path;
  SetModifiedFlag(false);
  return true;
}

void Document::OnCloseDocument() {
  // Stops a second close that starts while the frames are being taken down, which would delete the
  // document twice.
  if (closing_) return;
  closing_ = true;
  // The frames go after the document: their views let go of it now.
  std::vector<MdiChildFrame*> frames;
  for (View* view : views_) {
    view->SetDocument(nullptr);
    MdiChildFrame* frame = view->GetParentFrame();
    if (frame && std::find(frames.begin(), frames.end(), frame) == frames.end()) frames.push_back(frame);
  }
  views_.clear();
  for (MdiChildFrame* frame : frames) {
    frame->hide();
    if (QMdiArea* area = frame->mdiArea()) area->removeSubWindow(frame);
    // Deletion waits for the event loop, because the close may have been started by a handler of
    // this very frame.
    frame->deleteLater();
  }
  // Called here and not in the destructor, where a virtual call would no longer reach a derived
  // class's override.
  DeleteContents();
  delete this;
}

bool Document::SaveModified() {
  if (!IsModified()) return true;
  QString name = pathName_.isEmpty() ? title_ : QFileInfo(pathName_).fileName();
  if (name.isEmpty()) name = LoadResString(kUntitled);
  // The 3 asks for Yes, No and Cancel. No falls through to true with the flag still set, so the
  // changes count as unsaved if the document stays open.
  const int answer = FrameworkMessages().ShowMessage(LoadResString(kAskToSave).arg(name), 3 | 0x30);
  if (answer == kIdCancel) return false;
  if (answer == kIdYes) return DoFileSave();
  return true;
}

bool Document::CanCloseFrame(MdiChildFrame* frame) {
  // One view in another frame is enough to close without asking, as the document stays open there.
  for (View* view : views_)
    if (view->GetParentFrame() != frame) return true;
  return SaveModified();
}

bool Document::DoSave(const QString& path, bool replace) {
  QString target = path;
  if (target.isEmpty() || !replace) {
    QFileDialog dialog(nullptr, LoadResString(57604).section('\n', 1, 1));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog, IsHeadless());
    QString name = pathName_.isEmpty() ? title_ : pathName_;
    if (template_) {
      const QString filter = template_->GetDocString(DocTemplate::filterName);
      if (!filter.isEmpty()) dialog.setNameFilter(filter);
      // The first extension becomes the default suffix, without its dot: ".abc;.txt" gives "abc".
      // An entry starting with "*" sets none.
      const QString ext = template_->GetDocString(DocTemplate::filterExt).section(';', 0, 0);
      if (ext.startsWith('.')) dialog.setDefaultSuffix(ext.mid(1));
    }
    dialog.selectFile(name);
    if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    target = dialog.selectedFiles().front();
  }
  // False travels back through SaveModified, so a failed save also stops the close that asked for
  // it.
  if (!OnSaveDocument(target)) {
    if (HasResString(kFailedToSave)) FrameworkMessages().ShowMessage(LoadResString(kFailedToSave), 0x10);
    return false;
  }
  if (replace) SetPathName(target);
  return true;
}

bool Document::DoFileSave() { return DoSave(pathName_); }
