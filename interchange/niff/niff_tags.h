// The tag classes the writer uses, one per kind of the tag catalogue. Values are plain integers;
// 16-bit fields keep the low 16 bits (negative values in two's complement).
#pragma once

#include "interchange/niff/niff_tag.h"

// Horizontal and vertical offsets, in absolute units.
template <uint8_t TagId>
class CNiffOffsetPairTag : public CNiffTagOf<TagId, 4> {
 public:
  void SetHorizontal(int value) { this->Put16(0, value); }
  void SetVertical(int value) { this->Put16(2, value); }
};

// One 8-bit value.
template <uint8_t TagId>
class CNiffByteTag : public CNiffTagOf<TagId, 1> {
 protected:
  void SetByte(int value) { this->Put8(0, value); }
};

// One 16-bit value.
template <uint8_t TagId>
class CNiffWordTag : public CNiffTagOf<TagId, 2> {
 protected:
  void SetWord(int value) { this->Put16(0, value); }
};

using CNiffAbsolutePlacementTag = CNiffOffsetPairTag<kNiffTagAbsolutePlacement>;
using CNiffBezierIncomingTag = CNiffOffsetPairTag<kNiffTagBezierIncoming>;
using CNiffBezierOutgoingTag = CNiffOffsetPairTag<kNiffTagBezierOutgoing>;

class CNiffEndingNumberTag : public CNiffByteTag<kNiffTagEndingNumber> {
 public:
  void SetEndingNumber(int value) { SetByte(value); }
};

// The id of the chunk the symbol is attached to ("tmsl", "pghd", "ornm", ...).
class CNiffAnchorOverrideTag : public CNiffTagOf<kNiffTagAnchorOverride, 4> {
 public:
  void SetAnchor(NiffChunkId id) { Put32(0, id); }
};

class CNiffFontIdTag : public CNiffWordTag<kNiffTagFontId> {
 public:
  void SetFontId(int value) { SetWord(value); }
};

// Duration of a grace note as numerator and denominator, in whole notes.
class CNiffGraceNoteTag : public CNiffTagOf<kNiffTagGraceNote, 4> {
 public:
  void SetNumerator(int value) { Put16(0, value); }
  void SetDenominator(int value) { Put16(2, value); }
};

class CNiffHeightTag : public CNiffWordTag<kNiffTagHeight> {
 public:
  void SetHeight(int value) { SetWord(value); }
};

// Links the chunks of one symbol that spans several chunks.
class CNiffIdTag : public CNiffWordTag<kNiffTagId> {
 public:
  void SetIdValue(int value) { SetWord(value); }
};

class CNiffInvisibleTag : public CNiffTagOf<kNiffTagInvisible, 0> {};

class CNiffLogicalPlacementTag : public CNiffTagOf<kNiffTagLogicalPlacement, 3> {
 public:
  void SetHorizontal(int value) { Put8(0, value); }
  void SetVertical(int value) { Put8(1, value); }
  void SetProximity(int value) { Put8(2, value); }
};

class CNiffLyricVerseOffsetTag : public CNiffTagOf<kNiffTagLyricVerseOffset, 3> {
 public:
  void SetVerse(int value) { Put8(0, value); }
  void SetOffset(int value) { Put16(1, value); }
};

class CNiffMultiNodeEndOfSystemTag : public CNiffTagOf<kNiffTagMultiNodeEndOfSystem, 0> {};
class CNiffMultiNodeStartOfSystemTag : public CNiffTagOf<kNiffTagMultiNodeStartOfSystem, 0> {};

class CNiffNumberOfFlagsTag : public CNiffByteTag<kNiffTagNumberOfFlags> {
 public:
  void SetNumberOfFlags(int value) { SetByte(value); }
};

class CNiffNumberOfNodesTag : public CNiffWordTag<kNiffTagNumberOfNodes> {
 public:
  void SetNumberOfNodes(int value) { SetWord(value); }
};

class CNiffPartIdTag : public CNiffWordTag<kNiffTagPartId> {
 public:
  void SetPartId(int value) { SetWord(value); }
};

// Four 8-bit reference point codes: anchor and dependent, horizontal and vertical.
class CNiffReferencePointOverrideTag : public CNiffTagOf<kNiffTagReferencePointOverride, 4> {
 public:
  void SetAnchorHorizontal(int value) { Put8(0, value); }
  void SetDependentHorizontal(int value) { Put8(1, value); }
  void SetAnchorVertical(int value) { Put8(2, value); }
  void SetDependentVertical(int value) { Put8(3, value); }
};

class CNiffRestNumeralTag : public CNiffWordTag<kNiffTagRestNumeral> {
 public:
  void SetMeasureCount(int value) { SetWord(value); }
};

class CNiffGraceStemTag : public CNiffTagOf<kNiffTagGraceStem, 0> {};
class CNiffSmallSizeTag : public CNiffTagOf<kNiffTagSmallSize, 0> {};
class CNiffStaffNameTag : public CNiffTagOf<kNiffTagStaffName, 0> {};

class CNiffTieDirectionTag : public CNiffByteTag<kNiffTagTieDirection> {
 public:
  void SetDirection(int value) { SetByte(value); }
};

// Two ratios (actual and normal counts, each over a denominator) and two style bytes.
class CNiffTupletDescriptionTag : public CNiffTagOf<kNiffTagTupletDescription, 10> {
 public:
  void SetRatioANumerator(int value) { Put16(0, value); }
  void SetRatioADenominator(int value) { Put16(2, value); }
  void SetRatioBNumerator(int value) { Put16(4, value); }
  void SetRatioBDenominator(int value) { Put16(6, value); }
  void SetGroupingSymbol(int value) { Put8(8, value); }
  void SetNumberStyle(int value) { Put8(9, value); }
};

class CNiffVoiceIdTag : public CNiffWordTag<kNiffTagVoiceId> {
 public:
  void SetVoice(int value) { SetWord(value); }
};

class CNiffWidthTag : public CNiffWordTag<kNiffTagWidth> {
 public:
  void SetWidth(int value) { SetWord(value); }
};

// Number of score parts of an FFIN file, on its "nnfo".
class CNiffPartCountTag : public CNiffWordTag<kNiffTagPartCount> {
 public:
  void SetPartCount(int value) { SetWord(value); }
};

// On the page where a score part of an FFIN file begins: the part's number and name.
class CNiffPartStartTag : public CNiffTagOf<kNiffTagPartStart, 4> {
 public:
  void SetPartNumber(int value) { Put16(0, value); }
  void SetNameOffset(int value) { Put16(2, value); }
};
