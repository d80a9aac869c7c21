// recognize --batch: files and parts recognised into one score through the batch recognition.
#pragma once

#include <string>
#include <vector>

class CRecognitionPageList;
class QTemporaryDir;

// The page list of FILE... [--part NAME FILE...]... as Begin Recognition makes it: files before
// the first --part form one part named by the first of them (up to its last '.'), PDFs converted
// into `converted`. 0, 1 after a message when a file cannot be listed, 2 on a bad command line.
int BuildToolPageList(const std::vector<std::string>& args, QTemporaryDir& converted, CRecognitionPageList& list);

// Recognises FILE... [--part NAME FILE...]... (PDFs converted; files before the first --part form
// one part named by the first of them) into one score saved as `out`; prints per part the pages
// recognised, failed and retried for skew. 0, or 1 when the run gave -1 or the file could not be
// written, 2 on a bad command line.
int BatchRecognize(const std::string& out, const std::vector<std::string>& args);
