/*
 * Keeps the current text recogniser in a slot that starts out with a do-nothing service, so pages
 * and areas can be handed over before a real one is installed.
 */
#include "image/text_recognizer_service.h"

#include "platform/service_slot.h"

namespace {

class NullTextRecognizer final : public TextRecognizerService {
 public:
  void OcrPageZones(ImageRecord*) override {}
  void AreaOcrDeskewed(ImageRecord*, int, int) override {}
};

NullTextRecognizer g_nullRecognizer;
ServiceSlot<TextRecognizerService> g_recognizer{g_nullRecognizer};

}  // namespace

TextRecognizerService& GetTextRecognizer() { return g_recognizer.Get(); }
TextRecognizerService* SetTextRecognizer(TextRecognizerService* service) { return g_recognizer.Install(service); }
