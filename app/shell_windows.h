// The program's six document templates and its main frame, installed in place of the framework's.
#pragma once

#include <memory>

#include "app/startup_services.h"
#include "platform/docview/doc_template.h"

class SingleInstance;

// A template of one kind bit: its views carry the kind; without a document factory (the kind is
// not built yet) it makes no document.
class KindTemplate : public DocTemplate {
 public:
  KindTemplate(unsigned resourceId, unsigned kind, DocumentFactory document, FrameFactory frame, ViewFactory view);
  unsigned Kind() const { return kind_; }
  bool MakesDocuments() const { return makesDocuments_; }
  MdiChildFrame* CreateNewFrame(Document* document) override;

 private:
  unsigned kind_;
  bool makesDocuments_;
};

class ProgramShellWindows final : public ShellWindowsService {
 public:
  ProgramShellWindows();
  ~ProgramShellWindows() override;
  void RegisterDocTemplates(CNotationApp& app) override;
  // Null when a running program took this start's files.
  MainFrameBase* CreateMainFrame() override;

 private:
  std::unique_ptr<SingleInstance> instance_;
};

// The score template's factories; until the score document is installed, none.
void SetScoreTemplateFactories(DocTemplate::DocumentFactory document, DocTemplate::FrameFactory frame,
                               DocTemplate::ViewFactory view);
