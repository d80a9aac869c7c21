// The dialogs the score document opens around a recognition: "Unify after recognition" and the
// System Report after a recognition run, and "Unify Score" before the Unify Signatures command. The
// score dialogs install the real ones.
#pragma once

// What "Unify Score" chooses.
struct UnifyScoreChoice {
  bool keyAndTime = true;
  int keyBasis = 1;  // 0 the key signatures of the first system, 1 the topmost staff line of each system
  bool clefs = false;
  int clefBasis = 0;  // 0 the first measure of each system, 1 every measure
  bool insertRests = false;
};

// What the System Report tells: the systems and pages of the score, and the largest and smallest
// staff count of a system with the number of systems that have it and the page (counted from 1)
// of the first of them.
struct SystemReportNumbers {
  int systems = 0, pages = 0;
  int largestStaves = 0, largestSystems = 0, largestPage = 0;
  int smallestStaves = 0, smallestSystems = 0, smallestPage = 0;
  bool operator==(const SystemReportNumbers&) const = default;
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
  // The System Report's answer: 1 "Open ENF file", 3 "Open Image Editor", 4 "Open Super System",
  // anything else closed; its box "Do not show System Reports anymore" in *dontShow. Null: closed.
  static constexpr int kReportOpenEnf = 1, kReportImageEditor = 3, kReportSuperSystem = 4;
  virtual int RunSystemReport(const SystemReportNumbers& numbers, bool* dontShow) {
    (void)numbers;
    *dontShow = false;
    return 2;
  }
};

UnifyDialogsService& UnifyDialogs();
UnifyDialogsService* SetUnifyDialogsService(UnifyDialogsService* service);
