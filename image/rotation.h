// Rotation of bilevel and grey images into a new image. Positive angles (degrees) turn the image
// counter-clockwise on the screen. Every result records its transform from the source.
#pragma once

#include "image/image_record.h"

// Brings the angle into (−180, 180] by one step and dispatches: quarter and half turns exactly, 0
// as a copy, other angles by forward mapping (flag set and bilevel source) or by sampling.
int Rotate(ImageRecord* result, const ImageRecord* source, double angle, int flag);
int Rotate90(ImageRecord* result, const ImageRecord* source);
int RotateMinus90(ImageRecord* result, const ImageRecord* source);
int Rotate180(ImageRecord* result, const ImageRecord* source);
// Maps every black pixel forward into the enlarged result.
int RotateBinaryExpand(ImageRecord* result, const ImageRecord* source, double angle);
// Samples the source for every pixel of the enlarged result; uncovered areas are white when the
// flag is set, black when clear.
int RotateAnyAngle(int flag, ImageRecord* result, const ImageRecord* source, double angle);
// In place by whole degrees; quarter turns exchange the two resolutions. 0 or -1, the record
// unchanged on failure.
int ImgRotate(ImageRecord* record, int degrees);
