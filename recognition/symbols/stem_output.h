// Where the output of stems puts a staff position on its staff stream.
#pragma once

namespace stem_output {
// The y of a staff position (128 the bottom line, 136 the top line) between the stream
// rectangle's top and bottom line y.
int PositionY(int position, int top, int bottom);
}  // namespace stem_output
