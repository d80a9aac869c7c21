// The framework's document: title, path, modified flag, its views and the virtual steps of its
// life (new, open, save, close, save question). Documents belong to their template; closing one
// closes its frames and deletes it.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <vector>

#include "platform/docview/command_target.h"

class DocTemplate;
class MdiChildFrame;
class View;

class Document : public QObject, public CommandTarget {
  Q_OBJECT

 public:
  Document();
  ~Document() override;

  const QString& GetTitle() const { return title_; }
  virtual void SetTitle(const QString& title);
  const QString& GetPathName() const { return pathName_; }
  // Sets the path, the title to the file's name and, with `addToRecent`, puts it first in the
  // recent-file list.
  virtual void SetPathName(const QString& path, bool addToRecent = true);
  virtual bool IsModified() const { return modified_; }
  virtual void SetModifiedFlag(bool modified = true);

  DocTemplate* GetDocTemplate() const { return template_; }
  const std::vector<View*>& Views() const { return views_; }
  View* FirstView() const { return views_.empty() ? nullptr : views_.front(); }
  void AddView(View* view);
  void RemoveView(View* view);
  // Calls OnUpdate of every view but `sender`.
  void UpdateAllViews(View* sender, intptr_t hint = 0, void* hintObject = nullptr);

  // The steps of the document's life; each true on success.
  virtual bool OnNewDocument();
  virtual bool OnOpenDocument(const QString& path);
  virtual bool OnSaveDocument(const QString& path);
  // Closes every frame of the document, then deletes the document: nothing may touch it afterwards.
  virtual void OnCloseDocument();
  virtual void DeleteContents() {}
  // Asks "Save changes to %1?" when modified: Yes saves (false when that fails), No goes on,
  // Cancel gives false.
  virtual bool SaveModified();
  // Whether `frame` may close: when it shows the document's last view, the save question decides.
  virtual bool CanCloseFrame(MdiChildFrame* frame);
  virtual void PreCloseFrame(MdiChildFrame* frame) { (void)frame; }
  // Saves to `path`, or asks for a path (Save As) when it is empty or `replace` is false.
  virtual bool DoSave(const QString& path, bool replace = true);
  bool DoFileSave();

  // The document first, then its template.
  bool OnCmdMsg(unsigned id, Pass pass, CmdUI* ui) override;

  // Framework use.
  void SetDocTemplate(DocTemplate* docTemplate) { template_ = docTemplate; }
  void SetAutoDelete(bool on) { autoDelete_ = on; }

 protected:
  // Called when a view was added or removed; with no view left the document closes.
  virtual void OnChangedViewList();

 private:
  QString title_;
  QString pathName_;
  bool modified_ = false;
  bool autoDelete_ = true;
  bool closing_ = false;
  DocTemplate* template_ = nullptr;
  std::vector<View*> views_;
};
