// The graphical controller panes of all open scores, the controller display mode, and the count of
// MIDI views that belong to scores.
#pragma once

#include <vector>

class Document;

// The open score documents as the shell reaches them. Null: no score document is open.
class ScoreDocumentsService {
 public:
  virtual ~ScoreDocumentsService() = default;
  // The open score documents in the document manager's order.
  virtual std::vector<Document*> ScoreDocuments() { return {}; }
  // The document's score object exists.
  virtual bool HasScore(Document* doc) { (void)doc; return false; }
  // Refreshes the document's controller panes with the tempo buffer re-attached; true when a pane
  // changed.
  virtual bool RefreshControllers(Document* doc) { (void)doc; return false; }
  // Sets up the document's controller panes again.
  virtual void InitControllers(Document* doc) { (void)doc; }
  // Makes the document's store the current one.
  virtual void MakeStoreCurrent(Document* doc) { (void)doc; }
  // The MIDI partner of the current store; null when it has none.
  virtual Document* MidiPartner() { return nullptr; }
  // The palette tool put aside while the controller panes take the mouse, and brought back.
  virtual void SuspendPaletteTool() {}
  virtual void ResumePaletteTool() {}
};

ScoreDocumentsService& ScoreDocuments();
ScoreDocumentsService* SetScoreDocumentsService(ScoreDocumentsService* service);
// The program's: the score documents of the application's score template, their score objects,
// MIDI partners and the palette manager.
ScoreDocumentsService& ProgramScoreDocuments();

// Repaints every window of a score document.
void RepaintViews(Document* doc);
// Refreshes the controller panes of every score with a score object; a score whose panes changed
// is marked modified; with `repaint`, all its views are repainted.
void RefreshAllScoreControllers(bool repaint);
// Sets up the controller panes of every score with a score object again.
void InitAllScoreControllers(bool repaint);
// Stores the display mode (0-3) in the low four bits of the controller byte; modes 2 and 3 put the
// palette tool aside, 0 and 1 bring it back.
void SetControllerDisplayMode(int mode);
// The number of views of the MIDI partners of all scores, or of `doc` alone when given.
int CountScoreMidiViews(Document* doc = nullptr);
