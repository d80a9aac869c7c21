/*
 * Chooses a template for a path by asking each one in turn how well it fits, then leaves the real
 * work to the winner. Saving, closing and counting are walks over the same list. The manager owns
 * the templates through unique_ptr and reaches documents through them, keeping no document
 * pointers of its own.
 */
#include "platform/docview/doc_manager.h"

#include <QDir>
#include <QFileInfo>

#include "platform/docview/doc_template.h"
#include "platform/docview/document.h"
#include "platform/docview/framework_messages.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/docview/view.h"
#include "platform/resources.h"

namespace {
constexpr unsigned kFailedToOpen = 24850;
}  // namespace

DocManager::DocManager() = default;

DocManager::~DocManager() {
  // Documents go before the templates that own them, last template first.
  while (!templates_.empty()) templates_.pop_back();
}

void DocManager::AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate) {
  templates_.push_back(std::move(docTemplate));
}

Document* DocManager::OpenDocumentFile(const QString& path) {
  DocTemplate* best = nullptr;
  DocTemplate::Confidence bestConfidence = DocTemplate::noAttempt;
  for (const auto& t : templates_) {
    Document* match = nullptr;
    const DocTemplate::Confidence confidence = t->MatchDocType(path, &match);
    if (confidence == DocTemplate::yesAlreadyOpen) {
      if (View* view = match->FirstView())
        if (MdiChildFrame* frame = view->GetParentFrame()) frame->ActivateFrame();
      return match;
    }
    // Strictly greater, so on a tie the template registered first wins: after yesAttemptForeign,
    // yesAttemptNative, yesAttemptNative the second is taken.
    if (confidence > bestConfidence) {
      bestConfidence = confidence;
      best = t.get();
    }
  }
  // The file is looked for after the walk, so an already open document is activated even when its
  // file has gone.
  if (!best || !QFileInfo(path).isFile()) {
    FrameworkMessages().ShowMessage(LoadResString(kFailedToOpen).arg(QDir::toNativeSeparators(path)), 0x30);
    return nullptr;
  }
  return best->OpenDocumentFile(path);
}

bool DocManager::SaveAllModified() {
  for (const auto& t : templates_)
    if (!t->SaveAllModified()) return false;
  return true;
}

void DocManager::CloseAllDocuments() {
  for (const auto& t : templates_) t->CloseAllDocuments();
}

int DocManager::GetOpenDocumentCount() const {
  int count = 0;
  for (const auto& t : templates_) count += static_cast<int>(t->Documents().size());
  return count;
}
