// The character classifier: a shape's image becomes a small grid of grey levels, three features
// place it against the text line, the network of its aspect class scores it, rules on size and
// position correct the scores, and the shape gets its CharResult. A confident result moves the
// line's guide lines toward the shape.
#pragma once

#include <cstdint>

#include "image/image_record.h"
#include "ocr/shape.h"

namespace ocr {

struct CharGrid {
  int32_t columns, rows, inputs;
};
extern const CharGrid kCharGrids[4];

// Aspect class 0..3 of a shape of that width and height (from height / width).
int CharAspectClass(int32_t width, int32_t height);

// The characters a network scores, in output order, as class indexes ending with kNoCharClass.
const uint8_t* CharClassList(int mode, int aspectClass);

void SetItalicMode(int mode);
int GetItalicMode();

// Fills the class's columns × rows grid (row by row) from a bilevel shape image. Same size: 1 for a
// black pixel; area sampling: black share; 2 × 2 blocks and the general reduction: white share.
// 0, or -1 when a work buffer cannot be allocated (the grid is not filled then).
int ImgToLum(int aspectClass, const ImageRecord* image, double* grid);
// The general reduction path: 0, or -1 when its work array cannot be allocated.
int ShrinkToLum(double* grid, const ImageRecord* image, int32_t columns, int32_t rows);

// The network's input vector for a shape image: the grid, the aspect feature and the two offsets of
// the shape's top and bottom rows against the guide lines (each within [-10, 10]; 0 when the line
// is less than a pixel high). Returns the aspect class, or -1 when the grid could not be filled.
int CharInputs(const ImageRecord* image, int32_t top, int32_t bottom, double up, double down, double* inputs);

// Classifies the shape and stores its CharResult; may move up and down (see the source).
void ClassifyShape(ShapeRecord* shape, double& up, double& down, int fixedPitch, int interspace, int meanHeight);

}  // namespace ocr
