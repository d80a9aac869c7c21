// The unify dialogs the score document opens: "Unify after recognition" after a recognition run and
// "Unify Score" before the Unify Signatures command. The score dialogs install the real ones.
#pragma once

// What "Unify Score" chooses.
struct UnifyScoreChoice {
  bool keyAndTime = true;
  int keyBasis = 1;  // 0 the key signatures of the first system, 1 the topmost staff line of each system
  bool clefs = false;
  int clefBasis = 0;  // 0 the first measure of each system, 1 every measure
  bool insertRests = false;
};

class UnifyDialogsService {
 public:
  // The flags word of "Unify after recognition".
  static constexpr int kUnify = 0x1, kShowAgain = 0x2;
  virtual ~UnifyDialogsService() = default;
  // The flags in and out (bit 0 unify, bit 1 show the dialog again); false on Cancel, the flags
  // unchanged. Null: Cancel.
  virtual bool RunUnifyAfterRecognition(int* flags) {
    (void)flags;
    return false;
  }
  // The choice in and out; false on Cancel. Null: Cancel.
  virtual bool RunUnifyScore(UnifyScoreChoice* choice) {
    (void)choice;
    return false;
  }
};

UnifyDialogsService& UnifyDialogs();
UnifyDialogsService* SetUnifyDialogsService(UnifyDialogsService* service);
