// The templates in their registration order, and what spans them: opening a file with the fitting
// template, saving and closing every document.
#pragma once

#include <QString>
#include <memory>
#include <vector>

class DocTemplate;
class Document;

class DocManager {
 public:
  DocManager();
  ~DocManager();

  // Registration order is the order of every walk below (and of the templates' kind bits).
  void AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate);
  const std::vector<std::unique_ptr<DocTemplate>>& Templates() const { return templates_; }

  // The open document of this path (its first frame activated), else the file opened by the best
  // fitting template; null when no template fits or opening failed (reported).
  Document* OpenDocumentFile(const QString& path);
  bool SaveAllModified();
  void CloseAllDocuments();
  int GetOpenDocumentCount() const;

 private:
  std::vector<std::unique_ptr<DocTemplate>> templates_;
};
