// The program's six document templates and its main frame, installed in place of the framework's.
#pragma once

#include <memory>
#include <vector>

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
  // Command handlers of a later layer, asked after the template's own.
  void AddCommands(std::unique_ptr<CommandTarget> commands) { commands_.push_back(std::move(commands)); }
  bool OnCmdMsg(unsigned id, Pass pass, CmdUI* ui) override;

 private:
  unsigned kind_;
  bool makesDocuments_;
  std::vector<std::unique_ptr<CommandTarget>> commands_;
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
