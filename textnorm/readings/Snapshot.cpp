/*
 * Runs the entry points over corpus files and prints, stores or compares what they say. Corpus
 * lines become inputs, readAll turns them into escaped readings, and formatOutputs writes these in
 * the form readOutputs parses. The committed file is read in every mode, since the hand-written
 * marks live only there and have to be carried into the new readings. Errors travel as exceptions
 * up to runTool, which turns them into an exit code.
 */
#include "textnorm/readings/Snapshot.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace lexwright::readings {
namespace {

constexpr std::string_view kNull = "<NULL>";
constexpr std::string_view kWant = "# want: ";
// Tabs inside a reading are escaped, so a raw tab in the output field can only come from a mark.
constexpr std::string_view kMark = "\t# want: ";

// The backslash is escaped too, which keeps a real tab (\t) apart from a backslash followed by a t
// (\\t).
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::string fileText(const std::filesystem::path& file) {
    // Binary mode keeps the bytes as they are on every platform, carriage returns included.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The views point into the caller's text, which has to outlive them. A final line feed adds no
// empty line: "a\nb\n" gives "a" and "b", while "a\n\nb" has an empty line in the middle.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const auto end = text.find('\n');
        out.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

// Runs of blanks as one, none at the ends: a mark counts as met whatever blanks the reading keeps.
std::string blanksFolded(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    // The loop never leaves two blanks in a row, so one pop is enough: "  a  b " becomes "a b "
    // and then "a b".
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Nothing means here that the line is absent on one side. A NULL result is not absent: it is the
// text <NULL>.
std::string shown(const std::optional<std::string>& reading, std::string_view missing) {
    return reading ? *reading : std::string(missing);
}

std::vector<EntryPoint> entryPointsFor(const std::filesystem::path& corpus, const EntryPointsOf& entryPointsOf) {
    auto entryPoints = entryPointsOf(corpus);
    // Without this error a misnamed corpus would pass as having no differences.
    if (entryPoints.empty())
        throw std::runtime_error(corpus.filename().string() + ": no entry point reads a corpus of this name");
    return entryPoints;
}

}  // namespace

std::vector<std::string> readCorpus(const std::filesystem::path& corpus) {
    const std::string text = fileText(corpus);
    std::vector<std::string> inputs;
    // Holds views into text, which lives until the function returns.
    std::set<std::string_view> seen;
    for (auto line : lines(text)) {
        // The carriage return goes first, so that a file with CRLF line ends gives the same
        // inputs, blank lines and repeats as one without.
        if (line.ends_with('\r')) line.remove_suffix(1);
        // The blank after the # matters: "#5" is an input. Blanks around an input are kept.
        if (line.find_first_not_of(" \t") == std::string_view::npos || line.starts_with("# ")) continue;
        // Later steps look readings up by input, so a repeated input would have two lines under
        // one key.
        if (!seen.insert(line).second)
            throw std::runtime_error(corpus.filename().string() + " holds \"" + std::string(line) + "\" twice");
        inputs.emplace_back(line);
    }
    return inputs;
}

std::filesystem::path outputPath(const std::filesystem::path& corpus, std::string_view entryPoint) {
    auto path = corpus;
    // For "en-spoken.txt" and lexw_normalize this gives "en-spoken.lexw_normalize.tsv" in the same
    // folder.
    path.replace_filename(corpus.stem().string() + "." + std::string(entryPoint) + ".tsv");
    return path;
}

std::vector<Reading> readOutputs(const std::filesystem::path& file) {
    // A new corpus has no output file yet; with no readings to compare, an update can create it
    // and a diff lists each line as not committed.
    if (!std::filesystem::exists(file)) return {};
    const std::string text = fileText(file);
    std::vector<Reading> readings;
    for (const auto line : lines(text)) {
        // The first tab ends the input, since tabs within it are escaped.
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos)
            throw std::runtime_error(file.filename().string() + ": a line without a reading: " + std::string(line));
        Reading r{std::string(line.substr(0, tab)), std::string(line.substr(tab + 1)), {}};
        const auto mark = r.output.find(kMark);
        if (mark != std::string::npos) {
            // Copy the wanted text before the output is cut. With "a\t# want: b" the mark is at 1,
            // the wanted text starts at 1 + 1 + 8 = 10, and the output shrinks to "a".
            r.want = r.output.substr(mark + 1 + kWant.size());
            r.output.resize(mark);
        }
        readings.push_back(std::move(r));
    }
    return readings;
}

std::string formatOutputs(const std::vector<Reading>& readings) {
    std::string out;
    for (const auto& r : readings) {
        out += r.input;
        out += '\t';
        out += r.output;
        if (!r.want.empty()) {
            out += '\t';
            out += kWant;
            out += r.want;
        }
        out += '\n';
    }
    return out;
}

std::vector<Reading> readAll(const std::vector<std::string>& inputs, const EntryPoint& entryPoint,
                             const std::vector<Reading>& committed) {
    // Keys and values are views into committed, which must stay unchanged while the map is in use.
    // Keys are escaped, so they are looked up with the escaped input.
    std::map<std::string_view, std::string_view> wants;
    for (const auto& r : committed)
        if (!r.want.empty()) wants.emplace(r.input, r.want);
    std::vector<Reading> readings;
    readings.reserve(inputs.size());
    for (const auto& input : inputs) {
        // The entry point gets the raw input; escaping is for the file only.
        const auto output = entryPoint.read(input);
        Reading r{escaped(input), output ? escaped(*output) : std::string(kNull), {}};
        // A mark of "5 km" is dropped once the reading is "5 km" or "5  km"; any other reading
        // keeps it.
        if (const auto want = wants.find(r.input); want != wants.end() && blanksFolded(want->second) != blanksFolded(r.output))
            r.want = want->second;
        readings.push_back(std::move(r));
    }
    return readings;
}

std::vector<Difference> compare(const std::vector<std::filesystem::path>& corpora, const EntryPointsOf& entryPointsOf) {
    std::vector<Difference> differences;
    for (const auto& corpus : corpora) {
        const auto inputs = readCorpus(corpus);
        for (const auto& entryPoint : entryPointsFor(corpus, entryPointsOf)) {
            const auto file = outputPath(corpus, entryPoint.name);
            const auto committed = readOutputs(file);
            const auto now = readAll(inputs, entryPoint, committed);
            const std::string name = file.filename().string();
            std::map<std::string_view, const Reading*> before;
            for (const auto& r : committed) before.emplace(r.input, &r);
            // Remembers the count before this file, to tell below whether the file added any
            // difference.
            const auto found = differences.size();
            for (const auto& r : now) {
                const auto b = before.find(r.input);
                if (b == before.end()) {
                    differences.push_back({name, r.input, std::nullopt, r.output, {}});
                    continue;
                }
                if (b->second->output != r.output)
                    differences.push_back({name, r.input, b->second->output, r.output, b->second->want});
                // Erasing each input that was found leaves only committed lines that the corpus no
                // longer holds. The loop after this one reports them, sorted by input.
                before.erase(b);
            }
            for (const auto& [input, r] : before) differences.push_back({name, r->input, r->output, std::nullopt, r->want});
            // Reached when each line matches by itself, as with two lines swapped or a mark an
            // update would drop. Both sides are formatted anew, so a missing final line feed is no
            // difference.
            if (differences.size() == found && formatOutputs(committed) != formatOutputs(now))
                differences.push_back({name, "", std::nullopt, std::nullopt, {}});
        }
    }
    return differences;
}

std::vector<std::filesystem::path> corpusFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".txt") files.push_back(entry.path());
    // Directory iteration has no fixed order.
    std::sort(files.begin(), files.end());
    return files;
}

std::string describe(const std::vector<Difference>& differences, std::size_t limit) {
    std::ostringstream out;
    std::map<std::string, std::size_t> perFile;
    for (std::size_t i = 0; i < differences.size(); ++i) {
        const auto& d = differences[i];
        // Counted before the limit applies, so the totals include differences that are not
        // printed.
        ++perFile[d.file];
        if (i >= limit) continue;
        // No corpus line gives an empty input, because readCorpus skips blank lines, so this
        // cannot be taken for a real reading.
        if (d.input.empty() && !d.committed && !d.now) {
            out << d.file << ": the same readings, in another order or with other marks than an update writes\n";
            continue;
        }
        out << d.file << ": " << d.input << "\n"
            << "    committed: " << shown(d.committed, "(not in the committed file)") << "\n"
            << "    now:       " << shown(d.now, "(no longer in the corpus)") << "\n";
        if (!d.want.empty()) out << "    wanted:    " << d.want << "\n";
    }
    if (differences.size() > limit) out << "... and " << differences.size() - limit << " more\n";
    for (const auto& [file, count] : perFile) out << file << ": " << count << " changed line(s)\n";
    out << differences.size() << " changed line(s) in all\n";
    return out.str();
}

int runTool(int argc, char** argv, const EntryPointsOf& entryPointsOf) {
    // When both flags are given, the last one wins. Any other argument starting with "--" leads to
    // the usage text.
    enum class Mode { print, update, diff } mode = Mode::print;
    std::vector<std::filesystem::path> corpora;
    bool unknown = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--update") mode = Mode::update;
        else if (arg == "--diff") mode = Mode::diff;
        else if (arg.starts_with("--")) unknown = true;
        else corpora.emplace_back(arg);
    }
    if (corpora.empty() || unknown) {
        std::cerr << "usage: " << argv[0] << " [--update | --diff] CORPUS.txt...\n"
                  << "  prints each corpus line's reading per entry point; --update rewrites the output files\n"
                  << "  beside each corpus file; --diff prints the lines whose reading differs from them\n";
        return 2;
    }
    try {
        if (mode == Mode::diff) {
            const auto differences = compare(corpora, entryPointsOf);
            std::cout << describe(differences, differences.size());
            // Exit code 1 is kept for differences; wrong usage and errors give 2, so a script can
            // tell them apart.
            return differences.empty() ? 0 : 1;
        }
        for (const auto& corpus : corpora) {
            const auto inputs = readCorpus(corpus);
            for (const auto& entryPoint : entryPointsFor(corpus, entryPointsOf)) {
                const auto file = outputPath(corpus, entryPoint.name);
                // The old file is read to its end before the stream below empties it; the other
                // order would lose the marks.
                const auto text = formatOutputs(readAll(inputs, entryPoint, readOutputs(file)));
                if (mode == Mode::print) {
                    std::cout << "== " << file.filename().string() << "\n" << text;
                    continue;
                }
                std::ofstream out(file, std::ios::binary | std::ios::trunc);
                out << text;
                // The flush brings out write errors while they can still be reported, and the test
                // also catches a file that did not open. Files written before the failure stay
                // rewritten.
                if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
            }
        }
    } catch (const std::exception& e) {
        std::cerr << argv[0] << ": " << e.what() << "\n";
        return 2;
    }
    return 0;
}

}  // namespace lexwright::readings
