// Pages on the clipboard: put there for us (as our packed DIB, image/packed_dib.h) and for other
// programs, and taken back from either.
#pragma once

#include <QByteArray>
#include <cstdint>

#include "image/image_record.h"
#include "image/packed_dib.h"
#include "platform/win_types.h"

// The clipboard format that holds our packed DIB; our paste prefers it to the plain image.
constexpr const char* kDibMimeType = "application/x-orvanta-dib";

// Puts the page (or the rectangle of it) on the clipboard: as an image other programs paste and
// as our packed DIB. 0 or -1.
int CopyPageToClipboard(ImageRecord** holder, const RECT* rect);
// A new holder from the clipboard: our packed DIB when there, else the clipboard's image made
// bilevel. 0, or -1 when the clipboard holds no usable page.
int CreatePageFromClipboard(ImageRecord*** out);
