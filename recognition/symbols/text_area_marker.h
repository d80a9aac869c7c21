// The page localizer as the text recognizer's marker of recognised word rectangles.
#pragma once

#include "ocr/text_recognizer.h"

// Hands each rectangle to the localizer's list of text areas.
TextAreaMarker& LocalizerTextAreaMarker();
