// The document of a MIDI song in the framework: its windows, its names and its life, over the data,
// player and recorder that the score bridge knows. A document linked to a score belongs to the
// bridge and outlives its windows; one of its own belongs to its template and closes with its last
// window.
#pragma once

#include <QBrush>
#include <QPen>
#include <array>
#include <functional>
#include <vector>

#include "platform/docview/document.h"
#include "playback/midi_doc_base.h"
#include "playback/links/linked_document_factory.h"

class CMidView;
class DocTemplate;
class MdiChildFrame;
class View;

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
  // Frames keep what their titles say after the document's name.
  void SetTitle(const QString& title) override;
  QString PathName() const override { return GetPathName(); }
  QString Title() const override { return GetTitle(); }
  void SetAutoDelete(bool on) override;
  bool IsModified() const override { return MidiDocumentCore::IsModified(); }
  void SetModifiedFlag(bool modified = true) override { MidiDocumentCore::SetModifiedFlag(modified); }
  void UpdateFrameTitles() override;
  void HideFrames() override;
  void ShowFrames() override;
  bool SaveModifiedForConversion() override { return SaveModified(); }
  // With auto-delete held off: each frame asked, then destroyed; 0 at the first refusal.
  int CloseViewFrames() override;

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
  // The template of a kind bit (2 overview, 4 piano roll, 8 event list, 16 karaoke); installed by
  // the application.
  static std::function<DocTemplate*(unsigned)>& TemplateOf();

  // ---- Views and windows (mid_doc_views.cpp) ----
  // Tells the views of a change (see MidiViewHint); returns the batch flag when it is set.
  int NotifyViews(void* sender, int hint, const CMidiUpdateHint* record);
  void CloseAllViewFrames();
  // Kind 1 piano roll, 2 event list, 3 overview, 4 karaoke: the first view of exactly that kind
  // showing the track.
  View* FindView(int kind, int track) const;
  int SetupDocumentViews(const QString& path, bool overview, bool perTrack, bool consoles) override;
  // A window of the kind for the track (127: none); 1 when made.
  int CreateMidiView(int kind, int track, DocTemplate* docTemplate);
  // Kind 0 asks through the New View dialog; 0 when cancelled.
  int OpenMidiView(bool activateExisting, int kind, int track);
  void OnViewNewMIDIView();
  void OnWindowPianoRollRange(unsigned id);
  // The track a piano roll asked for from a view of all tracks is preset with: the first selected
  // track (not a format 1 song's tempo track), else the first track with notes (127 for none).
  int PianoRollPresetTrack();
  // "<title>" or "<title>: <text>".
  void SetFrameTitle(MdiChildFrame* frame, const QString& text);
  int GetColorMode() const;
  // Sets the song length and the used area with it.
  void LengthenSong(int32_t length, bool notify);
  // The linked score's starting measure number less one; 0 without a score.
  int FirstMeasureNumberOffset() const;

  // ---- Drawing entry points of the views (song_drawing.cpp); `update` is logical, each returns 1 ----
  // The keyboard strip of the track with the name set of the view's display channel.
  int DrawTrackKeyboard(CMidView& view, int track, const RECT& update);
  // The overview's name column: a label per shown track, `rowHeight` pixels each from the top of
  // the note area.
  int DrawOverviewNames(CMidView& view, const RECT& update, int rowHeight, bool showTrack0);
  // The corner cell: the song's title box.
  int DrawOverviewCorner(CMidView& view, const RECT& update);
  // Key rows, measure grid and the track's events; with `gridOnly` the grid alone, over all time.
  int DrawNoteArea(CMidView& view, int track, const RECT& update, bool gridOnly);
  // One track's events in its band (the view's mapping holds the band).
  int DrawOverviewBands(CMidView& view, int track, const RECT& update);
  int DrawOverviewGrid(CMidView& view, const RECT& update);
  int DrawRuler(CMidView& view, const RECT& update);

  // ---- A take's drawing (take_drawing.cpp) ----
  // The shared brushes and pens are held for the take; its view draws each recorded event at once
  // and moves its cursor; a view closed meanwhile is left alone.
  void BeginTakeDrawing(CMidView* view) override;
  void EndTakeDrawing(CMidView* view) override;
  void DrawRecordedEvent(CMidView* view, CMidiEvent* event) override;
  void ShowViewPosition(CMidView* view, int32_t tick) override;
  void ShowWaitCursor(bool on) override;

  // ---- Editing and the document's dialogs (mid_doc_commands.cpp) ----
  bool HasSelectedEvents();
  void OnEditDelete();
  void OnEditCopy();
  void OnEditCut();
  void OnEditUndo();
  void OnEditRedo();
  // A snap command 22401-22410: Nothing switches snapping off, the others set the step and put the
  // selected events on the new grid.
  void SetSnap(unsigned id);
  // A time or velocity format command 22414-22417; hint 8 when the format changed.
  void SetDisplayFormat(unsigned id);
  // Track 127: all tracks.
  void SelectDialog(View* view, int track);
  // The number of repetitions pasted; 0 when nothing was.
  int PasteSpecial(View* view, int track);
  int RunProgramChangeDialog(View* view);
  int RunVelocityDuration(View* view);
  // Edit/Create Automatic Drum Track Pattern (22466): a drum style cut from the song; 1 when one
  // was saved.
  int RunDrumPatternDialog(View* view) override;
  // INSTRUMENT SETTINGS for a track's channel (0-15), or all ports and banks with track 127 or
  // channel 255; 1 on OK.
  int RunInstrumentSettings(View* view, int track, int channel);
  int RunMetronomeSettings();
  void OnPlaybackMidiDevices();
  int OnOptionsFileSettings();
  void ToggleNoteLinking();
  void SetNoteLinking(int value, bool applyNow);
  // The program's option flags (0x800 note linking).
  static uint32_t& ProgramOptionFlags();

  // ---- Saving and names (mid_doc_save.cpp) ----
  void OnFileSave();
  void OnFileSaveAs();
  bool DoSave(const QString& path, bool replace = true) override;
  // Saves in the format of the loaded (or last saved) file.
  bool OnSaveDocument(const QString& path) override;
  // Format 1-4 (MIDI Format 0, MIDI Format 1, RIFF 0, RIFF 1); 0 on failure, the old file whole.
  int SaveMidiFile(const QString& path, int format);
  // The save dialog: the chosen format number (its filter), 0 when cancelled.
  int PromptForMidiFileName(QString& path, unsigned titleId, unsigned flags);
  using MidiDocBase::TakeNameFromScore;
  void TakeNameFromScore();
  QString GetBaseTitle(bool withExtension) const;
  // 1-4 as the save filters count.
  int LoadedFileFormat();
  static QString& LastMidiFolder();

  // While set, the views hear nothing.
  int32_t batchUpdate = 0;
  // The areas of the view that drew last, in logical units.
  std::array<RECT, 4> extentRects{};

 protected:
  void OnChangedViewList() override;

 private:
  class ViewObserver : public MidiDocumentObserver {
   public:
    explicit ViewObserver(CMidDoc& doc) : doc_(doc) {}
    void OnViewUpdate(void* sender, int code, const CMidiUpdateHint* hint) override;
    void OnDetachTrackers(CMidiObject& object) override;
    // The consoles follow the current document.
    void OnConsoleNotify(int code, uint32_t value) override;
    void OnRefreshConsoleRows(int code, int track, int channel) override;
    void OnSyncConsoleRowChannel(int track, int slot) override;

   private:
    CMidDoc& doc_;
  };
  void DeliverViewUpdate(void* sender, int hint, const CMidiUpdateHint* record);
  // Closes each frame once, after all are collected.
  static void CloseFrames(const std::vector<MdiChildFrame*>& frames);
  void RegisterLinkedPanes();
  void RegisterDocumentCommands();
  void RegisterSaveCommands();
  void ApplyUndo(bool redo);

  ViewObserver viewObserver_{*this};
  std::array<QBrush, kMaxBrushes> brushes_;
  std::array<QPen, 3> pens_;
  int brushCount_ = 0;
  int drawingReferences_ = 0;
  // The format of the last successful save under the document's name; 0: the loaded file's.
  int savedFormat_ = 0;
  bool takeDrawingHeld_ = false;
  bool waitCursorShown_ = false;
};

// Makes CMidDoc documents for the score bridge, linked ones named after their scores: the MIDI
// templates give titles, extensions and the overview template's document list.
class MidDocFactory : public LinkedMidiDocumentFactory {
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

// The view of the current MIDI document in the active child frame; null when none.
View* GetActiveMidView();
