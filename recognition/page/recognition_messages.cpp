/*
 * Routes a message to the sink lent by the page, or to a shared standard error writer, which
 * prints the caption before the text and drops the icon.
 */
#include "recognition/page/recognition_messages.h"

#include <cstdio>

#include "recognition/page/recognition_page.h"

namespace {

class StderrMessages final : public RecognitionMessages {
 public:
  void Show(const std::string& text, const std::string& caption, MessageIcon) override {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  }
};

}  // namespace

RecognitionMessages& StandardErrorMessages() {
  // Built on the first call and shared by later callers.
  static StderrMessages messages;
  return messages;
}

void ShowRecognitionMessage(const RecognitionPage& page, const std::string& text, const std::string& caption,
                            MessageIcon icon) {
  (page.messages ? *page.messages : StandardErrorMessages()).Show(text, caption, icon);
}
