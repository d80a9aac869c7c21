#include "image/text_recognizer_service.h"

namespace {

class NullTextRecognizer final : public TextRecognizerService {
 public:
  void OcrPageZones(ImageRecord*) override {}
  void AreaOcrDeskewed(ImageRecord*, int, int) override {}
};

NullTextRecognizer g_nullRecognizer;
TextRecognizerService* g_recognizer = &g_nullRecognizer;

}  // namespace

TextRecognizerService& GetTextRecognizer() { return *g_recognizer; }

TextRecognizerService* SetTextRecognizer(TextRecognizerService* service) {
  TextRecognizerService* previous = g_recognizer;
  g_recognizer = service ? service : &g_nullRecognizer;
  return previous;
}
