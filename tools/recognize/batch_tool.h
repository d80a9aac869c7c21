// recognize --batch: files and parts recognised into one score through the batch recognition.
#pragma once

#include <string>
#include <vector>

// Recognises FILE... [--part NAME FILE...]... (PDFs converted; files before the first --part form
// one part named by the first of them) into one score saved as `out`; prints per part the pages
// recognised, failed and retried for skew. 0, or 1 when the run gave -1 or the file could not be
// written, 2 on a bad command line.
int BatchRecognize(const std::string& out, const std::vector<std::string>& args);
