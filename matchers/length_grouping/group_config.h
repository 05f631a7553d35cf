// The group configuration file that carries the training's result to COM:
// three lines of decimal integers, each starting with the group count G, then
// the G upper length bounds, the G algorithm codes and the G best scan times.
// The training writes it once per run and COM reads it back straight away.
#pragma once

#include <string>
#include <vector>

#include "core/pattern_matcher/pattern_matcher.h"

// Algorithm codes as they appear on the file's second line.
enum GroupAlgorithm : int {
    GROUP_ALG_BOM = 0,
    GROUP_ALG_WM = 1,
    GROUP_ALG_AC = 2,
    GROUP_ALG_SOG2 = 3,
    GROUP_ALG_DTM = 4,
    GROUP_ALG_GMSM = 5,
};

// Makes a new matcher for a group code (any code outside 0..5 means BOM), or
// null when it cannot be allocated. COM and the training receive one, so this
// folder needs no knowledge of the matchers themselves; the registry supplies
// CreateGroupMatcher.
using GroupMatcherFactory = CPatternMatcher* (*)(int code);

// The file's text: "%d" for the count, "\t%d" for every value; lines 1 and 2
// end with "\r\n", line 3 has no line end. The three arrays must be equally
// long.
std::string FormatGroupConfig(const std::vector<int>& bounds, const std::vector<int>& codes,
                              const std::vector<int>& weights);

// Reads the three arrays from lines with their line ends already removed
// (as CTool::LinesReadFile hands them out). Returns -1 for fewer than three
// lines, else 0. The count on line 1 decides how many values are taken; a
// line 1 that ends early shortens it, lines 2 and 3 that end early are padded
// with 0. The counts of lines 2 and 3 are not checked. Never throws: a failed
// allocation returns -1.
int ParseGroupConfig(int lineCount, const char* const* lines, std::vector<int>& bounds,
                     std::vector<int>& codes, std::vector<int>& weights);
