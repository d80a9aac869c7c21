// The image library's error codes with their texts, as the Error Report lists them.
#pragma once

struct ImageErrorText {
  int code;
  const char* text;
};

constexpr int kImageErrorTextCount = 435;
constexpr int kImageErrorTextEnd = -9999;  // the code of the last row, which ends the table
extern const ImageErrorText ImageErrorTexts[kImageErrorTextCount];

// The text of the first row with `code`; nullptr when the code is not in the table.
const char* FindImageErrorText(int code);
