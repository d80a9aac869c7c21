// The one resolution check of every recognition road: a page is recognised at 100 to 1200 dots per
// inch. A resolution outside that range (none given, or a damaged or mistyped one that the user
// did not correct) is replaced by what the page itself suggests: its staff interval (or, for a
// text zone, its x-height) taken at a usual size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int kMinPageDpi = 100;
inline constexpr int kMaxPageDpi = 1200;
// The resolution used when the page suggests none either.
inline constexpr int kFallbackPageDpi = 300;

inline bool PageResolutionInRange(int dpi) { return dpi >= kMinPageDpi && dpi <= kMaxPageDpi; }

// The resolutions, within the range, at which a staff interval or a text x-height of `pixels`
// has its usual size (a staff space of 1.8 mm, an x-height of 1.7 mm); 0 for no measure.
int ResolutionOfStaffInterval(int pixels);
int ResolutionOfXHeight(int pixels);

// `dpi` when it is in range; otherwise `suggested` (a resolution from one of the above, 0 for
// none) or, without one, kFallbackPageDpi, with one line saying so in *message (left alone when
// `dpi` is kept).
int CheckedPageResolution(int dpi, int suggested, std::string* message);

// The check on a bilevel music page (rows from `top`, `step` bytes apart; a clear bit is black):
// the staff interval is measured only when `dpi` is out of range.
int CheckedMusicPageResolution(int dpi, const uint8_t* top, ptrdiff_t step, int width, int height,
                               std::string* message);
