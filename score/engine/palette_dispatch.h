// A palette click turned into an edit: the route of a tool by the edit mode and its group, the
// table of handlers behind the routes, and what the engine reads of the palette and the tempo
// dialog. The engine's entry points are CScoreEngine::EditAtPoint, ApplyPaletteTool and
// FinishPendingEdit (palette_dispatch.cpp).
#pragma once

#include <cstdint>

#include "platform/win_types.h"

class CScoreEngine;
struct CScaleRatio;

// The palette as the engine sees it. The null service keeps its own mode word (Insert at first)
// and reports every tool unselected.
class PaletteStateService {
 public:
  virtual ~PaletteStateService() = default;
  // The mode word: edit modes (mask 0x30BFF8) and states (0x10000 hidden symbols shown).
  virtual uint32_t ModeFlags() { return mode_; }
  // Replaces the bits of `mask` by `bits`.
  virtual void SetModeFlags(uint32_t mask, uint32_t bits) { mode_ = (mode_ & ~mask) | (bits & mask); }
  // The flag byte of a tool 16400-16572 (0x20 selected, 0x40 enabled); 0 for other ids.
  virtual uint8_t ToolFlags(int /*tool*/) { return 0; }
  // Makes a tool the palette's chosen one.
  virtual void ChooseTool(int /*tool*/) {}
  // Clears the palette's tool selection (all groups with `all`).
  virtual void ClearToolSelection(int /*all*/) {}
  // Shows the cursor of the chosen tool again.
  virtual void RefreshCursor(int /*variant*/) {}

 private:
  uint32_t mode_ = 0x10;
};
PaletteStateService& PaletteState();
PaletteStateService* SetPaletteStateService(PaletteStateService* service);

// What the Tempo dialog shows of a metronome mark: its beat (duration word) and beats per minute.
struct MetronomeValues {
  int beat = 4;
  int tempo = 120;
};

// Edit modes and tools the dispatcher tests.
namespace palette_tool {
constexpr uint32_t kSelectionMode = 0x8, kInsert = 0x10, kChange = 0x20, kDeleteGroup = 0x40, kDeleteAny = 0x80,
                   kEditShape = 0x8000, kHiddenShown = 0x10000, kProperties = 0x100000, kModeMask = 0x30BFF8;
constexpr int kNoteTool = 16400, kCluster = 16409, kLeftBeam = 16412, kTie = 16414, kLegato = 16436,
              kTrill = 16440, kBarline = 16456, kTriplet = 16499, kMetronome = 16528, kPedal = 16534,
              kArpeggio = 16556;
// The lettered rehearsal marks, which the palette reports as the numbered ones.
constexpr int kFirstLetterTwin = 16562, kLastLetterTwin = 16571, kLetterTwinOffset = 26;
}  // namespace palette_tool

// The handler a tool reaches, in the order the dispatcher tries them.
enum class PaletteRoute : uint8_t {
  kNone,  // an id no group takes: -1
  kDeleteObject,
  kProperties,
  kNoteHead,
  kClef,
  kBarline,
  kEnding,
  kRepeat,
  kNote,
  kTimeSignature,
  kKeySignature,
  kArticulation,
  kAccidental,
  kTie,
  kTempo,
  kTuplet,
  kHairpin,
  kSlur,
  kTrill,
  kText,
  kLyric,
  kGuitarChord,
  kPedal,
  kArpeggio,
  kGlissando,
  kMark,
  kLineMark,
  kDynamics,
  kMetronome,
  kReplaceObject,  // no tool
  kCount
};

// The route of a tool under a mode word.
PaletteRoute RoutePaletteTool(uint32_t modeFlags, int tool);
// The engine operation behind a route ("ApplyClefTool", ...).
const char* PaletteRouteName(PaletteRoute route);

// One call of a handler: the tool, the clicked point (left, top) or dragged rectangle in page
// units, the zoom and the palette's mode word.
struct PaletteCall {
  int tool = 0;
  RECT rect{};
  const CScaleRatio* zoom = nullptr;
  uint32_t mode = 0;
};
// A handler's result: 0 nothing done, -1 not handled, 1 the record at row 0's current offset,
// 2 the staff, 3 the system, 4 more.
using PaletteHandler = int (*)(CScoreEngine& engine, const PaletteCall& call);

// The handler of a route; handlers of tools still to come stand as PaletteToolNotAvailable.
PaletteHandler GetPaletteHandler(PaletteRoute route);
// Installs a route's handler (nullptr puts the built-in one back); the previous one.
PaletteHandler SetPaletteHandler(PaletteRoute route, PaletteHandler handler);
// The stand-in of a tool whose editing is not available yet: changes nothing and returns -1, so
// that nothing is repainted.
int PaletteToolNotAvailable(CScoreEngine& engine, const PaletteCall& call);
