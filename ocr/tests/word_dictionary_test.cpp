/*
 * Checks the word dictionary from its bytes up to spelling suggestions. Words are decomposed into
 * letter and accent pairs, built into a graph of records, loaded, and then looked up exactly, by
 * the language rules or approximately. One loaded dictionary is shared by the whole process, so a
 * test that looks words up loads its own first. The last test instead reads the shipped
 * dictionaries and compares them with the system word lists.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "ocr/accent_form.h"
#include "ocr/dictionary_writer.h"
#include "ocr/word_dictionary.h"
#include "platform/testing/scratch_dir.h"
#include "platform/text.h"
#include "report_capture.h"

using namespace ocr;
using ::testing::Contains;
using ::testing::Not;

namespace {

// Loads a dictionary of the given words (plain Windows-1252 spelling) for the language.
void LoadWords(std::vector<std::string> words, int32_t language) {
  // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
  // as well.
  std::vector<std::string> forms;
  for (const std::string& w : words) forms.push_back(Decompose(w));
  std::string error;
  const std::string bytes = BuildDictionary(forms, &error);
  ASSERT_FALSE(bytes.empty()) << error;
  ASSERT_EQ(LoadDictionaryBytes(bytes, language), 0);
}

// The literals here are UTF-8, while the dictionary works on one byte per letter, so accented test
// words go through this conversion.
std::string Latin1(const char* utf8) { return ToCp1252(QString::fromUtf8(utf8)); }

// Three records of six bytes and the terminator. The root is the last record, which is why
// DictionaryRoot gives 3.
const char kTinyDictionary[] = "\x6E\x01\x00\x00\x00\x00" "\x61\x01\x01\x00\x00\x00" "\x00\x00\x02\x00\x00\x00" "\xFF";

}  // namespace

TEST(WordDictionary, ReadsRecordsUpToTheTerminator) {
  ScratchDir dir;
  // The explicit length keeps the zero bytes inside the data, and the -1 drops the literal's
  // closing null.
  std::string bytes(kTinyDictionary, sizeof kTinyDictionary - 1);
  bytes += "garbage after the end";
  {
    // The inner scope closes the stream, so the bytes are on disk before LoadDictionary reads
    // them.
    std::ofstream out(dir.file("english.wdc").toStdString(), std::ios::binary);
    out << bytes;
  }
  // Without this, English left loaded by an earlier test would make LoadDictionary return without
  // reading the new file.
  UnloadDictionary();
  ASSERT_EQ(LoadDictionary(dir.path().toStdString(), kEnglish), 0);
  EXPECT_EQ(LoadedDictionaryLanguage(), kEnglish);
  EXPECT_EQ(DictionaryRoot(), 3);
  EXPECT_TRUE(InDictExact("a", false));
  EXPECT_TRUE(InDictExact("an", false));
  // The letter n is stored only as a continuation of a, not as a first letter.
  EXPECT_FALSE(InDictExact("n", false));
  EXPECT_TRUE(InDictExact("", true)) << "the empty word is the root";
  // With the second argument true a mere beginning of a word is enough, but nothing continues
  // "an".
  EXPECT_FALSE(InDictExact("ann", true));

  // The loaded language is not read again.
  QFile::remove(dir.file("english.wdc"));
  EXPECT_EQ(LoadDictionary(dir.path().toStdString(), kEnglish), 0);
  EXPECT_TRUE(InDictExact("an", false));
}

TEST(WordDictionary, RefusesDamagedFiles) {
  std::string tooMany;
  // The <= makes one record more than the limit. The length 6 is needed because the string would
  // otherwise end at its first zero byte.
  for (int32_t i = 0; i <= kWdcMaxRecords; ++i) tooMany += std::string("a\0\0\0\0\0", 6);
  // The truncated case keeps 15 of 19 bytes, which is two whole records and half of the third.
  // Some literals are split in two because a following letter such as b would be taken as another
  // digit of the hex escape.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"terminator only", "\xFF"},
      {"truncated record", std::string(kTinyDictionary, 15)},
      {"child links forward", std::string("a\x01\x02\x00\x00\x00" "b\x01\x00\x00\x00\x00" "\0\0\x02\0\0\0\xFF", 19)},
      {"sibling links to itself", std::string("a\x01\x00\x00\x01\x00" "\0\0\x01\0\0\0\xFF", 13)},
      {"index high bits point past the file", std::string("a\x03\x00\x00\x00\x00" "\0\0\x01\0\0\0\xFF", 13)},
      {"more records than indexes address", tooMany},
  };
  for (const auto& c : cases) {
    ReportCapture reports;
    // A good French dictionary is loaded before each damaged one, so the checks below can tell
    // whether the failed load dropped it.
    ASSERT_NO_FATAL_FAILURE(LoadWords({"keep"}, kFrench));
    EXPECT_EQ(LoadDictionaryBytes(c.bytes, kEnglish), kDictionaryDamaged) << c.name;
    EXPECT_EQ(LoadedDictionaryLanguage(), kLanguageNone) << c.name;
    EXPECT_EQ(DictionaryLanguage(), kEnglish) << c.name << ": the language rules stay";
    EXPECT_FALSE(IsInDict("keep", false)) << c.name << ": no earlier dictionary stays in use";
    // This must be an ASSERT, since the next line reads element 0.
    ASSERT_EQ(reports.errors().size(), 1u) << c.name;
    EXPECT_THAT(reports.errors()[0], ::testing::StartsWith("LoadDictionary: ")) << c.name;
  }
}

TEST(WordDictionary, MissingFileAndBadLanguage) {
  ScratchDir dir;
  ReportCapture reports;
  ASSERT_NO_FATAL_FAILURE(LoadWords({"keep"}, kEnglish));
  // The scratch directory is empty, so the Dutch file cannot be found, yet the language still
  // switches to Dutch and the English words go.
  EXPECT_EQ(LoadDictionary(dir.path().toStdString(), kDutch), kDictionaryMissing);
  EXPECT_EQ(DictionaryLanguage(), kDutch);
  EXPECT_FALSE(IsInDict("keep", false));
  EXPECT_EQ(LoadDictionary(dir.path().toStdString(), 4), kDictionaryBadLanguage);
  EXPECT_EQ(DictionaryLanguage(), kLanguageNone);
  // Loads the word again so that UnloadDictionary has something to drop.
  ASSERT_NO_FATAL_FAILURE(LoadWords({"keep"}, kEnglish));
  UnloadDictionary();
  EXPECT_FALSE(IsInDict("keep", false));
}

TEST(WordDictionary, SharesWordEndings) {
  // Ten words with one ending: the graph stores the ending once.
  std::vector<std::string> words;
  // The loop runs from a to j, which leaves "ktion" as a word that shares the ending but must not
  // be found.
  for (char c = 'a'; c < 'k'; ++c) words.push_back(std::string(1, c) + "tion");
  std::string error;
  const std::string bytes = BuildDictionary(words, &error);
  ASSERT_EQ(LoadDictionaryBytes(bytes, kEnglish), 0);
  // The root is the last record, so its index is also the record count: 15 here, against 10 * 5 +
  // 1 = 51 if each word kept its own letters.
  EXPECT_EQ(DictionaryRoot(), 10 + 4 + 1) << "ten first letters, one shared 'tion', the root";
  for (const std::string& w : words) EXPECT_TRUE(InDictExact(w, false)) << w;
  EXPECT_FALSE(InDictExact("ktion", false));
  EXPECT_FALSE(InDictExact("ati", false));
  EXPECT_TRUE(InDictExact("ati", true));

  // Reversed order and a repeated word must not change a single byte of the output.
  std::vector<std::string> shuffled(words.rbegin(), words.rend());
  shuffled.push_back("ation");  // a repeat
  EXPECT_EQ(BuildDictionary(shuffled, &error), bytes) << "the same words give the same file";
  // An empty result signals refusal. The empty word is refused, and so is the byte 0xFF, which
  // ends the record list in the file.
  EXPECT_EQ(BuildDictionary({"ok", ""}, &error), "");
  EXPECT_EQ(BuildDictionary({std::string("a\xFF")}, &error), "");
}

TEST(Decompose, AccentedLettersAndBack) {
  const std::string accented = Latin1("àâäçèéêëîïôöùûü");
  // Each accented letter becomes its base letter followed by a mark, so 15 letters turn into 30
  // characters.
  EXPECT_EQ(Decompose(accented), "a`a^a\"c,e`e'e^e\"i^i\"o^o\"u`u^u\"");
  EXPECT_EQ(ComposeWord(Decompose(accented)), accented);
  EXPECT_EQ(Decompose(Latin1("Élan ñ")), Latin1("Élan ñ")) << "letters outside the table stay";
  EXPECT_EQ(Compose('e', '\''), Latin1("é")[0]);
  // Zero means that the letter and the mark form no known pair.
  EXPECT_EQ(Compose('x', '^'), 0);
}

TEST(IsInDict, FrenchElisionsAccentsAndCapitals) {
  ASSERT_NO_FATAL_FAILURE(
      LoadWords({"amour", "il", "ici", "un", Latin1("élève"), Latin1("été"), "incredible", "grand", "mere"}, kFrench));
  const struct {
    std::string word;
    // True lets a word ending in a hyphen count as the start of a longer one: "incre-" passes
    // because "incredible" begins that way, while "increx-" fails even so.
    bool hyphen;
    bool found;
  } cases[] = {
      {"l'amour", false, true},
      {"L'amour", false, true},
      {"lorsqu'il", false, true},
      {"jusqu'ici", false, true},
      {"qu'il", false, true},
      {"x'amour", false, false},
      {Latin1("élève"), false, true},
      {"Eleve", false, true},  // a capital loses its accent
      {"ELEVE", false, true},
      {"eleve", false, false},
      {"Ete", false, true},
      {"incre-", true, true},
      {"incre-", false, false},
      {"increx-", true, false},
      {"amour,", false, true},
      {"(amour", false, true},
      {"amour!?)", false, true},
      {"grand-mere", false, true},
      {"grand-merx", false, false},
  };
  // The words are Windows-1252 bytes, so they are converted before being printed.
  for (const auto& c : cases)
    EXPECT_EQ(IsInDict(c.word, c.hyphen), c.found) << FromCp1252(c.word).toStdString() << " hyphen " << c.hyphen;
}

TEST(IsInDict, EnglishPossessivesCompoundsAndCapitals) {
  ASSERT_NO_FATAL_FAILURE(
      LoadWords({"John", "rock", "and", "roll", "hello", "USA", Latin1("café"), "either", "or"}, kEnglish));
  // Possessives and compounds are judged by their parts: "Jon's" fails because "Jon" is not
  // stored, and "rock-and-rolx" because of its last part alone.
  const struct {
    const char* word;
    bool found;
  } cases[] = {
      {"John's", true},     {"John'S", true},         {"Jon's", false},
      {"rock-and-roll", true}, {"rock-and-rolx", false}, {"either/or", true},
      {"HELLO", true},      {"Hello", true},          {"USA", true},
      {"\"hello", false},   {"-hello", false},        {"hello-", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsInDict(c.word, false), c.found) << c.word;
  EXPECT_TRUE(IsInDict(Latin1("café"), false)) << "accented words are found in every language";
  EXPECT_TRUE(IsInDict(Latin1("Café."), false));
}

TEST(IsInDict, PunctuationRunsStayCheap) {
  ASSERT_NO_FATAL_FAILURE(LoadWords({"a"}, kEnglish));
  // These inputs offer very many ways to strip or split. A lookup that retried each combination
  // would show up as a test that hangs, as no time is measured.
  std::string bangs(200, '!');
  std::string dashes;
  for (int i = 0; i < 100; ++i) dashes += "x-";
  std::string brackets = std::string(100, '(') + "b";
  EXPECT_FALSE(IsInDict(bangs, false));
  EXPECT_FALSE(IsInDict(dashes + "!", true));
  EXPECT_FALSE(IsInDict(brackets, false));
  // Long runs are still stripped correctly: a hundred marks on either side do not hide the stored
  // word.
  EXPECT_TRUE(IsInDict(std::string(100, '(') + "a" + std::string(100, '.'), false));
}

TEST(SuggestApprox, SubstitutionLimits) {
  ASSERT_NO_FATAL_FAILURE(
      LoadWords({"house", "horse", "hobbit", "gamble", "garble", "sandal", "candle", "they're"}, kEnglish));
  // The allowance grows with length. "hxxse" needs two changes in five letters and gets nothing,
  // while "gaxxle" may change its third and fourth letters. "cxndal" would need both of its first
  // two letters changed to reach "sandal".
  const struct {
    const char* word;
    std::vector<std::string> expected;  // exact list, in tree order
  } cases[] = {
      {"hause", {"house"}},  // one substitution for five letters
      {"hoxse", {"horse", "house"}},
      {"hxxse", {}},
      {"gaxxle", {"gamble", "garble"}},  // two from the third letter on for six
      {"xandal", {"sandal"}},
      {"cxndal", {}},  // only one within the first two letters
      {"hobbit", {"hobbit"}},
      {"thay're", {"they're"}},  // an apostrophe after e stays an apostrophe in English
  };
  for (const auto& c : cases) {
    // The entry already present shows that SuggestApprox appends to the list and that its return
    // value counts only what it added.
    std::vector<std::string> results{"kept"};
    const int32_t added = SuggestApprox(c.word, results);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(results, expected) << c.word;
    EXPECT_EQ(added, static_cast<int32_t>(c.expected.size())) << c.word;
  }
}

TEST(SuggestApprox, FrenchResultsComeBackAccented) {
  ASSERT_NO_FATAL_FAILURE(LoadWords({Latin1("élève"), Latin1("rêve"), "reve"}, kFrench));
  std::vector<std::string> results;
  // The search runs on decomposed forms, so a wrong last letter is one substitution in "e'le`vx",
  // and the result is composed again before it is returned.
  SuggestApprox(Latin1("élèvx"), results);
  EXPECT_THAT(results, Contains(Latin1("élève")));
  results.clear();
  SuggestApprox("rexe", results);
  EXPECT_THAT(results, Contains("reve"));
  EXPECT_THAT(results, Not(Contains(Latin1("rêve")))) << "a result of another length is dropped";
  results.clear();
  // Here the decomposed form "re^vx" has five characters, so the four-letter "reve" is not
  // suggested.
  SuggestApprox(Latin1("rêvx"), results);
  EXPECT_EQ(results, std::vector<std::string>{Latin1("rêve")});
}

// The shipped dictionaries hold every word of the lists they were made from, and a word with one
// wrong letter gets the word among its suggestions.
TEST(ShippedDictionaries, HoldEveryListedWord) {
  const struct {
    int32_t language;
    const char* list;
  } cases[] = {
      {kEnglish, "/usr/share/dict/american-english"},
      {kFrench, "/usr/share/dict/french"},
      {kDutch, "/usr/share/dict/dutch"},
  };
  for (const auto& c : cases) {
    QFile list(c.list);
    if (!list.open(QIODevice::ReadOnly)) {
      // A missing list fails the test, but the remaining languages are still checked.
      ADD_FAILURE() << c.list << " is missing (scripts/deps.sh installs it)";
      continue;
    }
    // Forces the next call to read the shipped file even if this language is already loaded.
    UnloadDictionary();
    ASSERT_EQ(LoadDictionary(ORVANTA_DICTIONARY_DIR, c.language), 0) << c.list;
    int32_t missing = 0, checked = 0, leftOut = 0;
    std::vector<std::string> sample;
    for (const QString& line : QString::fromUtf8(list.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
      const std::string word = ToCp1252(line);
      // A letter without a Windows-1252 code turns into a question mark, so a count that differs
      // from the source line reveals a lossy conversion.
      if (std::count(word.begin(), word.end(), '?') != line.count(u'?')) {
        ++leftOut;  // not representable in Windows-1252
        continue;
      }
      ++checked;
      const bool stored = InDictExact(Decompose(word), false);
      // Each word must be found both in its stored form and through the language rules. All misses
      // are counted, but only the first five are printed.
      if (!(stored && IsInDict(word, false)) && ++missing <= 5) ADD_FAILURE() << c.list << ": " << line.toStdString();
      // Taking every 1511th word keeps the slower suggestion check short: 100000 words give 66
      // candidates before the length filter.
      if (checked % 1511 == 0 && word.size() >= 4 && word.size() <= 12) sample.push_back(word);
    }
    EXPECT_EQ(missing, 0) << c.list;
    EXPECT_LE(leftOut, 17) << c.list;
    // Guards against a truncated list, with which the checks above would pass almost unused.
    EXPECT_GT(checked, 100000) << c.list;

    for (const std::string& word : sample) {
      // One plain letter near the middle goes wrong.
      size_t at = word.size() / 2;
      while (at < word.size() && !(word[at] >= 'a' && word[at] <= 'z')) ++at;
      // No plain letter from the middle to the end, so there is nothing to spoil.
      if (at == word.size()) continue;
      std::string wrong = word;
      // The replacement always differs from the original letter, so the word really is one
      // substitution away.
      wrong[at] = word[at] == 'q' ? 'z' : 'q';
      std::vector<std::string> results;
      SuggestApprox(wrong, results);
      EXPECT_THAT(results, Contains(word)) << c.list << ": " << FromCp1252(wrong).toStdString();
    }
  }
}
