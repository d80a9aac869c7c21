/*
 * Supplies the default MIDI document factory through a slot where another can be installed. It
 * owns each unlinked document from AddToOverviewTemplate until that document, or the whole list,
 * is closed.
 */
#include "playback/midi_document_factory.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/service_slot.h"
#include "playback/midi_doc_base.h"

namespace {
MidiDocumentFactory g_windowlessFactory;
// The unlinked windowless documents, kept until the end of the program (they must not outlive the
// memory layer, so they are not destroyed with the statics).
std::vector<std::unique_ptr<MidiDocBase>>& Unlinked() {
  static auto* docs = new std::vector<std::unique_ptr<MidiDocBase>>;
  return *docs;
}
ServiceSlot<MidiDocumentFactory> g_factory{g_windowlessFactory};
}  // namespace

MidiDocumentFactory& TheMidiDocumentFactory() { return g_factory.Get(); }
MidiDocumentFactory* SetMidiDocumentFactory(MidiDocumentFactory* f) { return g_factory.Install(f); }

MidiDocumentFactory::~MidiDocumentFactory() = default;

MidiDocBase* MidiDocumentFactory::CreateMidiDocument(QObject* mainWindow) { return new MidiDocBase(mainWindow); }

void MidiDocumentFactory::CloseMidiDocument(MidiDocBase* doc) {
  // Erasing a listed document deletes it through its unique_ptr; one not in the list is deleted
  // directly. Doing both would delete it twice.
  const auto it = std::find_if(Unlinked().begin(), Unlinked().end(), [doc](const auto& d) { return d.get() == doc; });
  if (it != Unlinked().end()) Unlinked().erase(it);
  else delete doc;
}

// The counter only rises, so a closed document's number is not used again by this factory.
void MidiDocumentFactory::SetDefaultTitle(MidiDocBase& doc) { doc.SetTitle(QStringLiteral("Mid%1").arg(++untitled_)); }

void MidiDocumentFactory::AddToOverviewTemplate(MidiDocBase& doc) { Unlinked().emplace_back(&doc); }

void MidiDocumentFactory::CloseUnlinkedDocuments() { Unlinked().clear(); }

QString MidiDocumentFactory::TemplateFilterExtensions(unsigned mask) {
  // The first matching kind wins: mask 33 gives ".enf", not ".tif".
  if (mask & 1) return QStringLiteral(".enf");
  if (mask & 30) return QStringLiteral(".mid;*.rmi");
  if (mask & 32) return QStringLiteral(".tif");
  return QString();
}
