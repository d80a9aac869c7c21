// How the score bridge makes, names, files and deletes MIDI documents. The default makes windowless
// documents and keeps the unlinked ones itself; the link library's factory also names them after
// their score documents, and the MIDI views install the factory of their document class with its
// templates and windows.
#pragma once

#include <QString>
#include <QStringList>

class MidiDocBase;
class QObject;
struct ScoreHeader;

class MidiDocumentFactory {
 public:
  virtual ~MidiDocumentFactory();
  // A new document whose player and recorder report to the main window; null when none can be made.
  virtual MidiDocBase* CreateMidiDocument(QObject* mainWindow);
  // Closes the document and deletes it.
  virtual void CloseMidiDocument(MidiDocBase* doc);
  // The application's main window; null in a program without one.
  virtual QObject* MainWindow() { return nullptr; }
  // The MIDI templates' default title ("Mid1", ...).
  virtual void SetDefaultTitle(MidiDocBase& doc);
  // A new linked document takes the name of its score's document; the default has no score
  // documents to look in and keeps the default title.
  virtual void NameAfterScore(MidiDocBase& doc, ScoreHeader* header) { (void)doc, (void)header; }
  // An unlinked document joins the MIDI overview template's documents, which own it.
  virtual void AddToOverviewTemplate(MidiDocBase& doc);
  // The filter extensions (".mid;*.rmi") of the first template of the kind mask; empty when none.
  virtual QString TemplateFilterExtensions(unsigned mask);
  // While a MIDI-to-score conversion runs, new documents keep their windows hidden.
  virtual bool ConversionRunning() { return false; }
  // Closes the documents of its own that the default keeps.
  void CloseUnlinkedDocuments();

 private:
  int untitled_ = 0;
};

MidiDocumentFactory& TheMidiDocumentFactory();
MidiDocumentFactory* SetMidiDocumentFactory(MidiDocumentFactory* factory);
