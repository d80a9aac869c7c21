// The typed chunk classes, one per chunk kind and layout. Chunk kinds that hold a string offset
// have a 6a class (16-bit offsets) and a 6b class (32-bit offsets, the suffix 6b); everything after
// a string offset moves by the extra two bytes. Every setter takes a plain integer.
#pragma once

#include "interchange/niff/niff_typed_chunk.h"

// Chunks whose fixed part is empty: everything they say is in their tags.
template <NiffChunkId ChunkId>
class CNiffEmptyChunk : public CNiffTypedChunkOf<ChunkId> {
  static_assert(CNiffTypedChunkOf<ChunkId>::kFixedLength == 0);
};

using CNiffPageHeaderChunk = CNiffEmptyChunk<NiffId("pghd")>;
using CNiffSystemHeaderChunk = CNiffEmptyChunk<NiffId("syhd")>;
using CNiffStaffHeaderChunk = CNiffEmptyChunk<NiffId("sthd")>;
using CNiffAugmentationDotChunk = CNiffEmptyChunk<NiffId("augd")>;
using CNiffSlurChunk = CNiffEmptyChunk<NiffId("slur")>;
using CNiffStemChunk = CNiffEmptyChunk<NiffId("stem")>;
using CNiffTieChunk = CNiffEmptyChunk<NiffId("tie ")>;
using CNiffTupletChunk = CNiffEmptyChunk<NiffId("tupl")>;
using CNiffGlissandoChunk = CNiffEmptyChunk<NiffId("glis")>;

// Chunks whose fixed part is one 8-bit field.
template <NiffChunkId ChunkId>
class CNiffByteChunk : public CNiffTypedChunkOf<ChunkId> {
  static_assert(CNiffTypedChunkOf<ChunkId>::kFixedLength == 1);

 protected:
  void SetByte(int value) { this->Put8(0, value); }
};

// Chunks whose fixed part is one 16-bit field.
template <NiffChunkId ChunkId>
class CNiffWordChunk : public CNiffTypedChunkOf<ChunkId> {
  static_assert(CNiffTypedChunkOf<ChunkId>::kFixedLength == 2);

 protected:
  void SetWord(int value) { this->Put16(0, value); }
};

// Chunks whose fixed part is one string offset.
template <NiffChunkId ChunkId, bool Wide>
class CNiffStringChunk : public CNiffTypedChunkOf<ChunkId, Wide> {
  static_assert(CNiffTypedChunkOf<ChunkId, Wide>::kFixedLength == CNiffTypedChunkOf<ChunkId, Wide>::kOffsetWidth);

 public:
  void SetText(int32_t offset) { this->PutString(0, offset); }
};

// ---- Setup chunks ----

// "nnfo": version text, program type, units and MIDI clocks per quarter note.
class CNiffInformationChunk : public CNiffTypedChunkOf<NiffId("nnfo")> {
  static_assert(kFixedLength == 14);

 public:
  static constexpr unsigned kVersionSize = 8;
  // Copies up to 8 characters and fills the rest with zero bytes.
  void SetVersion(const char* text) {
    char field[kVersionSize] = {};
    for (unsigned i = 0; text && i < kVersionSize && text[i]; ++i) field[i] = text[i];
    PutBytes(0, field, kVersionSize);
  }
  void SetProgramType(int value) { Put8(8, value); }
  // 1 inches, 2 centimetres, 3 points.
  void SetStandardUnits(int value) { Put8(9, value); }
  void SetAbsoluteUnits(int value) { Put16(10, value); }
  void SetMidiClocksPerQuarter(int value) { Put16(12, value); }
};

// "part": part ID, name, abbreviation, staves and MIDI settings.
template <bool Wide>
class CNiffPartDescriptionChunkT : public CNiffTypedChunkOf<NiffId("part"), Wide> {
  using Base = CNiffTypedChunkOf<NiffId("part"), Wide>;
  static constexpr unsigned W = Base::kOffsetWidth;
  static_assert(Base::kFixedLength == 2 + 2 * W + 4);

 public:
  void SetPartId(int value) { this->Put16(0, value); }
  void SetName(int32_t offset) { this->PutString(2, offset); }
  void SetAbbreviation(int32_t offset) { this->PutString(2 + W, offset); }
  void SetStaffCount(int value) { this->Put8(2 + 2 * W, value); }
  void SetMidiChannel(int value) { this->Put8(3 + 2 * W, value); }
  void SetMidiCable(int value) { this->Put8(4 + 2 * W, value); }
  void SetMidiProgram(int value) { this->Put8(5 + 2 * W, value); }
};
using CNiffPartDescriptionChunk = CNiffPartDescriptionChunkT<false>;
using CNiffPartDescriptionChunk6b = CNiffPartDescriptionChunkT<true>;

// "fntd": a text style's font.
template <bool Wide>
class CNiffFontDescriptionChunkT : public CNiffTypedChunkOf<NiffId("fntd"), Wide> {
  using Base = CNiffTypedChunkOf<NiffId("fntd"), Wide>;
  static constexpr unsigned W = Base::kOffsetWidth;
  static_assert(Base::kFixedLength == W + 7);

 public:
  void SetFontName(int32_t offset) { this->PutString(0, offset); }
  void SetSize(int value) { this->Put16(W, value); }
  void SetSpaceHeight(int value) { this->Put16(W + 2, value); }
  void SetWhere(int value) { this->Put16(W + 4, value); }
  // 1 bold, 2 italic, 4 underline.
  void SetStyle(int value) { this->Put8(W + 6, value); }
};
using CNiffFontDescriptionChunk = CNiffFontDescriptionChunkT<false>;
using CNiffFontDescriptionChunk6b = CNiffFontDescriptionChunkT<true>;

// "stfg": a staff grouping of a system, staves numbered from 0.
class CNiffStaffGroupingChunk : public CNiffTypedChunkOf<NiffId("stfg")> {
  static_assert(kFixedLength == 5);

 public:
  void SetGroupingType(int value) { Put8(0, value); }
  void SetFirstStaff(int value) { Put16(1, value); }
  void SetLastStaff(int value) { Put16(3, value); }
};

// ---- Data chunks ----

// "tmsl": 1 a measure start, 2 an event; start time in whole notes.
class CNiffTimeSliceChunk : public CNiffTypedChunkOf<NiffId("tmsl")> {
  static_assert(kFixedLength == 5);

 public:
  void SetType(int value) { Put8(0, value); }
  void SetStartTimeNumerator(int value) { Put16(1, value); }
  void SetStartTimeDenominator(int value) { Put16(3, value); }
};

class CNiffAccidentalChunk : public CNiffByteChunk<NiffId("acdl")> {
 public:
  void SetShape(int value) { SetByte(value); }
};

// "altg": an alternate ending's kind and text (-1 for none).
template <bool Wide>
class CNiffAlternateEndingChunkT : public CNiffTypedChunkOf<NiffId("altg"), Wide> {
  static_assert(CNiffTypedChunkOf<NiffId("altg"), Wide>::kFixedLength == 1 + (Wide ? 4 : 2));

 public:
  void SetKind(int value) { this->Put8(0, value); }
  void SetText(int32_t offset) { this->PutString(1, offset); }
};
using CNiffAlternateEndingChunk = CNiffAlternateEndingChunkT<false>;
using CNiffAlternateEndingChunk6b = CNiffAlternateEndingChunkT<true>;

class CNiffArticulationChunk : public CNiffWordChunk<NiffId("artc")> {
 public:
  void SetShape(int value) { SetWord(value); }
};

class CNiffBarlineChunk : public CNiffTypedChunkOf<NiffId("barl")> {
  static_assert(kFixedLength == 4);

 public:
  void SetType(int value) { Put8(0, value); }
  void SetExtendsTo(int value) { Put8(1, value); }
  void SetStaffCount(int value) { Put16(2, value); }
};

class CNiffBeamChunk : public CNiffTypedChunkOf<NiffId("beam")> {
  static_assert(kFixedLength == 2);

 public:
  void SetPartsToLeft(int value) { Put8(0, value); }
  void SetPartsToRight(int value) { Put8(1, value); }
};

using CNiffChordSymbolChunk = CNiffStringChunk<NiffId("chrd"), false>;
using CNiffChordSymbolChunk6b = CNiffStringChunk<NiffId("chrd"), true>;

class CNiffClefChunk : public CNiffTypedChunkOf<NiffId("clef")> {
  static_assert(kFixedLength == 3);

 public:
  void SetShape(int value) { Put8(0, value); }
  void SetStaffStep(int value) { Put8(1, value); }
  void SetOctaveNumber(int value) { Put8(2, value); }
};

class CNiffDynamicChunk : public CNiffByteChunk<NiffId("dynm")> {
 public:
  void SetCode(int value) { SetByte(value); }
};

class CNiffFingeringChunk : public CNiffByteChunk<NiffId("fing")> {
 public:
  void SetShape(int value) { SetByte(value); }
};

// "gtgr": a guitar grid with its chord name.
template <bool Wide>
class CNiffGuitarGridChunkT : public CNiffTypedChunkOf<NiffId("gtgr"), Wide> {
  static_assert(CNiffTypedChunkOf<NiffId("gtgr"), Wide>::kFixedLength == 2 + (Wide ? 4 : 2));

 public:
  void SetFretCount(int value) { this->Put8(0, value); }
  void SetStringCount(int value) { this->Put8(1, value); }
  void SetChordName(int32_t offset) { this->PutString(2, offset); }
};
using CNiffGuitarGridChunk = CNiffGuitarGridChunkT<false>;
using CNiffGuitarGridChunk6b = CNiffGuitarGridChunkT<true>;

class CNiffHairpinChunk : public CNiffByteChunk<NiffId("hrpn")> {
 public:
  void SetType(int value) { SetByte(value); }
};

class CNiffKeySignatureChunk : public CNiffByteChunk<NiffId("keys")> {
 public:
  void SetStandardCode(int value) { SetByte(value); }
};

// "lyrc": a syllable (-1 for none) and its verse.
template <bool Wide>
class CNiffLyricChunkT : public CNiffTypedChunkOf<NiffId("lyrc"), Wide> {
  static constexpr unsigned W = Wide ? 4 : 2;
  static_assert(CNiffTypedChunkOf<NiffId("lyrc"), Wide>::kFixedLength == W + 1);

 public:
  void SetText(int32_t offset) { this->PutString(0, offset); }
  void SetVerse(int value) { this->Put8(W, value); }
};
using CNiffLyricChunk = CNiffLyricChunkT<false>;
using CNiffLyricChunk6b = CNiffLyricChunkT<true>;

// Notes and rests: shape, staff step and duration in whole notes.
template <NiffChunkId ChunkId>
class CNiffDurationChunk : public CNiffTypedChunkOf<ChunkId> {
  static_assert(CNiffTypedChunkOf<ChunkId>::kFixedLength == 6);

 public:
  void SetShape(int value) { this->Put8(0, value); }
  void SetStaffStep(int value) { this->Put8(1, value); }
  void SetDurationNumerator(int value) { this->Put16(2, value); }
  void SetDurationDenominator(int value) { this->Put16(4, value); }
};
using CNiffNoteheadChunk = CNiffDurationChunk<NiffId("note")>;
using CNiffRestChunk = CNiffDurationChunk<NiffId("rest")>;

// "octv": an octave sign with its text (-1 for none).
template <bool Wide>
class CNiffOctaveSignChunkT : public CNiffTypedChunkOf<NiffId("octv"), Wide> {
  static_assert(CNiffTypedChunkOf<NiffId("octv"), Wide>::kFixedLength == 3 + (Wide ? 4 : 2));

 public:
  void SetOctaveCount(int value) { this->Put8(0, value); }
  void SetAboveBelow(int value) { this->Put8(1, value); }
  void SetType(int value) { this->Put8(2, value); }
  void SetText(int32_t offset) { this->PutString(3, offset); }
};
using CNiffOctaveSignChunk = CNiffOctaveSignChunkT<false>;
using CNiffOctaveSignChunk6b = CNiffOctaveSignChunkT<true>;

class CNiffOrnamentChunk : public CNiffWordChunk<NiffId("ornm")> {
 public:
  void SetShape(int value) { SetWord(value); }
};

class CNiffParenthesisChunk : public CNiffByteChunk<NiffId("pren")> {
 public:
  void SetShape(int value) { SetByte(value); }
};

class CNiffPianoPedalChunk : public CNiffByteChunk<NiffId("pdlp")> {
 public:
  void SetType(int value) { SetByte(value); }
};

class CNiffRepeatSignChunk : public CNiffTypedChunkOf<NiffId("rept")> {
  static_assert(kFixedLength == 3);

 public:
  void SetGraphicalCode(int value) { Put16(0, value); }
  void SetLogicalCode(int value) { Put8(2, value); }
};

// "tmpo": tempo text (-1 for none), beat value in whole notes and beats per minute.
template <bool Wide>
class CNiffTempoMarkingChunkT : public CNiffTypedChunkOf<NiffId("tmpo"), Wide> {
  static constexpr unsigned W = Wide ? 4 : 2;
  static_assert(CNiffTypedChunkOf<NiffId("tmpo"), Wide>::kFixedLength == W + 6);

 public:
  void SetText(int32_t offset) { this->PutString(0, offset); }
  void SetBeatNumerator(int value) { this->Put16(W, value); }
  void SetBeatDenominator(int value) { this->Put16(W + 2, value); }
  void SetBeatsPerMinute(int value) { this->Put16(W + 4, value); }
};
using CNiffTempoMarkingChunk = CNiffTempoMarkingChunkT<false>;
using CNiffTempoMarkingChunk6b = CNiffTempoMarkingChunkT<true>;

using CNiffTextChunk = CNiffStringChunk<NiffId("text"), false>;
using CNiffTextChunk6b = CNiffStringChunk<NiffId("text"), true>;

class CNiffTimeSignatureChunk : public CNiffTypedChunkOf<NiffId("time")> {
  static_assert(kFixedLength == 2);

 public:
  void SetTopNumber(int value) { Put8(0, value); }
  void SetBottomNumber(int value) { Put8(1, value); }
};

// "tmlo": strokes of a tremolo; the second byte is written 0.
class CNiffTmloChunk : public CNiffTypedChunkOf<NiffId("tmlo")> {
  static_assert(kFixedLength == 2);

 public:
  void SetStrokeCount(int value) { Put8(0, value); }
  void SetReserved(int value) { Put8(1, value); }
};

// "arpg": its one byte is written 0.
class CNiffArpeggioChunk : public CNiffByteChunk<NiffId("arpg")> {
 public:
  void SetReserved(int value) { SetByte(value); }
};
