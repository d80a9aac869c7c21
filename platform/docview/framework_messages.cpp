/*
 * Shows a modal message box and translates between the numeric layouts and button ids of the
 * system's message box and Qt's buttons. Callers go through FrameworkMessages(), which returns
 * whichever service the slot currently holds.
 */
#include "platform/docview/framework_messages.h"

#include <QMessageBox>

#include "platform/resources.h"
#include "platform/service_slot.h"
#include "platform/ui/modal.h"

int FrameworkMessageService::ShowMessage(const QString& text, unsigned type) {
  QMessageBox box;
  box.setWindowTitle(LoadResString(57344));
  box.setText(text);
  box.setProperty("modalText", text);
  // Only the low four bits choose the buttons: 0x33 gives 3, while 0x30 gives 0 and so a lone OK.
  switch (type & 0xF) {
    case 1: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case 3: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    case 4: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
  }
  RunModal(box);
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Cancel: return 2;
    case QMessageBox::Yes: return 6;
    case QMessageBox::No: return 7;
    default: return 1;
  }
}

namespace {
// Defined before the slot, which takes a reference to it, so it is constructed first and destroyed
// last.
FrameworkMessageService g_nullFrameworkMessages;
ServiceSlot<FrameworkMessageService> g_frameworkMessages{g_nullFrameworkMessages};
}  // namespace

FrameworkMessageService& FrameworkMessages() { return g_frameworkMessages.Get(); }
FrameworkMessageService* SetFrameworkMessageService(FrameworkMessageService* service) {
  return g_frameworkMessages.Install(service);
}
