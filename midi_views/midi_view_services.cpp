#include "midi_views/midi_view_services.h"

#include <QMessageBox>

#include "platform/resources.h"
#include "platform/service_slot.h"
#include "platform/ui/modal.h"

namespace {

MidiViewDialogs g_nullDialogs;
ServiceSlot<MidiViewDialogs> g_dialogs{g_nullDialogs};

}  // namespace

MidiViewDialogs& MidiViewDialogService() { return g_dialogs.Get(); }
MidiViewDialogs* SetMidiViewDialogs(MidiViewDialogs* service) { return g_dialogs.Install(service); }

void MidiViewDialogs::ShowMessage(const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::NoIcon, caption.isEmpty() ? LoadResString(57344).section('\n', 0, 0) : caption, text,
                  QMessageBox::Ok);
  RunModal(box);
}
