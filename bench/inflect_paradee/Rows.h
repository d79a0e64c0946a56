#pragma once
// The rows of the Inflect and Paradee benchmark, one function per engine; each prints its rows.
// Both time their references and print their ratios through the helpers below.

#include <string>
#include <vector>

void runInflectRows();
void runParadeeRows();

namespace rows {

// The last word a single-threaded reference command prints: its seconds (0, with the output
// printed, when it fails).
double referenceSeconds(const std::vector<std::string>& argv);

// One row: our seconds, the reference's, their ratio beside the goal, "met" or "MISSED".
void report(const char* what, double ours, double reference, double goal);

}  // namespace rows
