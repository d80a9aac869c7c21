// Score-wide system and staff operations of the score engine: the geometry of systems and staves
// on a page and the system indents, the structure wrappers that keep the controller panes in step,
// the default staff kind, the set-up of a new score and of a new part, the reflow of pages after
// an edit of a working copy, and the setters that change every mark of a kind at once. All work on
// row 0 unless a row is given; lengths are page pixels, indents inches.
#pragma once

#include <cstdint>

#include "platform/win_types.h"
#include "score/engine/new_score_settings.h"
#include "score/engine/staff_groups.h"

class CScoreEngine;
struct ScoreHeader;

// The reflow's position hint: while `track` is 1 the reflow counts parts and systems; at the
// target system it adjusts the page it starts (see ReflowPages).
struct PositionHint {
  int32_t partCounter = -1;
  int32_t systemCounter = -1;
  int32_t targetPart = -1;
  int32_t targetSystem = -1;
  int32_t targetValue = -1;
  int32_t track = 0;
  void Reset(int trackValue) {
    partCounter = systemCounter = targetPart = targetSystem = targetValue = -1;
    track = trackValue;
  }
};
static_assert(sizeof(PositionHint) == 24);

// Geometry.
// The system rectangle for a staff table placed at `top`; returns the top of what follows.
int ComputeSystemRect(CScoreEngine& score, RECT* out, int top, const uint8_t* table, const uint8_t* pageFormat);
// The rectangle of staff n of the row's system at `top`; returns the top of the next staff.
int ComputeStaffRect(CScoreEngine& score, RECT* out, int top, int n, int row);
double GetSystemIndent(CScoreEngine& score, int row);
double GetFirstSystemIndent(CScoreEngine& score, int row);
int SetSystemIndent(CScoreEngine& score, double inches);
int SetFirstSystemIndent(CScoreEngine& score, double inches);
// Scope 16: every part; otherwise row 0's part.
int ApplyFirstSystemIndent(CScoreEngine& score, int scope, double inches);
// Choice n >= 1 of the First System Indent list ("0 inches", "0.5 inches", ... "6 inches") in
// inches; choice 0 is "Do not change".
constexpr double IndentChoiceInches(int choice) { return (choice - 1) * 0.5; }

// Puts row 0 where a block of the depth can be appended after the last one of its parent (the
// parent stands at the depth above): on the last child, or on the parent when it has none. The
// position argument for the insertion.
int PrepareAppend(ScoreHeader* h, int depth);
// The title's baseline on the first page of a format: in the top margin, with the composer's line
// below it above the music.
int TitleBaseline(const uint8_t* pageFormat);
// Structure wrappers: the store operation on row 0, then the controller panes refreshed.
int InsertScorePartBlock(CScoreEngine& score, int position, const char* name, const char* shortName);
int InsertScoreSystem(CScoreEngine& score, int position, const RECT* rect);
int InsertScoreStaff(CScoreEngine& score, int position, const RECT* rect);
int DeleteScorePart(CScoreEngine& score);
int DeleteCurrentSystem(CScoreEngine& score);
int SetPageFormatAtDepth(CScoreEngine& score, const uint8_t* format, int depth);
int SetSystemStaffTable(CScoreEngine& score, const uint8_t* table, int depth);
int SetPartStaffTable(CScoreEngine& score, const uint8_t* table, int row);
int NormalizePartBrackets(CScoreEngine& score);
int SetPartSelected(CScoreEngine& score, int row, bool on);
// The part staff table's grouping copied to every system of the row's part; 0 without a part.
int ApplyPartBracketsToSystems(CScoreEngine& score, int row);

// Queries.
bool HasPageText(CScoreEngine& score, int row);
bool IsStaffIdUsedElsewhere(CScoreEngine& score, int id, int systemNumber);
int GiveSystemSpaceToNeighbour(CScoreEngine& score, int row);

// Staff kinds.
int ApplyDefaultStaffKind(CScoreEngine& score);
void ApplyStaffKindToTable(CScoreEngine& score, uint8_t* table, int kind, int height, int distance,
                           int lastDistance);

// New scores and parts.
// Builds part 0 and its first page from the settings (a custom type becomes the type whose kinds it
// takes); 1.
int SetUpNewScore(CScoreEngine& score, NewScoreSettings& settings);
// Header options, texts, part staff table, system type and the systems of row 0's page; 1.
int ApplyNewScoreSettings(CScoreEngine& score, const NewScoreSettings& settings);
// Merges the default instruments and staff kinds into the score and maps the settings' staff
// table onto them; 1 when everything found a place, else 0.
int InsertScorePart(CScoreEngine& score, NewScoreSettings& settings);
// Settings for a system type as the New Score dialog fills them: template staff table, layout
// values, default page format and the type's margins.
void LoadNewScoreDefaults(NewScoreSettings& settings, int systemType);
// The page format a new score starts from: the remembered one on Letter, A4 or Legal (other paper
// types become Letter), portrait, the paper's size at the resolution (300 for 0), margins 100.
// Returns the paper type.
int InitNewScorePageFormat(uint8_t* pageFormat);
constexpr int kDefaultResolution = 300;

// Reflow: lays the source (the edited working copy, walked on row 3) out into this score's pages.
// 1, or 0 when the user refused to enlarge a page.
int ReflowPages(CScoreEngine& score, CScoreEngine& source, PositionHint* hint);
// Asks whether a page too small for a system may be enlarged; 1 for OK.
int ConfirmPageEnlarge(int page);

// Every mark of a kind of the score changed at once; 0.
int ApplyToAllHairpins(CScoreEngine& score, int startValue, int endValue, int bit);
int ApplyToAllCrescendoSpans(CScoreEngine& score, int startValue, int endValue, int bit);
int ApplyToAllAccelerandoSpans(CScoreEngine& score, int startValue, int endValue, int bit);
int ApplyToAllRitardandoSpans(CScoreEngine& score, int startValue, int endValue);
int ApplyToAllTrills(CScoreEngine& score, int value);
int ApplyToAllTempoWords(CScoreEngine& score, int value, int kind);
int ApplyToAllDynamics(CScoreEngine& score, int value, int kind);
int ApplyToAllArpeggios(CScoreEngine& score, int value);
int ApplyToAllSlurs(CScoreEngine& score, int value, int flag);
