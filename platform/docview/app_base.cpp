/*
 * Registers the application-wide commands in its constructor and carries them out through the
 * document manager, the recent-file list and the main frame. Opening by dialog, recent entry or
 * path list goes through the virtual OpenDocumentFile, so an override sees them all; New goes
 * straight to a template.
 */
#include "platform/docview/app_base.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "platform/docview/doc_template.h"
#include "platform/docview/document.h"
#include "platform/docview/main_frame_base.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/docview/view.h"
#include "platform/resources.h"
#include "platform/ui/modal.h"

namespace {
AppBase* g_app = nullptr;
constexpr unsigned kRecentFilePlaceholder = 24852;  // "Recent File"
}  // namespace

AppBase::AppBase() {
  g_app = this;
  OnCommand(ID_FILE_NEW, [this] { OnFileNew(); });
  OnCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
  // Sixteen consecutive ids, 57616 to 57631, share one handler; the offset from the first is the
  // list index, so 57618 means entry 2.
  OnCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE1 + 15, [this](unsigned id) { OnOpenRecentFile(id); });
  OnUpdateCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE1 + 15, [this](CmdUI& ui) {
    const int index = static_cast<int>(ui.Id() - ID_FILE_MRU_FILE1);
    const QString path = recent_.File(index);
    if (path.isEmpty()) {
      // With no file at all the first item shows the placeholder; further unused items get an
      // empty text.
      ui.SetText(index == 0 ? LoadResString(kRecentFilePlaceholder) : QString());
      ui.Enable(false);
      return;
    }
    QString shown = QDir::toNativeSeparators(path);
    // A single ampersand would mark a mnemonic, so a file named R&D is passed on as R&&D.
    shown.replace('&', QStringLiteral("&&"));
    // The path is substituted last, so a percent sequence inside it is not taken for a
    // placeholder. Index 0 gets the mnemonic 1.
    ui.SetText(QStringLiteral("&%1 %2").arg(index + 1).arg(shown));
  });
  OnCommand(ID_APP_EXIT, [this] {
    // The guarded pointer turns null once the frame is destroyed, so Exit then does nothing.
    if (mainFrame_) mainFrame_->close();
  });
}

AppBase::~AppBase() {
  // Leaves the pointer alone if another application object has since registered itself.
  if (g_app == this) g_app = nullptr;
}

AppBase* AppBase::Get() { return g_app; }

void AppBase::AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate) { docs_.AddDocTemplate(std::move(docTemplate)); }

void AppBase::AddToRecentFileList(const QString& path) { recent_.Add(path); }

void AppBase::LoadStdProfileSettings(int count) {
  // Assigning a new list discards the entries held so far, so load before adding any.
  recent_ = RecentFileList(count);
  recent_.ReadList();
}

void AppBase::SaveStdProfileSettings() { recent_.WriteList(); }

View* AppBase::GetActiveView() const { return mainFrame_ ? mainFrame_->GetActiveView() : nullptr; }

Document* AppBase::GetActiveDocument() const {
  View* view = GetActiveView();
  return view ? view->GetDocument() : nullptr;
}

Document* AppBase::OpenDocumentFile(const QString& path) { return docs_.OpenDocumentFile(path); }

bool AppBase::OpenFiles(const QStringList& paths) {
  bool all = true;
  // A failure does not stop the loop; the remaining paths are still tried.
  for (const QString& path : paths)
    if (!OpenDocumentFile(path)) all = false;
  return all;
}

void AppBase::OnFileNew() {
  // The first registered template serves New, called with an empty path.
  if (!docs_.Templates().empty()) docs_.Templates().front()->OpenDocumentFile(QString());
}

void AppBase::OnFileOpen() {
  QFileDialog dialog(mainFrame_, QString());
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setOption(QFileDialog::DontUseNativeDialog, IsHeadless());
  QStringList filters;
  for (const auto& t : docs_.Templates()) {
    const QString filter = t->GetDocString(DocTemplate::filterName);
    // Templates sharing a filter string contribute it once.
    if (!filter.isEmpty() && !filters.contains(filter)) filters << filter;
  }
  filters << QStringLiteral("All Files (*)");
  dialog.setNameFilters(filters);
  if (RunModal(dialog) != QDialog::Accepted) return;
  for (const QString& path : dialog.selectedFiles()) OpenDocumentFile(path);
}

void AppBase::OnOpenRecentFile(unsigned id) {
  const int index = static_cast<int>(id - ID_FILE_MRU_FILE1);
  const QString path = recent_.File(index);
  if (path.isEmpty()) return;
  // An entry that fails to open is dropped from the list.
  if (!OpenDocumentFile(path)) recent_.Remove(index);
}
