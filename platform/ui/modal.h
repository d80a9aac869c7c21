// Every modal run of a dialog goes through RunModal, so that tests and headless runs can answer it.
//
// In the program RunModal runs the dialog's own modal loop. When scripts are queued (tests), the
// next script gets the shown dialog and answers it (clicks a button, presses a key, or calls done);
// a dialog a script leaves open is rejected. Without a script on a headless platform (offscreen,
// minimal) the dialog's default button is pressed. Each run is logged.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QDialog;

int RunModal(QDialog& dialog);

using ModalScript = std::function<void(QDialog&)>;
void PushModalScript(ModalScript script);
void ClearModalScripts();
int PendingModalScripts();

// One line a run: "<window title>: <text>", the text being the dialog's "modalText" property
// (message boxes set it). Printed to standard error too on a headless platform.
const QStringList& ModalLog();
void ClearModalLog();

bool IsHeadless();
