// The text recognizer of the page under recognition: it runs the text recognition library over
// the page (or one area of it), builds the words from the characters and events the library
// reports and keeps them in reading order, line by line. Each recognition session owns one; the
// entry points below take it. A recognizer owns the library's state while it reads (its reading,
// reading_context.h), so recognizers on two threads read side by side.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "image/image_record.h"
#include "image/text_recognizer_service.h"
#include "ocr/reading_context.h"
#include "platform/geometry.h"
#include "platform/win_types.h"

namespace ocr {

// Style flags of a word.
constexpr uint16_t kWordSerif = 0x1;
constexpr uint16_t kWordItalic = 0x2;
constexpr uint16_t kWordBold = 0x4;
constexpr uint16_t kWordUnderline = 0x8;
// Line marks of a word.
constexpr uint16_t kLineStart = 0x1;
constexpr uint16_t kLineEnd = 0x4;

}  // namespace ocr

struct RecognizedWord {
  std::string text;  // CP1252
  RECT rect{};       // page pixels, right and bottom one past the last pixel
  uint16_t style = 0;
  int16_t pointSize = 0;
  uint16_t lineMarks = 0;
  int16_t baseline = 0;
  int16_t confidence = 0;  // 0 .. 100
  int32_t placed = 0;      // used for lyrics
};

// What the page analysis does with a recognised word's rectangle.
class TextAreaMarker {
 public:
  virtual ~TextAreaMarker() = default;
  virtual void MarkTextArea(int kind, const ShortRect& rect) = 0;
};

class CTextRecognizer {
 public:
  using WordList = std::list<RecognizedWord>;
  using Position = WordList::iterator;
  static constexpr int kSlots = 4;

  CTextRecognizer();
  ~CTextRecognizer();
  CTextRecognizer(const CTextRecognizer&) = delete;
  CTextRecognizer& operator=(const CTextRecognizer&) = delete;

  int Initialise();
  // Wraps the page's packed DIB (not copied). 0 when not initialised or the wrapper fails.
  int SetPageImage(uint8_t* packedDib);
  void SetArea(const RECT* area);  // nullptr: the whole page
  // Stores the language (1 English, 2 French, 3 Dutch, -1 none) and loads its dictionary.
  void SetLanguage(int32_t language);
  // Reads the page (or the area) into the word list. 0 when not initialised.
  int Run();
  void Release();

  bool First();
  bool HasCurrent() const { return position_ != words_.end(); }
  // The word at the position (editable); the position moves on. The position must be a word.
  RecognizedWord& Next(bool forward);
  bool Step(bool forward, bool fromEnd);
  RecognizedWord& CurrentWord() { return *position_; }
  int SavePosition(int slot);
  int RestorePosition(int slot);
  void RemoveWord(Position at);
  int RemoveLastReturned();
  int RemoveWords(bool forward, int count);
  int RemoveLastLine();
  int32_t GetLanguage() const { return language_; }
  // Where the recognizer loads its dictionaries; empty (the default) means the program's
  // (ProgramDictionaryFolder). Returns the previous folder.
  std::string SetDictionaryFolder(const std::string& folder);
  // The library's state of this recognizer; a tool makes it current (ocr::ReadingScope) to set
  // its trace hooks.
  ocr::ReadingContext& Reading() { return reading_; }
  bool IsInitialised() const { return initialised_; }

  WordList& Words() { return words_; }
  const WordList& Words() const { return words_; }
  const RECT& Area() const { return area_; }
  void SetPosition(Position at) { position_ = at; }
  Position GetPosition() const { return position_; }

  // The word builder's entry points, which the library's events reach while the recognizer runs;
  // tests feed them directly after ResetWordBuilder.
  void ResetWordBuilder();
  void OnCharacter(uint8_t character, int32_t confidence, int32_t x, int32_t y, int32_t width, int32_t height);
  int OnEvent(int32_t code, intptr_t value);

 private:
  // The word being built and the lines of the page so far.
  struct WordBuilder {
    RecognizedWord word;
    int32_t confidenceSum = 0;
    bool spacePending = false;
    uint16_t style = 0;
    int16_t pointSize = 0;
    int32_t currentLine = -1;
    std::vector<int32_t> lineCentres;
    int32_t wordsInLine = 0;
  };

  Position Before(Position at);
  void EndWord(bool lineEnd);
  void OrderNewLine();

  ocr::ReadingContext reading_;
  ImageRecord* page_ = nullptr;
  bool initialised_ = false;
  RECT area_{};
  int32_t language_ = 1;
  WordList words_;
  Position position_;
  Position saved_[kSlots];
  WordBuilder builder_;
};

// The recognizer set up for the page (a packed DIB, not copied) or an area of it, in the language.
int BeginTextRecognition(CTextRecognizer& recognizer, uint8_t* packedDib, int language, const RECT* area);
// Reads the words and hands each word's rectangle to the marker; 0 when the recognizer has no page.
int MarkRecognizedTextAreas(CTextRecognizer& recognizer, TextAreaMarker& marker);
// Forgets the words and the page.
void EndTextRecognition(CTextRecognizer& recognizer);
// The longest word meeting the area: true with its rectangle and text (cut to the buffer).
bool GetTextInRect(CTextRecognizer& recognizer, const RECT* area, RECT* wordRect, char* buffer, int bufferLength);
void RectToShortRect(ShortRect* out, const RECT& in);



// The text recognition library as the image library's recognizer of pages and areas.
TextRecognizerService& TheOcrTextRecognizer();

// The "dictionaries" folder the program reads: beside the program, or, for a developer tool built
// into a folder below the program's (build/tools), beside the program above it.
std::string ProgramDictionaryFolder();
