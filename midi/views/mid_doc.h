// The document of a MIDI song in the framework: its windows, its names and its life, over the data,
// player and recorder that the score bridge knows. A document linked to a score belongs to the
// bridge and outlives its windows; one of its own belongs to its template and closes with its last
// window.
#pragma once

#include <QBrush>
#include <QPen>
#include <array>
#include <functional>

#include "platform/docview/document.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_document_factory.h"

class DocTemplate;

class CMidDoc : public Document, public MidiDocBase {
 public:
  static constexpr int kMaxBrushes = 256;
  static constexpr const char* kClipboardFormat = "MIDI_EDIT";

  explicit CMidDoc(QObject* mainWindow = nullptr);
  ~CMidDoc() override;

  bool OnNewDocument() override;
  bool OnOpenDocument(const QString& path) override;
  bool OnCmdMsg(unsigned id, Pass pass, CmdUI* ui) override;
  void DeleteContents() override;
  bool CanCloseFrame(MdiChildFrame* frame) override;
  // An empty path is ignored.
  void SetPathName(const QString& path, bool addToRecent = true) override;
  void SetTitle(const QString& title) override { Document::SetTitle(title); }
  QString PathName() const override { return GetPathName(); }
  QString Title() const override { return GetTitle(); }
  void SetAutoDelete(bool on) override;
  bool IsModified() const override { return MidiDocumentCore::IsModified(); }
  void SetModifiedFlag(bool modified = true) override { MidiDocumentCore::SetModifiedFlag(modified); }
  void UpdateFrameTitles() override;
  void HideFrames() override;

  // One reference to the brushes and pens that the views share; the first makes them. A view that
  // shows all tracks draws with the thinner red pen and no white one.
  void AcquireDrawingObjects(bool viewShowsAllTracks);
  void ReleaseDrawingObjects();
  int GetNoteColorCount() const { return brushCount_; }
  int DrawingReferences() const { return drawingReferences_; }
  const QBrush& NoteBrush(int i) const { return brushes_[i]; }
  const QPen& Pen(int i) const { return pens_[i]; }
  // Names from the port's instrument set: the program from its melodic name set, the drum note from
  // its drum name set (cut to length - 1 characters); the length of the text.
  int GetProgramName(char* buffer, int length, int program, int port, int instrumentSet) const;
  int GetDrumName(char* buffer, int length, int note, int port, int instrumentSet) const;
  // Saves the track's mapping; with none removes it, or with Shift and Ctrl held empties the map.
  void SetTrackSettings(int track, const ViewMapping* mapping);

  // How many documents of the score and MIDI templates are open; the program's answer is installed
  // by the application (none: this one alone).
  static std::function<int()>& OpenDocumentCount();

 protected:
  void OnChangedViewList() override;

 private:
  std::array<QBrush, kMaxBrushes> brushes_;
  std::array<QPen, 3> pens_;
  int brushCount_ = 0;
  int drawingReferences_ = 0;
};

// Makes CMidDoc documents for the score bridge: the MIDI templates give titles, extensions and the
// overview template's document list.
class MidDocFactory : public MidiDocumentFactory {
 public:
  using TemplateOf = std::function<DocTemplate*(unsigned mask)>;
  using MainWindowOf = std::function<QObject*()>;
  MidDocFactory(TemplateOf templates, MainWindowOf mainWindow)
      : templates_(std::move(templates)), mainWindow_(std::move(mainWindow)) {}
  MidiDocBase* CreateMidiDocument(QObject* mainWindow) override;
  void CloseMidiDocument(MidiDocBase* doc) override;
  QObject* MainWindow() override { return mainWindow_ ? mainWindow_() : nullptr; }
  void SetDefaultTitle(MidiDocBase& doc) override;
  void AddToOverviewTemplate(MidiDocBase& doc) override;
  QString TemplateFilterExtensions(unsigned mask) override;

 private:
  TemplateOf templates_;
  MainWindowOf mainWindow_;
};
