// A document template: the document string of its resource id, the factories of its document,
// frame and view, and its open documents in opening order.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "platform/docview/command_target.h"

class Document;
class MdiChildFrame;
class View;

class DocTemplate : public CommandTarget {
 public:
  using DocumentFactory = std::function<Document*()>;
  using FrameFactory = std::function<MdiChildFrame*()>;
  using ViewFactory = std::function<View*()>;

  // The fields of the document string, "\n"-separated in this order.
  enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
  enum Confidence { noAttempt, maybeAttemptForeign, maybeAttemptNative, yesAttemptForeign, yesAttemptNative, yesAlreadyOpen };

  DocTemplate(unsigned resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view);
  ~DocTemplate() override;

  unsigned ResourceId() const { return resourceId_; }
  // A field of the document string (string `resourceId`); empty when the string or field is missing.
  QString GetDocString(DocStringIndex index) const;
  const std::vector<Document*>& Documents() const { return documents_; }

  // An empty path makes a new document. Null when the document's step failed (the document and
  // its frame are gone again).
  virtual Document* OpenDocumentFile(const QString& path, bool makeVisible = true);
  virtual Document* CreateNewDocument();
  // A child frame with one view of `document`, inside the main frame's MDI area when there is one.
  virtual MdiChildFrame* CreateNewFrame(Document* document);
  virtual void InitialUpdateFrame(MdiChildFrame* frame, Document* document, bool makeVisible = true);
  // The title of a new document: the document name and a counter ("ENF1"), or "Untitled".
  virtual void SetDefaultTitle(Document* document);
  // How well the template fits `path`; yesAlreadyOpen with `*match` set when a document of it has
  // this path (compared without regard to case).
  virtual Confidence MatchDocType(const QString& path, Document** match) const;

  // The save question for every modified document; false when the user cancelled.
  bool SaveAllModified();
  // Closes every document without asking.
  void CloseAllDocuments();

  // Framework use.
  void AddDocument(Document* document);
  void RemoveDocument(Document* document);

 private:
  unsigned resourceId_;
  DocumentFactory documentFactory_;
  FrameFactory frameFactory_;
  ViewFactory viewFactory_;
  std::vector<Document*> documents_;
  int untitledCount_ = 0;
};
