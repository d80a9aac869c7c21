#include "recognition/page/recognition_messages.h"

#include "platform/service_slot.h"

#include <cstdio>

namespace {

class StderrMessages final : public RecognitionMessages {
 public:
  void Show(const std::string& text, const std::string& caption, MessageIcon) override {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  }
};

StderrMessages g_default;
ServiceSlot<RecognitionMessages> g_service{g_default};

}  // namespace

RecognitionMessages* SetRecognitionMessages(RecognitionMessages* service) { return g_service.Install(service); }

void ShowRecognitionMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
  g_service.Get().Show(text, caption, icon);
}
