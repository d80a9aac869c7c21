// Answers the next modal run of a dialog by its members:
//   AnswerDialog<CNewViewDlg>([](CNewViewDlg& d) { d.viewType = 1; return true; });
// The answer sees the dialog as shown (its members as the caller filled them), may change them, and
// returns OK (true) or Cancel; the dialog then ends without its own OK handling. Another kind of
// dialog fails the test and is cancelled.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <functional>
#include <utility>

#include "platform/ui/modal.h"

template <class Dialog, class Answer>
void AnswerDialog(Answer answer) {
  PushModalScript([answer = std::move(answer)](QDialog& shown) mutable {
    auto* dialog = dynamic_cast<Dialog*>(&shown);
    if (!dialog) {
      ADD_FAILURE() << "another dialog came: " << shown.windowTitle().toStdString();
      return shown.reject();
    }
    shown.done(answer(*dialog) ? QDialog::Accepted : QDialog::Rejected);
  });
}

// Answers every run of a `Dialog` while it lives, as AnswerDialog does once; other dialogs go on
// to the queued scripts.
template <class Dialog>
class DialogAnswerer {
 public:
  explicit DialogAnswerer(std::function<bool(Dialog&)> answer) : answer_(std::move(answer)) {
    id_ = AddModalResponder([this](QDialog& shown) -> ModalScript {
      if (!dynamic_cast<Dialog*>(&shown)) return {};
      return [this](QDialog& d) { d.done(answer_(dynamic_cast<Dialog&>(d)) ? QDialog::Accepted : QDialog::Rejected); };
    });
  }
  ~DialogAnswerer() { RemoveModalResponder(id_); }
  DialogAnswerer(const DialogAnswerer&) = delete;
  DialogAnswerer& operator=(const DialogAnswerer&) = delete;

 private:
  std::function<bool(Dialog&)> answer_;
  int id_ = 0;
};
