// The framework's application: the document manager, the recent-file list, the main frame, and
// the application-wide commands (New, Open, the recent files, Exit). The program's application
// object derives from it; there is at most one at a time.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

#include "platform/docview/command_target.h"
#include "platform/docview/doc_manager.h"
#include "platform/docview/main_frame_base.h"
#include "platform/docview/recent_file_list.h"

class Document;
class View;

// Command ids of the framework.
enum : unsigned {
  ID_FILE_NEW = 57600,
  ID_FILE_OPEN = 57601,
  ID_FILE_CLOSE = 57602,
  ID_FILE_SAVE = 57603,
  ID_FILE_SAVE_AS = 57604,
  ID_FILE_MRU_FILE1 = 57616,
  ID_APP_EXIT = 57665,
  ID_WINDOW_NEW = 57648,
  ID_WINDOW_CASCADE = 57650,
  ID_WINDOW_TILE_HORZ = 57651,
  ID_VIEW_TOOLBAR = 59392,
  ID_VIEW_STATUS_BAR = 59393,
};

class AppBase : public QObject, public CommandTarget {
  Q_OBJECT

 public:
  AppBase();
  ~AppBase() override;

  // The application object; null when there is none.
  static AppBase* Get();

  DocManager& Docs() { return docs_; }
  void AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate);
  RecentFileList& RecentFiles() { return recent_; }
  void AddToRecentFileList(const QString& path);
  // Reads the recent-file list of `count` entries from the profile; SaveStdProfileSettings writes it.
  void LoadStdProfileSettings(int count = 4);
  void SaveStdProfileSettings();

  MainFrameBase* MainFrame() const { return mainFrame_; }
  void SetMainFrame(MainFrameBase* frame) { mainFrame_ = frame; }
  View* GetActiveView() const;
  Document* GetActiveDocument() const;

  virtual Document* OpenDocumentFile(const QString& path);
  // Opens every path in order; false when one of them failed.
  bool OpenFiles(const QStringList& paths);

 protected:
  virtual void OnFileNew();
  virtual void OnFileOpen();
  void OnOpenRecentFile(unsigned id);

 private:
  DocManager docs_;
  RecentFileList recent_;
  QPointer<MainFrameBase> mainFrame_;
};
