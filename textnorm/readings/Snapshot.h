#pragma once
// The readings snapshot: a corpus of everyday inputs, one a line, and beside each corpus file one
// output file per entry point holding what it says for every line, input and output on one line
// ("input<TAB>output"), so that a diff of a commit shows each reading it changed. A line whose
// reading is known to be wrong carries the reading it should have ("<TAB># want: ..."), written by
// hand and kept by every update until the entry point gives that reading.
//
// A corpus file is "<name>.txt"; blank lines and lines starting with "# " (headings) are no inputs.
// Its output files are "<name>.<entry point>.tsv". Inputs and outputs are written with "\\", tab,
// line feed and carriage return escaped as \\, \t, \n and \r; a NULL result is written <NULL>.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lexwright::readings {

// One entry point: its name (the middle part of its output file's name) and its reading of one
// input, nothing for NULL.
struct EntryPoint {
    std::string name;
    std::function<std::optional<std::string>(const std::string&)> read;
};

// The entry points that read a corpus file, chosen by its name; empty for a name the caller has none for.
using EntryPointsOf = std::function<std::vector<EntryPoint>(const std::filesystem::path& corpus)>;

struct Reading {
    std::string input;   // escaped
    std::string output;  // escaped
    std::string want;    // the reading asked for, escaped; empty when not marked
};

// A line whose reading differs from the committed one, or that is on one side only.
struct Difference {
    std::string file;                      // the output file's name
    std::string input;                     // escaped
    std::optional<std::string> committed;  // nothing: not in the committed file
    std::optional<std::string> now;        // nothing: no longer in the corpus
    std::string want;                      // the committed line's mark, escaped; empty when none
};

// The inputs of a corpus file, in order. Throws std::runtime_error when it cannot be read or holds
// an input twice.
std::vector<std::string> readCorpus(const std::filesystem::path& corpus);

std::filesystem::path outputPath(const std::filesystem::path& corpus, std::string_view entryPoint);

// The lines of an output file; none when there is no such file. Throws std::runtime_error on a line
// without an output.
std::vector<Reading> readOutputs(const std::filesystem::path& file);
std::string formatOutputs(const std::vector<Reading>& readings);

// What the entry point says for each input, each line keeping the mark of its committed line unless
// the reading is now the one asked for (runs of blanks count as one).
std::vector<Reading> readAll(const std::vector<std::string>& inputs, const EntryPoint& entryPoint,
                             const std::vector<Reading>& committed);

// The lines where the current readings of the corpus files differ from their committed outputs, file
// by file. A committed file that holds the same readings in another order or with other marks than
// an update would write gives one difference with an empty input. Throws std::runtime_error for a
// corpus file that has no entry points, or one that cannot be read.
std::vector<Difference> compare(const std::vector<std::filesystem::path>& corpora, const EntryPointsOf& entryPointsOf);

// Every corpus file (*.txt) of a folder, sorted by name.
std::vector<std::filesystem::path> corpusFiles(const std::filesystem::path& folder);

// The differences, at most `limit` of them in full, then their count per output file and in all.
std::string describe(const std::vector<Difference>& differences, std::size_t limit);

// The command line of a readings tool:
//   TOOL CORPUS...           prints every line's reading per entry point
//   TOOL --update CORPUS...  rewrites the output files beside each corpus file
//   TOOL --diff CORPUS...    prints every line whose reading differs from the output files beside
//                            its corpus file, then the counts; exits 1 when there is one
int runTool(int argc, char** argv, const EntryPointsOf& entryPointsOf);

}  // namespace lexwright::readings
