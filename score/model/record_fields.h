// Named byte offsets of the fields behind the common record header, one namespace per record kind
// (or per family of kinds that share a layout), with the bit masks of their packed fields. Offsets
// count from the record's first byte; multi-byte fields are little-endian in memory (Get16, GetLE32).
// Kinds whose tag ends in '~' or '^' have no extent: their bytes 6-15 hold fields of their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"

// Chord column, "vrte" and "grcn".
namespace column {
constexpr size_t kStemCount = 16, kUnused17 = 17, kTime = 18 /* 32-bit */, kLyric = 22, kSize = 24;
constexpr uint8_t kStemCountMask = 0x0F;
}  // namespace column

// Stem, "stem".
namespace stem {
constexpr size_t kDuration = 16, kDots = 17, kFlags = 18, kVoice = 19, kBeamLines = 20, kArticulations = 21,
                 kMordent = 22, kInvertedMordent = 23, kTurn = 24, kFermataBowing = 25, kTremolo = 26,
                 kArpeggio = 27, kGlissando = 28, kHandFlags = 29, kUnused30 = 30, kBeamBreaks = 31,
                 kStaccatoPlayback = 32, kTenutoPlayback = 33, kFermataPlayback = 34, kAccentPlayback = 35;
constexpr size_t kSize = 36;
// +16: duration code; bit 7 a measure rest across the system, its low 7 bits then the measure count.
constexpr uint8_t kDurationMask = 0x7F, kMeasureRest = 0x80;
constexpr uint8_t kDotMask = 0x0F;  // +17
// +18: flags and note count.
constexpr uint8_t kFlagsDrawn = 0x01, kBeamed = 0x02, kDown = 0x04, kUp = 0x08, kDirectionMask = 0x0C;
constexpr uint8_t kNoteCountMask = 0xF0;
constexpr int kNoteCountShift = 4;
// +19: voice 0-3 in bits 0-1 (the counters' voice); bits 6-7 markers that comparisons ignore.
constexpr uint8_t kVoiceCounterMask = 0x03, kVoiceMarkers = 0xC0;
// +20: beam lines leaving the stem, high nibble to the left, low nibble to the right.
constexpr uint8_t kBeamLinesLeftMask = 0xF0, kBeamLinesRightMask = 0x0F;
// +21: four 2-bit articulation fields (0 absent, 2 above, 3 below).
constexpr int kSoftAccentShift = 0, kAccentShift = 2, kTenutoShift = 4, kStaccatoShift = 6;
constexpr uint8_t kArticulationMask = 0x03;
// One-byte marks with bits 6-7 (+22, +23, +24, +28): 128 above, 192 below.
constexpr uint8_t kMarkAbove = 0x80, kMarkBelow = 0xC0, kMarkBits = 0xC0;
// +25: fermata (bits 0-1), up bow, down bow.
constexpr uint8_t kFermataMask = 0x03, kUpBow = 0x40, kDownBow = 0x80;
constexpr uint8_t kTremoloMask = 0x0F;  // +26
// +27: arpeggio membership and where the arpeggio starts and ends.
constexpr uint8_t kInArpeggio = 0x80, kArpeggioStart = 0x01, kArpeggioEnd = 0x02;
// +28: glissando to the next note, from the previous one.
constexpr uint8_t kGlissandoStart = 128, kGlissandoEnd = 192;
constexpr uint8_t kFlippedByHand = 0x08;  // +29
}  // namespace stem

// Note, "not~" (no extent).
namespace note {
constexpr size_t kUnused6 = 6, kStep = 9, kFlags = 10, kTie = 11, kAccidental = 12, kByte13 = 13, kVelocity = 14,
                 kMarks = 15, kAccidentalDistance = 16;
constexpr size_t kSize = 18;
constexpr uint8_t kBottomLineStep = 128, kTopLineStep = 136;  // +9
// +10: dot position and head placement.
constexpr uint8_t kDotPositionMask = 0x0F, kOnStaffBelow = 0x10, kOnStaffAbove = 0x20, kHeadLeft = 0x40,
                  kHeadRight = 0x80, kHeadSideMask = 0xC0;
constexpr uint8_t kTieStarts = 0x80, kTieEnds = 0x08;  // +11
// +12: accidental codes and the parentheses bit.
constexpr uint8_t kNatural = 8, kFlat = 32, kDoubleFlat = 48, kSharp = 128, kDoubleSharp = 192, kParentheses = 0x04;
constexpr uint8_t kNewNoteMark = 0x01;  // +15
constexpr uint8_t kDefaultVelocity = 85;
}  // namespace note

// Tie, "tieb" and "tie-".
namespace tie {
constexpr size_t kId = 16, kFlags = 18, kVoice = 20, kCurve = 22, kValue38 = 38, kValue40 = 40;
constexpr size_t kSize = 42;
constexpr uint8_t kAcrossSystems = 0x01;  // +18
}  // namespace tie

// The four points of a cubic curve (ties and slurs), each a 16-bit x and y, from kCurve.
namespace curve {
constexpr size_t kP0 = 0, kP1 = 4, kP2 = 8, kP3 = 12, kY = 2, kSize = 16;
}  // namespace curve

// Beam start, "beam".
namespace beam {
constexpr size_t kId = 16, kStemCount = 18, kLevelSlope = 19, kLeftY = 20, kRightY = 22;
constexpr size_t kSize = 24;
// +19: low nibble the beam level, high nibble the slope.
constexpr uint8_t kLevelMask = 0x0F, kSlopeMask = 0xF0, kSlopeLeftHigher = 0x10, kSlopeRightHigher = 0x20;
}  // namespace beam

// Beam continuation, "bea~" (no extent).
namespace beam_cont {
constexpr size_t kId = 8, kStemCount = 10, kIndex = 11;
constexpr size_t kSize = 12;
}  // namespace beam_cont

// What "bea~" and "tup~" share.
namespace attachment_cont {
constexpr size_t kId = 8, kStemCount = 10, kIndex = 11;
}  // namespace attachment_cont

// Tuplet start, "tupl".
namespace tuplet {
constexpr size_t kId = 16, kStemCount = 18, kSlope = 19, kLeftY = 20, kRightY = 22, kNumber = 24, kNormal = 25,
                 kUnused26 = 26, kUnused27 = 27, kUnused28 = 28, kPlacement = 29;
constexpr size_t kSize = 30;
constexpr uint8_t kSlopeReversed = 0x20;               // +19
constexpr uint8_t kAbove = 0x80, kLevelMask = 0x7F;  // +29: bracket side and stacking level
}  // namespace tuplet

// Tuplet continuation, "tup~" (no extent).
namespace tuplet_cont {
constexpr size_t kId = 8, kStemCount = 10, kIndex = 11, kNumber = 12, kNormal = 13, kUnused14 = 14, kUnused15 = 15;
constexpr size_t kSize = 16;
}  // namespace tuplet_cont

// Clef, "clef".
namespace clef {
constexpr size_t kValue = 16, kUnused17 = 17, kSize = 18;
constexpr uint8_t kKindMask = 0x7F, kChange = 0x80;
}  // namespace clef

// Key signature, "kysg".
namespace key_sig {
constexpr size_t kX = 16, kPreviousType = 18, kNaturals = 19, kType = 20, kCount = 21, kClef = 22, kUnused23 = 23;
constexpr size_t kSize = 24;
constexpr uint8_t kSharps = 16, kFlats = 1;  // +18, +20
}  // namespace key_sig

// Time signature, "tmsg".
namespace time_sig {
constexpr size_t kX = 16, kNumerator = 18, kDenominator = 19, kSize = 20;
}  // namespace time_sig

// Staff begin and end, "sbeg" and "send".
namespace staff_end {
constexpr size_t kMeasureLink = 16, kSize = 18;
}  // namespace staff_end

// Barline, "barl".
namespace barline {
constexpr size_t kMeasureLink = 16, kX = 18, kMeasure = 20, kType = 22, kUnused23 = 23, kEnding = 24,
                 kEndingCount = 25;
constexpr size_t kSize = 32;
// +24: low nibble starts an ending, high nibble ends one.
constexpr uint8_t kEndingNumberMask = 0x0F, kEndingCloseMask = 0xF0;
}  // namespace barline

// Repeat sign, "repe".
namespace repeat_sign {
constexpr size_t kValue = 16, kUnused17 = 17, kSize = 18;
}  // namespace repeat_sign

// Dynamic, "dyns".
namespace dynamic {
constexpr size_t kKind = 16, kVelocity = 17, kSize = 18;
}  // namespace dynamic

// Tempo, "temp".
namespace tempo {
constexpr size_t kKind = 16, kUnused17 = 17, kBpm = 18 /* 32-bit */, kSize = 22;
}  // namespace tempo

// Start and "-" end records of the marked pairs: the pair's identifier at +16; trills, slurs and
// hairpins also share the places of their value, second value and voice.
namespace span {
constexpr size_t kId = 16, kValue = 18, kValue19 = 19, kVoice = 20;
}  // namespace span

// Trill line, "tril" and "tri-".
namespace trill {
constexpr size_t kId = 16, kKind = 18, kSetting = 19, kVoice = 20, kSize = 22;
}  // namespace trill

// Slur, "slur" and "slu-".
namespace slur {
constexpr size_t kId = 16, kValue = 18, kExtension = 19, kVoice = 20, kCurve = 22, kValue38 = 38, kValue40 = 40;
constexpr size_t kSize = 42;
constexpr uint8_t kExtensionOff = 0x80;  // +19
}  // namespace slur

// Hairpin, "dyna" and "dyn-".
namespace hairpin {
constexpr size_t kId = 16, kKind = 18, kLevels = 19, kVoice = 20, kSize = 22;
constexpr uint8_t kCrescendo = 1, kDecrescendo = 2;
}  // namespace hairpin

// Repeat line, "rept" and "rep-".
namespace repeat_line {
constexpr size_t kId = 16, kValue = 18, kSize = 20;
}  // namespace repeat_line

// Text, "text".
namespace text_record {
constexpr size_t kTextId = 16, kTextFlags = 18, kSize = 20;
}  // namespace text_record

// Tempo mark, "temk".
namespace tempo_mark {
constexpr size_t kBeatDuration = 16, kBeatDots = 17, kBpm = 18, kSize = 20;
}  // namespace tempo_mark

// Guitar chord symbol, "guch".
namespace guitar_chord {
constexpr size_t kRoot = 16, kBass = 17, kSuffix = 18, kSecond = 22, kThird = 28, kDiagramSize = 38, kBaseFret = 39,
                 kStrings = 40;
constexpr size_t kSuffixSize = 4, kSecondSize = 6, kThirdSize = 10, kMaxStrings = 16;
constexpr size_t kSize = 72;
// +16, +17: letter index, sharp, flat.
constexpr uint8_t kLetterMask = 0x3F, kSharp = 0x40, kFlat = 0x80;
// +38: high nibble strings, low nibble frets shown; +39 low nibble base fret.
constexpr uint8_t kFretCountMask = 0x0F, kBaseFretMask = 0x0F;
constexpr int kStringCountShift = 4;
// String entries (16-bit).
constexpr uint16_t kFingerFretMask = 0x000F, kMarkMask = 0x0030, kDot = 0x0010, kCross = 0x0020, kKeptBit = 0x0040,
                   kFretted = 0x0080, kFrettedMask = 0x0F00, kBarreMask = 0xF000;
constexpr int kFrettedShift = 8, kBarreShift = 12;
static_assert(kStrings + 2 * kMaxStrings == kSize);
static_assert(kSuffix + kSuffixSize == kSecond && kSecond + kSecondSize == kThird && kThird + kThirdSize == kDiagramSize);
}  // namespace guitar_chord

// Single marks "pedl", "fing", "bowg", "brth" and the playing marks of the kind tables.
namespace mark {
constexpr size_t kValue = 16, kUnused17 = 17, kSize = 18;
}  // namespace mark

// Pedal line, "pedd".
namespace pedal {
constexpr size_t kId = 16, kPartCount = 18, kKind = 20, kUnused21 = 21, kSize = 22;
}  // namespace pedal

// Pedal change point, "ped^" (no extent).
namespace pedal_cont {
constexpr size_t kX = 8, kStartId = 10, kIndex = 12, kKind = 14, kUnused15 = 15, kSize = 16;
}  // namespace pedal_cont

// Line marks "all8", "sfzd", "ritt", "acct", "cres".
namespace line_mark {
constexpr size_t kId = 16, kPartCount = 18, kKind = 20, kStartValue = 22, kVoice = 24, kSize = 26;
}  // namespace line_mark

// Their ends "all^", "sfz^", "rit^", "acc^", "cre^" (no extent).
namespace line_mark_cont {
constexpr size_t kX = 8, kStartId = 10, kIndex = 12, kKind = 14, kEndValue = 16, kVoice = 18, kSize = 20;
}  // namespace line_mark_cont

// Every '^' record: its x from the start's left and the start's identifier.
namespace span_end {
constexpr size_t kX = 8, kStartId = 10;
}  // namespace span_end

// Arpeggio, "arpg".
namespace arpeggio {
constexpr size_t kId = 16, kFirstStaff = 18, kLastStaff = 19, kDirection = 20, kOptions = 21, kPlayback = 22,
                 kUnused23 = 23, kSize = 24;
constexpr uint8_t kDownward = 1;  // +20
constexpr uint8_t kKeepLayout = 0x01;  // +21
}  // namespace arpeggio

namespace record_fields_checks {
constexpr bool Fits(int kind, size_t size) { return RecordKindTable[kind].length == size; }
static_assert(Fits(kKindVrte, column::kSize) && Fits(kKindGrcn, column::kSize));
static_assert(Fits(kKindStem, stem::kSize) && stem::kAccentPlayback + 1 == stem::kSize);
static_assert(Fits(kKindNote, note::kSize) && note::kAccidentalDistance + 2 == note::kSize);
static_assert(Fits(kKindTieb, tie::kSize) && Fits(kKindTieEnd, tie::kSize) && tie::kValue40 + 2 == tie::kSize);
static_assert(tie::kCurve + curve::kSize == tie::kValue38 && slur::kCurve == tie::kCurve);
static_assert(Fits(kKindBeam, beam::kSize) && beam::kRightY + 2 == beam::kSize);
static_assert(Fits(kKindBeamCont, beam_cont::kSize) && beam_cont::kIndex + 1 == beam_cont::kSize);
static_assert(Fits(kKindTupl, tuplet::kSize) && tuplet::kPlacement + 1 == tuplet::kSize);
static_assert(Fits(kKindTupCont, tuplet_cont::kSize) && tuplet_cont::kUnused15 + 1 == tuplet_cont::kSize);
static_assert(Fits(kKindClef, clef::kSize) && Fits(kKindKysg, key_sig::kSize) && Fits(kKindTmsg, time_sig::kSize));
static_assert(key_sig::kUnused23 + 1 == key_sig::kSize && time_sig::kDenominator + 1 == time_sig::kSize);
static_assert(Fits(kKindSbeg, staff_end::kSize) && Fits(kKindSend, staff_end::kSize));
static_assert(Fits(kKindStdr, record::kHeaderSize));
static_assert(Fits(kKindBarl, barline::kSize) && barline::kEndingCount < barline::kSize);
static_assert(Fits(kKindRepe, repeat_sign::kSize) && Fits(kKindDyns, dynamic::kSize) && Fits(kKindTemp, tempo::kSize));
static_assert(tempo::kBpm + 4 == tempo::kSize);
static_assert(Fits(kKindTril, trill::kSize) && Fits(kKindTrilEnd, trill::kSize) && trill::kVoice + 2 == trill::kSize);
static_assert(Fits(kKindSlur, slur::kSize) && Fits(kKindSlurEnd, slur::kSize) && slur::kValue40 + 2 == slur::kSize);
static_assert(Fits(kKindDyna, hairpin::kSize) && Fits(kKindDynaEnd, hairpin::kSize) && hairpin::kVoice + 2 == hairpin::kSize);
static_assert(Fits(kKindRept, repeat_line::kSize) && Fits(kKindReptEnd, repeat_line::kSize));
static_assert(Fits(kKindText, text_record::kSize) && text_record::kTextFlags + 2 == text_record::kSize);
static_assert(Fits(kKindTemk, tempo_mark::kSize) && tempo_mark::kBpm + 2 == tempo_mark::kSize);
static_assert(Fits(kKindGuch, guitar_chord::kSize));
static_assert(Fits(kKindPedl, mark::kSize) && Fits(kKindFing, mark::kSize) && Fits(kKindBowg, mark::kSize) &&
              Fits(kKindBrth, mark::kSize));
static_assert(Fits(kKindPedd, pedal::kSize) && Fits(kKindPeddEnd, pedal_cont::kSize));
static_assert(Fits(kKindAll8, line_mark::kSize) && Fits(kKindSfzd, line_mark::kSize) && Fits(kKindRitt, line_mark::kSize) &&
              Fits(kKindAcct, line_mark::kSize) && Fits(kKindCres, line_mark::kSize) && line_mark::kVoice + 2 == line_mark::kSize);
static_assert(Fits(kKindAll8End, line_mark_cont::kSize) && Fits(kKindSfzdEnd, line_mark_cont::kSize) &&
              Fits(kKindRittEnd, line_mark_cont::kSize) && Fits(kKindAcctEnd, line_mark_cont::kSize) &&
              Fits(kKindCresEnd, line_mark_cont::kSize) && line_mark_cont::kVoice + 2 == line_mark_cont::kSize);
static_assert(pedal_cont::kX == span_end::kX && line_mark_cont::kStartId == span_end::kStartId &&
              pedal_cont::kStartId == span_end::kStartId);
static_assert(Fits(kKindArpg, arpeggio::kSize) && arpeggio::kUnused23 + 1 == arpeggio::kSize);
static_assert(attachment_cont::kId == beam_cont::kId && attachment_cont::kId == tuplet_cont::kId &&
              attachment_cont::kStemCount == beam_cont::kStemCount && attachment_cont::kStemCount == tuplet_cont::kStemCount &&
              attachment_cont::kIndex == beam_cont::kIndex && attachment_cont::kIndex == tuplet_cont::kIndex);
static_assert(span::kValue == trill::kKind && span::kValue == slur::kValue && span::kValue == hairpin::kKind &&
              span::kValue == repeat_line::kValue && span::kValue19 == slur::kExtension && span::kVoice == slur::kVoice &&
              span::kVoice == trill::kVoice && span::kVoice == hairpin::kVoice);
static_assert(column::kStemCount == record::kHeaderSize && span::kId == record::kId);
}  // namespace record_fields_checks
