// Every damage of a small valid .wdc dictionary: cut at every length and with every byte changed,
// it is refused as damaged or loaded, and every lookup in what was loaded ends.
#include <gtest/gtest.h>

#include <QByteArray>
#include <string>
#include <vector>

#include "ocr/accent_form.h"
#include "ocr/dictionary_writer.h"
#include "ocr/word_dictionary.h"
#include "platform/testing/damage_sweep.h"
#include "report_capture.h"

using namespace ocr;

namespace {

const char* const kWords[] = {"the", "then", "there", "cafe\xE9", "ce\xE7i", "na\xEFve", "caf", "o\xF9",
                              "theatre", "l\xE0", "ther", "mode", "mod\xE8le", "model", "d\xE9j\xE0", "zest"};

testing::AssertionResult LoadedOrRefused(const QByteArray& bytes) {
  const int r = LoadDictionaryBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), kFrench);
  if (r != 0) {
    if (r != kDictionaryDamaged) return testing::AssertionFailure() << "load gave " << r;
    return testing::AssertionSuccess();
  }
  // Lookups follow the loaded links: every one must end.
  for (const char* w : kWords) {
    const std::string form = Decompose(w);
    InDictExact(form, false);
    InDictAccentTolerant(form);
    PrefixAccentTolerant(form);
    IsInDict(w, true);
    std::vector<std::string> suggestions;
    SuggestApprox(w, suggestions);
  }
  return testing::AssertionSuccess();
}

TEST(DictionaryDamage, CutAndChangedDictionariesAreLoadedOrRefused) {
  ReportCapture quiet;
  std::vector<std::string> forms;
  for (const char* w : kWords) forms.push_back(Decompose(w));
  std::string error;
  const std::string built = BuildDictionary(forms, &error);
  ASSERT_FALSE(built.empty()) << error;
  const QByteArray good = QByteArray::fromStdString(built);

  // The file the generator writes reads back with every word.
  ASSERT_EQ(LoadDictionaryBytes(built, kFrench), 0);
  for (const char* w : kWords) EXPECT_TRUE(InDictExact(Decompose(w), false)) << w;

  EXPECT_TRUE(SweepDamage(good, {0x80, 0x01, 0x10}, LoadedOrRefused));
  UnloadDictionary();
}

}  // namespace
