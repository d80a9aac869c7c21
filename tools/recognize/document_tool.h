// recognize --document: files and parts through the program's recognition road on a score
// document without windows, with the commands the road posts after it.
#pragma once

#include <string>
#include <vector>

// Recognises FILE... [--part NAME FILE...]... (parts as --batch makes them) through the new-score
// road, answering Continue to the dropped-voices question, unifying as the settings say and closing
// the System Report; prints the clean-up passes with their times, the unify result and the
// report's numbers, and saves the score as `out`. 0, 1 when the road failed or the file could not
// be written, 2 on a bad command line.
int DocumentRecognize(const std::string& out, const std::vector<std::string>& args);
