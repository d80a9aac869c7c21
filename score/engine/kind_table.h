// The symbol kind tables: palette tools that insert records of one kind differing by a subtype,
// each tied to its record tag, subtype and drawing symbol.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct KindTableEntry {
  char tag[4];       // the record kind's tag in memory order
  uint16_t toolId;   // palette command id
  uint16_t subtype;  // the value the record carries
  uint16_t symbol;   // symbol code for drawing and glyph metrics
};
#pragma pack(pop)
static_assert(sizeof(KindTableEntry) == 10);
static_assert(offsetof(KindTableEntry, toolId) == 4 && offsetof(KindTableEntry, subtype) == 6 &&
              offsetof(KindTableEntry, symbol) == 8);

class KindTable {
 public:
  virtual ~KindTable() = default;
  virtual int GetCount() const = 0;
  virtual const KindTableEntry* GetEntries(int index) const = 0;

  // Each search returns the index of the first match, or -1.
  int FindByValue(int toolId) const;
  // A subtype of -1 matches any.
  int FindByTag(const char tag[4], int subtype) const;
  // As FindByTag, with each entry's fourth tag character replaced by `fourth` before comparing.
  int FindByTag24(const char tag[4], int subtype, char fourth) const;
};

// A table over a constant array of entries.
class ConstKindTable : public KindTable {
 public:
  constexpr ConstKindTable(const KindTableEntry* entries, int count) : entries_(entries), count_(count) {}
  int GetCount() const override { return count_; }
  const KindTableEntry* GetEntries(int index) const override;

 private:
  const KindTableEntry* entries_;
  int count_;
};

// Marks (bowings, breath, pedal, rehearsal and fingering marks); the records keep the subtype in
// byte 16.
extern const ConstKindTable KindTablePlaying;
// Line marks (ottava, ritenuto, accelerando, crescendo).
extern const ConstKindTable KindTableAccents;
// Dynamics ("dyns").
extern const ConstKindTable KindTableDynamics;
// Repeat signs and words ("repe").
extern const ConstKindTable KindTableRepeats;
