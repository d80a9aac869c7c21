// The score document: one score store with the score object that works on it, the ways a new score
// is made, opening, saving in the seven save formats, closing, the modified flag with the
// document's own auto-save backup, and the whole-score edit transaction with Undo and Redo.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/docview/document.h"
#include "platform/win_types.h"
#include "score/document/document_services.h"

class CEMFScore;
class CEMFView;
class CPageImage;
class CScore;
class CDrumPattern;
class CRecognitionPageList;
class RecognitionPagePreparer;
class RecognitionPagePrompts;
struct PageJobRecord;
struct NewScoreSettings;
class ScoreSetupService;
struct ScoreHeader;
struct ScoreStore;
struct SystemReportNumbers;
struct UnifyScoreChoice;

// Bits of the application's mode word that choose the road of a new score document.
namespace app_mode {
constexpr uint32_t kRecognition = 0x1;
constexpr uint32_t kMidiConversion = 0x2;
constexpr uint32_t kSystemManager = 0x10;
constexpr uint32_t kOpenForCdWriter = 0x400;
constexpr uint32_t kStructure = 0x2000;
constexpr uint32_t kNiffImport = 0x8000;
constexpr uint32_t kNewScoreRoads = 0xA033;
}  // namespace app_mode

// One page of the score and the image it names, for the Associate Image Files dialog.
struct ImageAssociation {
  QString path;            // the page's text
  uint16_t imagePage = 0;  // the page inside the image file
  uint16_t pageCount = 0;  // pages of the image file, 0 when it was not found (the dialog's state)
  uint16_t part = 0;
  uint16_t page = 0;
};

// Command ids of the document.
constexpr unsigned kCmdEditUndo = 57643;
constexpr unsigned kCmdEditRedo = 57644;
constexpr unsigned kCmdFileSaveAs = 57604;
constexpr unsigned kCmdZoom25 = 276;
constexpr unsigned kCmdRehearsalNumbers = 338;
constexpr unsigned kCmdRehearsalLetters = 339;
constexpr unsigned kCmdDeleteSelectedArticulations = 32900;
constexpr unsigned kCmdNewWindow = 57648;
// Edit/System, Edit/Staff, Edit/Score-Part/Remove, Edit/Format Score.
constexpr unsigned kCmdSystemInsertAbove = 32827;
constexpr unsigned kCmdSystemInsertBelow = 32830;
constexpr unsigned kCmdSystemRemove = 32833;
constexpr unsigned kCmdStaffInsertAbove = 32917;
constexpr unsigned kCmdStaffInsertBelow = 32919;
constexpr unsigned kCmdStaffRemove = 32921;
constexpr unsigned kCmdScorePartRemove = 32831;
constexpr unsigned kCmdScorePartInsertBefore = 32828;
constexpr unsigned kCmdScorePartInsertAfter = 32829;
constexpr unsigned kCmdFormatScore = 32947;
// Score-wide commands through dialogs.
constexpr unsigned kCmdEditTranspose = 32851;
constexpr unsigned kCmdEditArrangeSystems = 63001;
constexpr unsigned kCmdEditPartLinking = 32939;
constexpr unsigned kCmdFilePageSetup = 32818;
constexpr unsigned kCmdEditInstrumentTemplates = 32816;
constexpr unsigned kCmdEditSystemManager = 32819;
constexpr unsigned kCmdOptionsAutoSave = 32893;
constexpr unsigned kCmdEditScoreStructure = 32820;
constexpr unsigned kCmdViewPartNamesOnly = 32942;
constexpr unsigned kCmdEditCopy = 57634;
constexpr unsigned kCmdEditPaste = 57637;
// Edit/Edit Mode (Edit Shape is palette::kEditShapeCommand).
constexpr unsigned kCmdEditModeInsert = 32834;
constexpr unsigned kCmdEditModeChange = 32835;
constexpr unsigned kCmdEditModeDeleteByGroup = 32836;
constexpr unsigned kCmdEditModeDeleteAny = 32854;
constexpr unsigned kCmdEditModeZoom = 101;

class CEMFDoc : public Document {
  Q_OBJECT

 public:
  CEMFDoc();
  ~CEMFDoc() override;

  CEMFScore* GetScore() const { return m_pScore.get(); }
  ScoreStore* GetStore() const { return m_pStore; }
  // The number of the document's auto-save backup (1 and up) and its path.
  int BackupNumber() const { return m_nBackupNumber; }
  QString AutoSavePath() const;

  bool IsModified() const override;
  void SetModifiedFlag(bool modified = true) override;
  // Writes the backup when it is due; 1 when one was written.
  int CheckAutoSave();
  // The cursor row (1 or 2) the asking view may take: the first that no other view holds; 0 when
  // both are held.
  int TakeFreeRow(View* asking);
  // Counts the views holding rows 1 and 2 into m_nExtraViews, leaving out `leaving` (a view
  // being destroyed).
  int CountScoreViews(View* leaving = nullptr);
  void DeleteContents() override;
  bool OnNewDocument() override;
  bool OnOpenDocument(const QString& path) override;
  void OnCloseDocument() override;
  bool DoSave(const QString& path, bool replace = true) override;
  bool OnSaveDocument(const QString& path) override;

  // The roads of a new score; each 1 on success.
  int NewScoreFromSettings(const NewScoreSettings& settings);
  int NewScoreFromMidi();
  int NewScoreByRecognition();

  // The recognition road (emf_doc_recognition.cpp). The pages to recognise become m_pPageList: 1
  // when chosen (the Begin Recognition dialog, or after a scan the scanned file's pages and the
  // Recognition Options dialog), 0 on Cancel.
  int ChooseRecognitionPages();
  // The engine's prepare step over m_pPageList: `which` 0 the first entry, 0x7FFF the next; with
  // `again` 1 the current page rotated by the skew measure `which`. 0 no further page, 1 a score
  // part (the job's path its name), 2 a page ready.
  int PrepareImageRecognition(PageJobRecord* job, int which, int again);
  // A new score from the chosen pages, on the store and score the new-document step made: pages,
  // recognition (asking to recognise again without the voice limit when voices were dropped), the
  // name "<first entry>.enf", playback set-up and the clean-up. 1 on success; on failure or
  // Cancel 0 after a message.
  int RecognitionRoad();
  // The scanned pages recognised and added to this score as further parts; 1 on success.
  int RecognizeIntoScore();
  // The clean-up passes after a recognition, in their order; 1.
  int FinishRecognition();
  // Unify Signatures: the Unify Score dialog's boxes over the current part as one whole-score
  // undo step with playback rendered anew.
  int UnifySignatures(const UnifyScoreChoice& choice);
  // After a recognition: whether the unify question is asked (the score has signatures to unify
  // and the ask bit is set), the question's flags in, and the unify by the question's answer (null:
  // not asked or Cancel, both bits stay), which unifies key and time from the top staff of each
  // system while the stored answer says so.
  bool AsksUnifyQuestion() const;
  int UnifyQuestionFlags() const;
  void UnifyAfterRecognition(const int* answer);
  // After a recognition: whether the System Report is on, and its answer followed (Save As, the
  // page images in the image editor, or the System Manager); while the report is off, Save As at
  // once and 0. The answer, else.
  bool ShowsSystemReport() const;
  int FollowSystemReport(int answer, bool dontShow);
  // Names the guitar chords of the score from the chord library, spelt for their keys; 1, or 0 when
  // the library is empty.
  int MatchGuitarChords();
  // A recognised page's mean note-head width (pages reporting none are left out); the document
  // keeps the mean of its pages, the unit of Join Voices' head distances (0 when not recognised).
  void TakeRecognizedHeadWidth(int width);
  int NoteheadWidth() const { return m_nHeadWidthPages ? m_nHeadWidthSum / m_nHeadWidthPages : 0; }
  // The image file the next recognition takes instead of asking (set after a scan); emptied by
  // ChooseRecognitionPages.
  static QString& ImageFileToRecognize();
  // The page image file the next Begin Recognition dialog lists first (the file of the image
  // window that was active); emptied by ChooseRecognitionPages.
  static QString& PageImageToOffer();
  // Pages chosen without a dialog (a tool recognising without windows): the next recognition
  // takes them as its page list; emptied by ChooseRecognitionPages.
  static std::unique_ptr<CRecognitionPageList>& PagesToRecognize();
  int NewScoreFromSystemManager();
  int NewScoreFromStructure();
  int NewScoreFromNiff();
  // "View/Rehearsal Marks": numbers (338) or letters (339) on the palette and in the cursors.
  void OnViewRehearsalMarks(unsigned id);
  // Clears the articulations, ornaments, trills and slurs of the selection, keeping its ties and
  // dynamics (emf_doc_articulations.cpp); enabled while objects or row 0's part are selected.
  void OnEditSpecialDeleteSelectedArticulations();
  bool CanDeleteSelectedArticulations() const;
  // Edit modes (emf_doc_edit_modes.cpp): a plain mode set, Zoom or Edit Shape switched on (the
  // mode before saved) or off (back to it), and the shape handles shown or hidden to match.
  void OnSetEditMode(uint32_t bit);
  void OnToggleEditMode(uint32_t bit);
  void FinishEditModeChange();
  // Tool keys, Properties from Esc and the special edits (emf_doc_edit_commands*.cpp). A selection
  // edit runs as one whole-score undo step when the score has a selection; its result.
  void OnToggleInsertChangeMode();
  void OnToggleDeleteMode();
  // The dot (16432) or multiple tie (16415) tool key.
  void OnSelectToolKey(int tool);
  void OnToggleClusterTool();
  void OnSelectBeamTool();
  void OnToggleBeamNoteTool();
  void OnEditProperties();
  void OnEditSpecialFlipStem();
  int RunSelectionEdit(const std::function<int(CEMFScore&)>& action, bool resultIsFlag = false);
  int AlignSelectedChords(int tolerance);
  // Join Voices: with tolerance -1 the Join Voices dialog asks for it (Cancel ends the command),
  // else it becomes the remembered one. The marking pass joins close single-stem chords of offset
  // voices over the whole score (`mode` its bit 0: by stem direction rather than by voice, with the
  // document's note-head width); then in every part that holds a selection its chord columns are
  // merged (two or more, at the tolerance given, by the stems' widths after the dialog) or the one
  // column split, each part one undo step. 1 when it ran, 0 on Cancel.
  int JoinVoices(int tolerance, int mode);
  void OnEditJoinVoices() { JoinVoices(-1, 1); }
  // The distance Join Voices used last, 6 until then; kept for the run of the program.
  static int& JoinVoicesTolerance();
  // The Error Check command: the modeless Error Check dialog on the active score document.
  void OnEditErrorCheck();
  int ApplyDefaultVoices();
  // Voice 0-3.
  int MoveSelectionToVoice(int voice);
  // Measure numbering and bracketing; `discard`: the dialog on a copy, its answer thrown away.
  void OnNumberFirstMeasure();
  void OnStartingMeasure();
  void OnBracketing(bool discard);
  // The display options (emf_view_options.cpp).
  void OnColorMode(unsigned id);
  void OnCrossMeasureBeams();
  void OnHiddenSymbols();
  void OnVoiceItem(unsigned id);
  void OnVoiceColor();
  void OnBackgroundColor(unsigned id);
  void OnChordFont();
  // Edit/Score Header...: the header texts and their fonts, written in place when the first
  // system leaves room for them, else by a whole-score transaction that lays the score out again.
  void OnEditScoreHeader();
  // The score's MIDI windows: New MIDI View (kind chosen in its dialog) and Window/Piano Roll to
  // Karaoke View (33131-33134); both close the other score documents first.
  void OnViewNewMIDIView();
  void OnWindowMidiView(unsigned id);
  // Saves and closes every other score document after a confirmation; the track of row 0's
  // current staff (the staff table byte 11 plus 1), or 127 on Cancel or without one.
  int CloseOtherScoreDocuments();
  // Delete, Cut and Paste of the selection (emf_doc_delete_paste.cpp). DeleteSelection: 0 nothing,
  // 1 records, 3 systems, 5 a part; with `undo` recorded, without on `target` (null: the
  // document's score) inside a step the caller holds. PasteAtPoint: at a page point, or (null)
  // over the selection; the clipboard kind, 0 when nothing was pasted.
  int DeleteSelection(int undo, CEMFScore* target);
  int CutSelection();
  int PasteAtPoint(const POINT* target, bool replace);
  bool HasObjectSelection() const;
  // Delete, Cut, Paste and Paste Replace of the score window (no text edit), and their update.
  void OnEditScoreCommand(unsigned id);
  void OnUpdateEditScoreCommand(CmdUI& ui);
  void OnEditPasteCommand(bool replace);
  void OnEditSelectAll();

  // Structural edits, each a whole-score transaction (emf_doc_structure.cpp).
  void OnEditSystemInsert(bool above);
  void OnEditSystemRemove();
  void OnEditScorePartRemove();
  // Edit/Score-Part/Insert Before and After: a part set up by the New Score dialog.
  void OnEditScorePartInsert(bool before);
  void OnEditStaffInsert(bool above);
  void OnEditStaffRemove();
  void OnEditFormatScore();
  // Opening records of the source row's staff (from its current record) copied behind the target
  // staff's beginning; kinds: 0x1 clefs, 0x2 keys, 0x4 times, 0x8 barlines. The number copied.
  int CopyOpeningSignatures(CScore& score, int targetRow, int sourceRow, int keepClef, int kinds);
  void InsertStartClef(int clef);
  // The new part (row 0) gets the clefs of the dialog's system type and the opening key and time
  // of its neighbour (step 1: the part after it, -1: the one before).
  void PrepareInsertedPart(const NewScoreSettings& settings, int step);
  // Empty staves of row 0's system whose definition has the new-staff mark, below (then above) a
  // staff whose definition has the signature mark, take the opening signs of the nearest staff
  // with content and the mark (a start clef when it has none); their definitions get the mark.
  // Both tables are indexed by staff definition.
  void FillNewStaffOpenings(const uint8_t* newStaffMarks, uint8_t* signatureMarks);
  // The left indents of the part's first system and of its later systems from the part names; 1.
  int ApplyFirstSystemNameIndent();
  int ApplySystemNameIndents();
  // A later page of row 0's part has a page image.
  bool HasLaterPageWithImage();
  // Score-wide commands through the structure dialogs (emf_doc_score_wide.cpp): each applies its
  // dialog's result as one undo step; Cancel changes nothing.
  void OnEditTranspose();
  void OnEditArrangeSystems();
  void OnFilePageSetup();
  void OnEditInstrumentTemplates();
  // The Stave Templates dialog instead of the System Manager when asked (Shift and Ctrl held).
  void OnEditSystemManager(bool staveTemplates);
  void OnEditScoreStructure();
  void OnOptionsAutoSave();
  // The document's score view that is active, else the last in an active window, else the first.
  CEMFView* GetActiveView() const;
  // Part Linking and the merges its dialog runs (emf_doc_merge.cpp): the next (previous) system
  // joined into row 0's system as further staves; 1 when merged.
  void OnEditPartLinking();
  int MergeNextSystem();
  int MergePreviousSystem();
  // The selection to the clipboard ("EMFD"); a part or a run of systems from it pasted after row
  // 0's part or system (emf_doc_clipboard.cpp). 1 when something was copied or pasted.
  int OnEditCopyScore();
  int OnEditPasteScore();

  // Playback commands that change the rendering (emf_doc_playback.cpp). SetTempo stores the score
  // tempo (negative: no mark shown), renders again and updates the views with the hint (0: a full
  // repaint of the pages).
  void SetTempo(int16_t tempo, intptr_t hint);
  // Writes the partner as a format 1 MIDI file; 1 when written.
  int ExportMidiFile(const QString& path);
  void OnEditTempo();
  // Options/Automatic Drum Track (33174): the dialog on a copy of the drum pattern; on OK the
  // pattern is taken, the playback rendered again and the document marked modified.
  void EditAutomaticDrumTrack();
  // Every note back to velocity 85 as one undo step (unchanged when nothing changed).
  void ResetVelocities();
  // Drops the tempo changes drawn in the graphical controller.
  void ResetTempoChanges();
  // Velocities or tempo changes pulled toward the middle of their range by a fraction in (0, 1);
  // 1 when something changed.
  int NormalizeVelocities(double fraction);
  int NormalizeTempoChanges(double fraction);
  // "Sound tone when inserting notes" (bit 0x80 of word 38 of the document settings).
  static bool SoundToneWhenInserting();

  // The whole-score transaction: Begin fills the store's spare header from the current version and
  // attaches `work` to it (1), Commit makes the copy the next version (1, also after a rollback; 0
  // when the store failed: the edit is undone and reported).
  int BeginScoreEdit(CScore& work);
  int CommitScoreEdit(CScore& work, int repaint, PositionHint* hint);
  // The last commit was undone again (the store failed or the layout refused it).
  bool EditRolledBack() const { return m_bEditRolledBack != 0; }
  // The page layout of commits and the set-up of new scores: the score engine's unless another is
  // given; the document does not own it.
  void UseScoreSetup(ScoreSetupService& setup) { m_pSetup = &setup; }
  void OnEditUndo();
  void OnEditRedo();

  // Page image associations. A page's text names its image file, looked for at the text, then by
  // name in m_strFolder (where the last one was found), then in the document's own folder.
  // ResolveImagePath rewrites a 256-byte page text that names a moved file (when the path found
  // fits) and marks the document modified; 1 when found.
  int ResolveImagePath(uint8_t* text);
  int ResolveRowPageImage(int row);
  int HasImageForPage(int row);
  // 1 when every page that names an image has it found.
  int CheckImageAssociations();
  // One entry per page in part and page order; the number of parts.
  int FillImageAssociationList(std::vector<ImageAssociation>* list);
  // The row's page image as a 1-bit image covering the page; 1 on success.
  int LoadPageImageForRow(int row, CPageImage& target);
  // The file of a page text on disk; empty when none of the three places has it.
  QString LocatePageImage(const uint8_t* text) const;

  std::unique_ptr<CRecognitionPageList> m_pPageList;
  int m_bPageImagesAssociated = 0;
  int m_anRequestStaves[36] = {};
  int m_nRequestStaffCount = 0;
  int m_anRequestVoices[36][4] = {};
  int m_bRequestStaffDefs = 0;
  int m_bRequestInstruments = 0;
  int m_bRequestStaffKinds = 0;
  int m_bRequestPartTable = 0;
  std::vector<uint8_t> m_pRequestStaffTable;
  std::vector<uint8_t> m_pRequestPartStaffTable;
  std::vector<uint8_t> m_pRequestStaffKinds;
  std::vector<uint8_t> m_pRequestInstruments;
  int m_nExtraViews = 0;
  int m_nSaveFormat = 1;
  QString m_strFolder;
  // Where the first Save of a recognised, still untitled score proposes to write it.
  QString m_strProposedPath;
  int m_bEditRolledBack = 0;
  int m_nRecognizedLineSpacing = 0;
  int m_nHeadWidthSum = 0, m_nHeadWidthPages = 0;
  int m_bSystemManagerFromReport = 0;

 private:
  // A new store made current and a score object on its first header; false when either failed.
  bool CreateStoreAndScore();
  void RegisterStructureCommands();
  void RegisterEditModeCommands();
  void RegisterEditCommands();
  void RegisterViewOptionCommands();
  void RegisterEngravingCommands();
  void RegisterDeletePasteCommands();
  void RegisterPlaybackCommands();
  void RegisterHeaderAndMidiWindowCommands();
  void RepaintOptions(intptr_t hint);
  void FinishSelectionEdit(int result);
  int MergeSystem(bool next);
  int RunNewRoad(uint32_t bits);
  // The folder of the document's path with its slash; empty for an untitled document.
  QString OwnFolder() const;
  int ResolvePageText(uint8_t* text, bool rowLookup);
  int SaveEnf(const QString& path);
  int SaveNiff(const QString& path);
  int ExportMidi(const QString& path);
  // Undoes the commit's entry and re-attaches the score object.
  void RollBackCommit();
  // Arpeggios, controller panes, views, the modified flag and the selection after Undo or Redo.
  void AfterVersionSwitch();
  void UpdateViewsAfterCommit();
  void ReportExportFailure(const QString& path);

  // The score object made anew on the store's first header (Re-Recognize).
  void RenewScoreObject();
  void DropPageList();

  std::unique_ptr<RecognitionPagePrompts> pagePrompts_;
  std::unique_ptr<RecognitionPagePreparer> pagePreparer_;
  ScoreSetupService* m_pSetup;
  std::unique_ptr<CEMFScore> m_pScore;
  ScoreStore* m_pStore = nullptr;
  int m_nBackupNumber = 0;
  // The file being opened, until the framework names the document after it.
  QString openingPath_;
};

// The System Report's numbers over every part, page and system of the score.
SystemReportNumbers CountSystemReport(ScoreHeader* header);
// The staff line spacing a recognition found: a quarter of the first staff's height; 0 without one.
int RecognizedLineSpacing(ScoreHeader* header);
// The open score documents in opening order.
const std::vector<CEMFDoc*>& OpenScoreDocuments();
// The open document whose score object works on the header, its store left current; null when none.
CEMFDoc* FindScoreDocument(ScoreHeader* header);
// That document's score object, or null; a null header stands for the current store's current header.
CEMFScore* GetScoreObjectOfHeader(ScoreHeader* header);
// The drum pattern of the header's score: its document's, or for a score without a document (a
// tool's) its live score object's; null when neither exists.
CDrumPattern* GetDrumPatternOfHeader(ScoreHeader* header);
// Makes the score object of the document working on `header` work on `other`; 0 when none does.
int AttachHeaderToDocument(ScoreHeader* header, ScoreHeader* other);
// The owning document's undo snapshot of its whole score into a new file named in `path`.
void SaveUndoSnapshot(ScoreHeader* header, QString* path);
int LoadUndoSnapshot(ScoreHeader* header, const QString& path);
// Lays the owning document's score out again from its own copy; 0 when no document owns it.
int RelayoutScoreOfHeader(ScoreHeader* header);
// 1 when the file existed and was removed.
int DeleteFileIfExists(const QString& path);
// Every modified document writes its backup now (after a critical error).
void WriteAllAutoSaveBackups();
