#include "recognition/page/recognition_messages.h"

#include <cstdio>

namespace {

class StderrMessages final : public RecognitionMessages {
 public:
  void Show(const std::string& text, const std::string& caption, MessageIcon) override {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  }
};

StderrMessages g_default;
RecognitionMessages* g_service = &g_default;

}  // namespace

RecognitionMessages* SetRecognitionMessages(RecognitionMessages* service) {
  RecognitionMessages* old = g_service;
  g_service = service ? service : &g_default;
  return old == &g_default ? nullptr : old;
}

void ShowRecognitionMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
  g_service->Show(text, caption, icon);
}
