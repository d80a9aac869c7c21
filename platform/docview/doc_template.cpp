/*
 * Creates the documents of one kind with their frames and views, and keeps the list of those that
 * are open. Opening runs in a fixed order: document, frame with view, the document's new or open
 * step, path, first update, display. The list holds raw pointers, and a document takes itself off
 * it in its destructor, so closing a document is what shortens the list.
 */
#include "platform/docview/doc_template.h"

#include <QFileInfo>
#include <QMdiArea>
#include <algorithm>

#include "platform/docview/app_base.h"
#include "platform/docview/document.h"
#include "platform/docview/main_frame_base.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/docview/view.h"
#include "platform/resources.h"

DocTemplate::DocTemplate(unsigned resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view)
    : resourceId_(resourceId),
      documentFactory_(std::move(document)),
      frameFactory_(std::move(frame)),
      viewFactory_(std::move(view)) {}

// The documents must go while documents_ still exists, since each one calls RemoveDocument from
// its destructor.
DocTemplate::~DocTemplate() { CloseAllDocuments(); }

QString DocTemplate::GetDocString(DocStringIndex index) const {
  if (!HasResString(resourceId_)) return {};
  // Empty fields are kept by the split, so the indexes stay aligned: in "A\n\nC" field 1 is empty
  // and field 2 is still "C".
  const QStringList fields = LoadResString(resourceId_).split('\n');
  return index < fields.size() ? fields[index] : QString();
}

void DocTemplate::AddDocument(Document* document) {
  documents_.push_back(document);
  document->SetDocTemplate(this);
}

void DocTemplate::RemoveDocument(Document* document) {
  const auto it = std::find(documents_.begin(), documents_.end(), document);
  if (it != documents_.end()) documents_.erase(it);
  document->SetDocTemplate(nullptr);
}

Document* DocTemplate::CreateNewDocument() {
  Document* document = documentFactory_ ? documentFactory_() : nullptr;
  if (document) AddDocument(document);
  return document;
}

// A missing frame factory falls back to a plain MdiChildFrame, but a view is required. When either
// is missing, whatever was made is deleted here and the document stays with the caller.
MdiChildFrame* DocTemplate::CreateNewFrame(Document* document) {
  MdiChildFrame* frame = frameFactory_ ? frameFactory_() : new MdiChildFrame;
  View* view = viewFactory_ ? viewFactory_() : nullptr;
  if (!frame || !view) {
    delete view;
    delete frame;
    return nullptr;
  }
  frame->setAttribute(Qt::WA_DeleteOnClose);
  // The view goes into the frame first, because AddView retitles the document's windows through
  // each view's GetParentFrame().
  frame->CreateClient(view);
  document->AddView(view);
  MainFrameBase* main = AppBase::Get() ? AppBase::Get()->MainFrame() : nullptr;
  if (main) main->AddChildFrame(frame);
  return frame;
}

void DocTemplate::InitialUpdateFrame(MdiChildFrame* frame, Document* document, bool makeVisible) {
  frame->setWindowTitle(document->GetTitle());
  // The document titles its windows, numbered when it has more than one.
  document->SetTitle(document->GetTitle());
  // Only the views in this frame get their first update; a second window on an open document
  // leaves the views of the first alone.
  for (View* view : document->Views())
    if (view->GetParentFrame() == frame) view->OnInitialUpdate();
  if (makeVisible) {
    frame->show();
    frame->ActivateFrame();
  }
}

// The counter only goes up, so numbers are not used again after a document closes: with the name
// "ENF" the third call gives "ENF3" even if the first two are gone.
void DocTemplate::SetDefaultTitle(Document* document) {
  const QString name = GetDocString(docName);
  document->SetTitle(name.isEmpty() ? LoadResString(61443) : name + QString::number(++untitledCount_));
}

Document* DocTemplate::OpenDocumentFile(const QString& path, bool makeVisible) {
  Document* document = CreateNewDocument();
  if (!document) return nullptr;
  // Until the first step has succeeded, losing the frame does not close the document.
  document->SetAutoDelete(false);
  MdiChildFrame* frame = CreateNewFrame(document);
  if (!frame) {
    // There is no frame to close yet, so a plain delete is enough; the destructor takes the
    // document off documents_.
    delete document;
    return nullptr;
  }
  // The default title is set before OnNewDocument, so an override finds it in place and may
  // replace it.
  const bool ok = path.isEmpty() ? (SetDefaultTitle(document), document->OnNewDocument())
                                 : document->OnOpenDocument(path);
  if (!ok) {
    document->OnCloseDocument();
    return nullptr;
  }
  // Set only after a successful load, so a file that failed to open does not enter the recent-file
  // list from here.
  if (!path.isEmpty()) document->SetPathName(path);
  document->SetAutoDelete(true);
  InitialUpdateFrame(frame, document, makeVisible);
  return document;
}

// Open documents are compared first, by absolute path, the form SetPathName stores. Otherwise the
// extension decides: for "*.abc; .txt" the loop tests the endings ".abc" and ".txt". No match
// still gives yesAttemptForeign, so this version never refuses a path.
DocTemplate::Confidence DocTemplate::MatchDocType(const QString& path, Document** match) const {
  *match = nullptr;
  const QString absolute = QFileInfo(path).absoluteFilePath();
  for (Document* document : documents_) {
    if (!document->GetPathName().isEmpty() && document->GetPathName().compare(absolute, Qt::CaseInsensitive) == 0) {
      *match = document;
      return yesAlreadyOpen;
    }
  }
  const QString filters = GetDocString(filterExt);
  for (QString ext : filters.split(';', Qt::SkipEmptyParts)) {
    ext = ext.trimmed();
    if (ext.startsWith('*')) ext.remove(0, 1);
    if (!ext.isEmpty() && path.endsWith(ext, Qt::CaseInsensitive)) return yesAttemptNative;
  }
  return yesAttemptForeign;
}

bool DocTemplate::SaveAllModified() {
  // Walks a copy, so changes to documents_ during a save question do not upset the loop.
  const std::vector<Document*> documents = documents_;
  for (Document* document : documents)
    if (!document->SaveModified()) return false;
  return true;
}

// Ends because OnCloseDocument deletes the document, which removes itself from documents_; an
// override that left it alive would loop forever here.
void DocTemplate::CloseAllDocuments() {
  while (!documents_.empty()) documents_.back()->OnCloseDocument();
}
