// What the dialogs around a recognition choose and show: "Unify Score" before Unify Signatures, and
// the System Report after a recognition run.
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

// The flags word of "Unify after recognition": bit 0 unify, bit 1 ask again after the next one.
constexpr int kUnifyQuestionUnify = 0x1, kUnifyQuestionAskAgain = 0x2;
// The System Report's answers: "Open ENF file", "Open Image Editor", "Open Super System"; any other
// closed the report.
constexpr int kReportOpenEnf = 1, kReportClosed = 2, kReportImageEditor = 3, kReportSuperSystem = 4;
