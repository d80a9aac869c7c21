// The text recogniser as the image library hands it prepared pages and areas. The text
// recognition library installs its implementation; until then a null service reads nothing.
#pragma once

#include "image/image_record.h"

class TextRecognizerService {
 public:
  virtual ~TextRecognizerService() = default;
  // Finds the text zones of a page and reads each.
  virtual void OcrPageZones(ImageRecord* page) = 0;
  // Measures and corrects the skew of an area and reads its text, reporting progress in the range.
  virtual void AreaOcrDeskewed(ImageRecord* area, int progressStart, int progressEnd) = 0;
};

TextRecognizerService& GetTextRecognizer();
// Installs a service (nullptr restores the null service); returns the previous one.
TextRecognizerService* SetTextRecognizer(TextRecognizerService* service);
