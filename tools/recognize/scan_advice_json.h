// --scan-advice: the staff interval, skew and resolution advice of a scanned page.
#pragma once

#include <string>

// Prints the JSON of the page's estimate at `dpi` (the page's own resolution when 0); 0, or 1
// when the page cannot be read.
int ScanAdviceJson(const std::string& path, int page, int dpi);
