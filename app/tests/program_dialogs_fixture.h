// What the tests of the program's dialogs share: the program's services installed, no modal
// script or log left over, and the score settings the dialogs change put back.
#pragma once

#include <gtest/gtest.h>

#include "app/services.h"
#include "platform/ui/modal.h"
#include "settings/settings_records.h"

class ProgramDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = theScoreDocumentSettings;
    InstallServices();
    ClearModalScripts();
    ClearModalLog();
  }
  void TearDown() override {
    ClearModalScripts();
    RemoveServices();
    theScoreDocumentSettings = saved_;
  }

 private:
  ScoreDocumentSettings saved_{};
};
