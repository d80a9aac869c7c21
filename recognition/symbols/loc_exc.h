// The localizer exceptions: every broken invariant of the symbol stages. Thrown by value and caught
// as `const CLocExc&` by the loop over the stave, stem or note in question, which skips that item.
#pragma once

#include <QString>

// Gives the symbol stages one exception base whose text comes from a virtual call, so a handler
// catches every kind through the base and still gets its own name. The two templates take the name
// as an argument, so each name makes a distinct type that can also be caught by itself, and the
// aliases pair names with templates. Kinds with values store them as plain integers and format
// them only when GetName is called.
class CLocExc {
 public:
  virtual ~CLocExc() = default;
  virtual QString GetName() const = 0;
};

// A kind without fields.
template <const char* Name>
class CLocExcPlain : public CLocExc {
 public:
  QString GetName() const override { return QString::fromLatin1(Name); }
};

// A kind carrying one index.
template <const char* Name>
class CLocExcIndexed : public CLocExc {
 public:
  explicit CLocExcIndexed(int index) : index(index) {}
  // The index replaces %1 and the parenthesis follows it: index 300 with kBadNumStem gives
  // CLocExc_BadNumStem(300). A name without %1 would have no place for the index.
  QString GetName() const override { return QString::fromLatin1(Name).arg(index) + QLatin1Char(')'); }
  int index;
};

namespace loc_exc_names {
// A pointer template argument needs an object with static storage, and an inline constant is one
// object across all source files, so an alias names the same type wherever it is thrown or caught.
inline constexpr char kNoEmptyStem[] = "CLocExc_NoEmptyStem";
inline constexpr char kBadStaveParams[] = "CLocExc_BadStaveParams";
inline constexpr char kBadStaveParamsTrBuf[] = "CLocExc_BadStaveParamsTrBuf";
inline constexpr char kNotRecognizedBeam[] = "CLocExc_NotRecognizedBeam";
inline constexpr char kNoEmptyNoteTry[] = "CLocExc_NoEmptyNoteTry";
inline constexpr char kNoEmptyNote[] = "CLocExc_NoEmptyNote";
inline constexpr char kNoTakenNote[] = "CLocExc_NoTakenNote";
inline constexpr char kBadStaveParamsCut[] = "CLocExc_BadStaveParamsCut";
inline constexpr char kNoStemsInBeam[] = "CLocExc_NoStemsInBeam";
inline constexpr char kNoMemory[] = "CLocExc_NoMemory";
// Indexed names: the prefix before the value; GetName closes the parenthesis.
inline constexpr char kBadNumStem[] = "CLocExc_BadNumStem(%1";
inline constexpr char kBadNumNote[] = "CLocExc_BadNumNote(%1";
inline constexpr char kBadStaveParamsTrBufNum[] = "CLocExc_BadStaveParamsTrBufNum(%1";
inline constexpr char kBadNum[] = "CLocExc_BadNum(%1";
inline constexpr char kBadNumStave[] = "CLocExc_BadNumStave(%1";
}  // namespace loc_exc_names

using CLocExc_NoEmptyStem = CLocExcPlain<loc_exc_names::kNoEmptyStem>;
using CLocExc_BadStaveParams = CLocExcPlain<loc_exc_names::kBadStaveParams>;
using CLocExc_BadStaveParamsTrBuf = CLocExcPlain<loc_exc_names::kBadStaveParamsTrBuf>;
using CLocExc_NotRecognizedBeam = CLocExcPlain<loc_exc_names::kNotRecognizedBeam>;
using CLocExc_NoEmptyNoteTry = CLocExcPlain<loc_exc_names::kNoEmptyNoteTry>;
using CLocExc_NoEmptyNote = CLocExcPlain<loc_exc_names::kNoEmptyNote>;
using CLocExc_NoTakenNote = CLocExcPlain<loc_exc_names::kNoTakenNote>;
using CLocExc_BadStaveParamsCut = CLocExcPlain<loc_exc_names::kBadStaveParamsCut>;
using CLocExc_NoStemsInBeam = CLocExcPlain<loc_exc_names::kNoStemsInBeam>;
using CLocExc_NoMemory = CLocExcPlain<loc_exc_names::kNoMemory>;
using CLocExc_BadNum = CLocExcIndexed<loc_exc_names::kBadNum>;
using CLocExc_BadNumStave = CLocExcIndexed<loc_exc_names::kBadNumStave>;
using CLocExc_BadNumStem = CLocExcIndexed<loc_exc_names::kBadNumStem>;
using CLocExc_BadNumNote = CLocExcIndexed<loc_exc_names::kBadNumNote>;
using CLocExc_BadStaveParamsTrBufNum = CLocExcIndexed<loc_exc_names::kBadStaveParamsTrBufNum>;

class CLocExc_BadRect : public CLocExc {
 public:
  CLocExc_BadRect(int left, int top, int right, int bottom) : left(left), top(top), right(right), bottom(bottom) {}
  QString GetName() const override {
    // Chained arg calls fill the lowest marker left, and inserted integers bring no new percent
    // sign, so the order holds: -3, 0, 10, 20 gives CLocExc_BadRect(-3,0,10,20).
    return QStringLiteral("CLocExc_BadRect(%1,%2,%3,%4)").arg(left).arg(top).arg(right).arg(bottom);
  }
  int left, top, right, bottom;
};
