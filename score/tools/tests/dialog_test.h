// What the dialog tests share: no modal script or log left from another test, and OK pressed as
// the user presses it.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include "platform/ui/modal.h"

inline void PressOk(QDialog& dialog) {
  dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearModalScripts();
    ClearModalLog();
  }
  void TearDown() override { ClearModalScripts(); }
};
