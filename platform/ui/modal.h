// Every modal run of a dialog goes through RunModal, so that tests and headless runs can answer it.
//
// In the program RunModal runs the dialog's own modal loop. When scripts are queued (tests), the
// next script gets the shown dialog and answers it (clicks a button, presses a key, or calls done);
// a dialog a script leaves open is rejected. Without a script on a headless platform (offscreen,
// minimal) the dialog's default button is pressed. Each run is logged.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

int RunModal(QDialog& dialog);

// Runs a dialog made from `values` (constructor `Dialog(const Values&)`) and on OK takes its
// `Values()` back; false when there is nothing to edit or the user cancels.
template <class Dialog, class Values>
bool RunValuesDialog(Values* values) {
  if (!values) return false;
  Dialog dialog(*values);
  if (RunModal(dialog) != QDialog::Accepted) return false;
  *values = dialog.Values();
  return true;
}

using ModalScript = std::function<void(QDialog&)>;
void PushModalScript(ModalScript script);
void ClearModalScripts();
int PendingModalScripts();

// A standing answer (tests): asked before the queued scripts on every run, the newest first, it
// gives the script that answers a dialog it takes and nothing for the others, which go on to the
// queue. Stays until removed by its number.
using ModalResponder = std::function<ModalScript(QDialog&)>;
int AddModalResponder(ModalResponder responder);
void RemoveModalResponder(int id);

// One line a run: "<window title>: <text>", the text being the dialog's "modalText" property
// (message boxes set it). Printed to standard error too on a headless platform.
const QStringList& ModalLog();
void ClearModalLog();

bool IsHeadless();
