/*
 * Turns the text recognition library's stream of characters and events into a list of words with
 * line marks. Run makes the recognizer's reading current and names itself as the running one, so
 * the free callbacks can pass characters to OnCharacter and events to OnEvent. These build one
 * word at a time; EndWord closes it, drops it when doubtful, and lets OrderNewLine place a
 * finished line. Callers initialise, set the page, then the area and language, then run.
 * Afterwards the list is walked and edited through a current position and saved ones, where
 * words_.end() means no word.
 */
#include "ocr/text_recognizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "image/crop_paste.h"
#include "image/image_api.h"
#include "image/invert.h"
#include "image/library_report.h"
#include "ocr/page_zones.h"
#include "ocr/word_dictionary.h"
#include "ocr/zone_ocr.h"

using namespace ocr;

namespace {

class OcrLibraryRecognizer final : public TextRecognizerService {
 public:
  // The ocr:: qualifier is needed: without it the name would find this member first and the call
  // would recurse.
  void OcrPageZones(ImageRecord* page) override { ocr::OcrPageZones(page); }
  void AreaOcrDeskewed(ImageRecord* area, int from, int to) override { ocr::AreaOcrDeskewed(area, from, to); }
};

// The library's events reach the recognizer whose reading runs.
void RunningCharacter(uint8_t c, int32_t confidence, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (CTextRecognizer* running = Reading().running) running->OnCharacter(c, confidence, x, y, w, h);
}
int RunningEvent(int32_t code, intptr_t value) {
  CTextRecognizer* running = Reading().running;
  return running ? running->OnEvent(code, value) : 0;
}

// Letters of the Windows-1252 text the library reads, accented ones included: a word's confidence
// counts them as letters. Counting only A to Z took "cé" and "dées" for half marks and dropped them
// with their line's other short words (French syllables of 9-point lyrics).
bool IsUpperLetter(unsigned char c) {
  // 0xD7, the multiplication sign, lies inside the capital range and is left out; the last four
  // codes are capitals that the code page keeps below 0xA0.
  return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || c == 0x8A || c == 0x8C || c == 0x8E ||
         c == 0x9F;
}
bool IsLowerLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 0xDF && c != 0xF7) || c == 0x83 || c == 0x9A || c == 0x9C || c == 0x9E;
}

// The folder the reading's dictionaries are read from.
std::string DictionaryFolder(const ReadingContext& reading) {
  if (!reading.dictionaryFolder.empty()) return reading.dictionaryFolder;
  return ProgramDictionaryFolder();
}

}  // namespace

std::string ProgramDictionaryFolder() {
  const QDir here(QCoreApplication::applicationDirPath());
  const QString beside = here.filePath(QStringLiteral("dictionaries"));
  if (QFileInfo(beside).isDir()) return beside.toStdString();
  const QString above = QDir::cleanPath(here.filePath(QStringLiteral("../dictionaries")));
  // With neither folder present the path beside the program is returned all the same, so the
  // result may name a folder that does not exist.
  return (QFileInfo(above).isDir() ? above : beside).toStdString();
}

// Moves the words of the line just completed before earlier lines that lie below it, then joins
// it to the line before when it continues that line.
void CTextRecognizer::OrderNewLine() {
  WordList& words = words_;
  WordBuilder& b = builder_;
  const int32_t line = b.currentLine;
  if (line < 0 || words.empty()) return;
  const int32_t centre = b.lineCentres[line];
  // Counts the lines directly before the new one that are level with it or lower, stopping at the
  // first that lies above. With centres 100, 300 and 320 and a new line at 200, k is 2 and the new
  // words go before the line at 300.
  int32_t k = 0;
  for (int32_t l = line - 1; l >= 0 && b.lineCentres[l] >= centre; --l) ++k;
  // The first word of the new line: the last line-start mark of the list.
  auto first = std::prev(words.end());
  while (first != words.begin() && !(first->lineMarks & kLineStart)) --first;
  if (k > 0) {
    // Back over k line starts (the list's first word counts as one).
    auto target = first;
    for (int32_t passed = 0; passed < k && target != words.begin();) {
      --target;
      if ((target->lineMarks & kLineStart) || target == words.begin()) ++passed;
    }
    // Splicing relinks the list nodes, so position_ and saved_ stay valid and first still names
    // the new line's first word for the join below.
    words.splice(target, words, first, words.end());
  }
  if (first == words.begin()) return;
  auto before = std::prev(first);
  if (before->rect.right < first->rect.left && before->rect.bottom >= first->rect.top) {
    before->lineMarks &= static_cast<uint16_t>(~kLineEnd);
    first->lineMarks &= static_cast<uint16_t>(~kLineStart);
  }
}

// Closes the word being built: rates it, appends it to the list or drops it, and clears the
// builder for the next one. With no text it returns at once, so a repeated line end does nothing.
void CTextRecognizer::EndWord(bool lineEnd) {
  WordBuilder& b = builder_;
  RecognizedWord& w = b.word;
  if (w.text.empty()) return;
  if (lineEnd) w.lineMarks |= kLineEnd;
  const auto length = static_cast<int32_t>(w.text.size());
  const int32_t average = b.confidenceSum / length;
  bool ascender = false, descender = false;
  int32_t count = 0;
  for (const char ch : w.text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool digit = c >= '0' && c <= '9', upper = IsUpperLetter(c), lower = IsLowerLetter(c);
    if (digit || upper || std::strchr("bdfhijklt()", c)) ascender = true;
    if (c && std::strchr("gjpqy()", c)) descender = true;
    if (digit || upper || lower || (c && std::strchr("(),.!?'\"", c))) ++count;
  }
  // The baseline is estimated from the box by the letters' reach. A box from 30 to 60 gives 50
  // with both ascenders and descenders, 45 with descenders alone and 60 otherwise.
  const int32_t top = w.rect.top, bottom = w.rect.bottom;
  if (ascender && descender)
    w.baseline = static_cast<int16_t>(top + (bottom - top) * 2 / 3);
  else if (descender)
    w.baseline = static_cast<int16_t>((top + bottom) / 2);
  else
    w.baseline = static_cast<int16_t>(bottom);
  // The share of known characters and the average confidence weigh the same. For "cat" read at 90,
  // 80 and 40 the sum is 170, since OnCharacter adds nothing for values under 60; the average is
  // 56 and the result (100 + 56) / 2 = 78.
  w.confidence = static_cast<int16_t>((count * 100 / length + average) / 2);
  CTextRecognizer& r = *this;
  uint16_t nextMarks;
  // A dropped word must not take its line marks along: a start mark passes to the next word, an
  // end mark goes back to the last accepted word. A dropped word that was a whole line just leaves
  // the next word to start one.
  if (w.confidence <= 60) {
    nextMarks = w.lineMarks & kLineStart;
    if ((w.lineMarks & kLineEnd) && !(w.lineMarks & kLineStart)) {
      if (!r.Words().empty()) {
        const auto last = std::prev(r.Words().end());
        last->lineMarks |= kLineEnd;
        r.SetPosition(last);
        // The open line closes at its accepted last word.
        if (b.currentLine >= 0 && b.wordsInLine > 0) {
          b.lineCentres[b.currentLine] /= b.wordsInLine;
          b.wordsInLine = 0;
          OrderNewLine();
        }
      }
      nextMarks = kLineStart;
    } else if (w.lineMarks & kLineEnd) {
      nextMarks = kLineStart;
    }
  } else {
    if (w.lineMarks & kLineStart) {
      b.lineCentres.push_back(0);
      b.currentLine = static_cast<int32_t>(b.lineCentres.size()) - 1;
      b.wordsInLine = 0;
    }
    if (b.currentLine >= 0) {
      // Until the line closes this entry is a sum of word centres. The division by the word count
      // makes it the mean that OrderNewLine compares, so it has to come before that call.
      b.lineCentres[b.currentLine] += (top + bottom) / 2;
      ++b.wordsInLine;
      if (w.lineMarks & kLineEnd) b.lineCentres[b.currentLine] /= b.wordsInLine;
    }
    r.Words().push_back(w);
    if (w.lineMarks & kLineEnd) {
      b.wordsInLine = 0;
      OrderNewLine();
    }
    nextMarks = (w.lineMarks & kLineEnd) ? kLineStart : 0;
  }
  w.text.clear();
  w.rect = RECT{};
  w.baseline = 0;
  w.confidence = 0;
  b.confidenceSum = 0;
  w.lineMarks = nextMarks;
}

namespace {

// Loads the language's dictionary into the current reading; a file found missing once is not
// reported again.
void LoadLanguageDictionary(const std::string& folder, int32_t language) {
  std::set<std::string>& missing = Reading().missingDictionaries;
  const std::string path = folder + "/" + DictionaryFileName(language);
  const bool known = missing.count(path) > 0;
  const int verbosity = known ? SetLibraryVerbosity(0) : 0;
  const int loaded = LoadDictionary(folder, language);
  if (known) SetLibraryVerbosity(verbosity);
  if (loaded == kDictionaryMissing) missing.insert(path);
}

// Inverts the page around the library call when its palette has black first.
class PolarityGuard {
 public:
  // With invert false the stored pointer stays null and nothing happens. Otherwise the
  // destructor's second inversion undoes the first, which matters because the page wraps the
  // caller's pixels rather than a copy.
  PolarityGuard(ImageRecord* image, bool invert) : image_(invert ? image : nullptr) {
    if (image_) ImgInvert(image_);
  }
  ~PolarityGuard() {
    if (image_) ImgInvert(image_);
  }
  PolarityGuard(const PolarityGuard&) = delete;
  PolarityGuard& operator=(const PolarityGuard&) = delete;

 private:
  ImageRecord* image_;
};

// Compares the brightness of the two entries of a one-bit palette: black first gives 0 < 765, so
// true. Other depths, a missing palette and equal entries give false.
bool DarkFirst(const ImageRecord* page) {
  const RgbQuad* palette = GetImagePalette(page);
  if (!palette || GetImageBitCount(page) != 1) return false;
  const auto sum = [](const RgbQuad& q) { return q.rgbRed + q.rgbGreen + q.rgbBlue; };
  return sum(palette[0]) < sum(palette[1]);
}

}  // namespace

TextRecognizerService& TheOcrTextRecognizer() {
  static OcrLibraryRecognizer recognizer;
  return recognizer;
}

// SetLanguage reads this folder when it loads, so set it before choosing the language.
std::string CTextRecognizer::SetDictionaryFolder(const std::string& folder) {
  return std::exchange(reading_.dictionaryFolder, folder);
}

// words_ is declared before position_ and saved_, so the list already exists when its end is taken
// here.
CTextRecognizer::CTextRecognizer() : position_(words_.end()) {
  for (Position& p : saved_) p = words_.end();
}

CTextRecognizer::~CTextRecognizer() { Release(); }

int CTextRecognizer::Initialise() {
  initialised_ = true;
  return 1;
}

// Drops the old words and page first, even when the new page is null and 0 is returned. The area
// goes back to empty, the whole page, so SetArea has to follow this call.
int CTextRecognizer::SetPageImage(uint8_t* packedDib) {
  if (!initialised_) return 0;
  words_.clear();
  position_ = words_.end();
  for (Position& p : saved_) p = words_.end();
  area_ = RECT{};
  if (page_) ImgFreeMemory(page_);
  page_ = packedDib ? ImgWrapDib(packedDib) : nullptr;
  return page_ ? 1 : 0;
}

void CTextRecognizer::SetArea(const RECT* area) { area_ = area ? *area : RECT{}; }

void CTextRecognizer::SetLanguage(int32_t language) {
  language_ = language;
  // Other values, such as -1, are stored but load no dictionary.
  if (language < 1 || language > 3) return;
  ReadingScope scope(reading_);
  LoadLanguageDictionary(DictionaryFolder(reading_), language);
}

int CTextRecognizer::Run() {
  if (!initialised_ || !page_) return 0;
  words_.clear();
  position_ = words_.end();
  for (Position& p : saved_) p = words_.end();
  ResetWordBuilder();
  ReadingScope scope(reading_);
  // The callbacks find their recognizer through this pointer; the previous one is put back at the
  // end of the run.
  CTextRecognizer* const outer = std::exchange(reading_.running, this);
  const bool invert = DarkFirst(page_);
  if (IsRectEmpty(area_)) {
    PolarityGuard polarity(page_, invert);
    OcrPage(page_, 0);
  } else if (ImageRecord* copy = ImgCrop(page_, area_.left, area_.top, area_.Width(), area_.Height())) {
    // The copy is deleted after the reading, so unlike the page it need not be inverted back.
    if (invert) ImgInvert(copy);
    OcrAreaFull(copy, 0);
    ImgDelete(copy);
    // The last word has to enter the list before the shift below, or it would keep the copy's
    // coordinates. With the area at (100, 200), a word at (5, 10) moves to (105, 210).
    EndWord(true);
    // The library reads the copy in its own coordinates; the list holds page pixels.
    for (RecognizedWord& w : words_) {
      w.rect = MakeRect(w.rect.left + area_.left, w.rect.top + area_.top, w.rect.right + area_.left,
                        w.rect.bottom + area_.top);
      w.baseline = static_cast<int16_t>(w.baseline + area_.top);
    }
  }
  // No further character arrives to close the last word of a page, so it is closed here; after an
  // area the builder is already empty.
  EndWord(true);
  reading_.running = outer;
  return 1;
}

void CTextRecognizer::Release() {
  words_.clear();
  position_ = words_.end();
  for (Position& p : saved_) p = words_.end();
  if (initialised_) {
    if (page_) ImgFreeMemory(page_);
    page_ = nullptr;
    initialised_ = false;
  }
}

bool CTextRecognizer::First() {
  position_ = words_.begin();
  return HasCurrent();
}

// Returns the word that was current before the move. Going back from the first word leads to
// words_.end(), so HasCurrent turns false at both ends.
RecognizedWord& CTextRecognizer::Next(bool forward) {
  RecognizedWord& word = *position_;
  if (forward)
    ++position_;
  else
    position_ = position_ == words_.begin() ? words_.end() : std::prev(position_);
  return word;
}

// With no current word, fromEnd starts over at the first word, or at the last when going backward;
// without it the position stays where it is.
bool CTextRecognizer::Step(bool forward, bool fromEnd) {
  if (HasCurrent()) {
    Next(forward);
  } else if (fromEnd && !words_.empty()) {
    position_ = forward ? words_.begin() : std::prev(words_.end());
  }
  return HasCurrent();
}

int CTextRecognizer::SavePosition(int slot) {
  if (slot < 0 || slot >= kSlots) return 0;
  saved_[slot] = position_;
  return 1;
}

int CTextRecognizer::RestorePosition(int slot) {
  if (slot < 0 || slot >= kSlots) return 0;
  position_ = saved_[slot];
  return 1;
}

CTextRecognizer::Position CTextRecognizer::Before(Position at) {
  return at == words_.begin() ? words_.end() : std::prev(at);
}

// Keeps the line marks whole: a removed line start makes the next word the start, a removed line
// end makes the previous word the end. A word that is a whole line passes nothing on.
void CTextRecognizer::RemoveWord(Position at) {
  if (at == words_.end()) return;
  const uint16_t marks = at->lineMarks;
  if ((marks & ocr::kLineStart) && !(marks & ocr::kLineEnd) && std::next(at) != words_.end())
    std::next(at)->lineMarks |= ocr::kLineStart;
  if ((marks & ocr::kLineEnd) && !(marks & ocr::kLineStart) && at != words_.begin())
    std::prev(at)->lineMarks |= ocr::kLineEnd;
  const Position after = std::next(at);
  // Erasing invalidates positions at this word, so the current and saved ones move to its follower
  // first.
  if (position_ == at) position_ = after;
  for (Position& p : saved_)
    if (p == at) p = after;
  words_.erase(at);
}

int CTextRecognizer::RemoveLastReturned() {
  const Position before = HasCurrent() ? Before(position_) : (words_.empty() ? words_.end() : std::prev(words_.end()));
  if (before == words_.end()) return 0;
  RemoveWord(before);
  return 1;
}

// The follower is taken before the removal, since RemoveWord itself always moves the position
// forward. Running out of words returns 0, with those already removed staying removed.
int CTextRecognizer::RemoveWords(bool forward, int count) {
  for (int i = 0; i < count; ++i) {
    if (!HasCurrent()) return 0;
    const Position at = position_;
    const Position following = forward ? std::next(at) : Before(at);
    RemoveWord(at);
    position_ = following;
  }
  return 1;
}

// Takes the line of the word before the position, or of the list's last word when there is none
// current. It goes back to the line start and erases through the line end, leaving the position
// just after.
int CTextRecognizer::RemoveLastLine() {
  Position at = HasCurrent() ? Before(position_) : (words_.empty() ? words_.end() : std::prev(words_.end()));
  if (at == words_.end()) return 0;
  while (at != words_.begin() && !(at->lineMarks & ocr::kLineStart)) --at;
  while (at != words_.end()) {
    const bool end = (at->lineMarks & ocr::kLineEnd) != 0;
    const Position next = std::next(at);
    for (Position& p : saved_)
      if (p == at) p = next;
    words_.erase(at);
    at = next;
    if (end) break;
  }
  position_ = at;
  return 1;
}

void CTextRecognizer::ResetWordBuilder() {
  ReadingScope scope(reading_);
  SetOutputMode(kOutputFull);
  SetCharBoxCallback(RunningCharacter);
  SetOutputCallback(RunningEvent);
  builder_ = WordBuilder{};
  // Only a word with a start mark opens a line in EndWord, so the first word needs one from the
  // outset.
  builder_.word.lineMarks = kLineStart;
}

void CTextRecognizer::OnCharacter(uint8_t character, int32_t confidence, int32_t x, int32_t y, int32_t width,
                                  int32_t height) {
  WordBuilder& b = builder_;
  RecognizedWord& w = b.word;
  // A new line is a drop of more than the character's height, a jump left of more than ten widths,
  // or a smaller drop with a jump left. For a word ending at 400, a character at 100 of width 12
  // gives 220 < 400, so a new line.
  const bool newLine = !w.text.empty() && (y - height > w.rect.bottom || x + 10 * width < w.rect.right ||
                                           (y > w.rect.bottom && x + height < w.rect.right));
  if (b.spacePending && !w.text.empty()) {
    // The character's middle, not its left edge, right of the word: the first letter of an italic
    // word may reach back under the last one (the hook of an f or a j), which had joined "admit
    // father," into one word.
    if (x + width / 2 - w.rect.right > 0) {
      // A character below the word after a blank (a zone's end) starts a line of its own: the
      // measure number at a staff's start does not join the lyrics that follow it.
      EndWord(newLine);
    } else {
      w.text += ' ';
      // The kept blank counts in the word's length, so it adds full confidence to hold the average
      // up.
      b.confidenceSum += 100;
    }
  }
  b.spacePending = false;
  if (!w.text.empty() && newLine) EndWord(true);
  // Set again for each character, so the word ends up with the size and style of its last one.
  w.pointSize = b.pointSize;
  w.style = b.style;
  if (confidence >= 60) b.confidenceSum += confidence;
  const RECT box{x, y, x + width, y + height};
  if (IsRectEmpty(w.rect))
    w.rect = box;
  else
    UnionRect(&w.rect, w.rect, box);
  w.text += static_cast<char>(character);
}

int CTextRecognizer::OnEvent(int32_t code, intptr_t value) {
  WordBuilder& b = builder_;
  const auto flag = [&](uint16_t bit) {
    b.style = value ? static_cast<uint16_t>(b.style | bit) : static_cast<uint16_t>(b.style & ~bit);
  };
  switch (code) {
    case kOutChar:
      // A blank only sets a flag; the next character's position decides in OnCharacter whether the
      // word really ends.
      if (value == ' ') b.spacePending = true;
      break;
    case kOutItalic: flag(kWordItalic); break;
    case kOutBold: flag(kWordBold); break;
    case kOutUnderline: flag(kWordUnderline); break;
    case kOutFontSize: b.pointSize = static_cast<int16_t>(value); break;
    case kOutLineEnd:
    case kOutImage: EndWord(true); break;
    case kOutBlockEnd: b.spacePending = true; break;
    default: break;
  }
  return 0;
}

int BeginTextRecognition(CTextRecognizer& r, uint8_t* packedDib, int language, const RECT* area) {
  if (!r.IsInitialised()) r.Initialise();
  if (!r.SetPageImage(packedDib)) return 0;
  r.SetArea(area);
  r.SetLanguage(language);
  return 1;
}

int MarkRecognizedTextAreas(CTextRecognizer& r, TextAreaMarker& marker) {
  if (!r.Run()) return 0;
  for (const RecognizedWord& w : r.Words()) {
    ShortRect rect{};
    RectToShortRect(&rect, w.rect);
    marker.MarkTextArea(-1, rect);
  }
  return 1;
}

void EndTextRecognition(CTextRecognizer& r) {
  r.Release();
  // The word builder's callbacks go with the reading: a later reading must not feed its list.
  ReadingScope scope(r.Reading());
  // Setting a callback returns the previous one, so each is taken out and put back if it was not
  // this recognizer's.
  if (const CharBoxCallback boxes = SetCharBoxCallback(nullptr); boxes != RunningCharacter) SetCharBoxCallback(boxes);
  if (const OutputCallback output = SetOutputCallback(nullptr); output != RunningEvent) SetOutputCallback(output);
}

bool GetTextInRect(CTextRecognizer& r, const RECT* area, RECT* wordRect, char* buffer, int bufferLength) {
  if (!area) return false;
  size_t kept = 0;
  bool found = false;
  for (const RecognizedWord& w : r.Words()) {
    RECT meet{};
    // Only a strictly longer word replaces the one kept, so the first of equal length wins.
    if (w.text.empty() || w.text.size() <= kept || !IntersectRect(&meet, *area, w.rect)) continue;
    kept = w.text.size();
    found = true;
    if (buffer && bufferLength >= 1) {
      // The copy leaves the last byte for the terminator: with a buffer of 4, "abcde" becomes
      // "abc".
      const size_t n = std::min(w.text.size() + 1, static_cast<size_t>(bufferLength - 1));
      std::memcpy(buffer, w.text.c_str(), n);
      buffer[bufferLength - 1] = 0;
    }
    if (wordRect) *wordRect = w.rect;
  }
  r.SetPosition(r.Words().end());
  return found;
}

void RectToShortRect(ShortRect* out, const RECT& in) { ShortRectSet(out, in.left, in.top, in.right, in.bottom); }
