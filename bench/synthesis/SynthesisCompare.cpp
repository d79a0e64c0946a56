// The synthesis front end against reference tools on the same input in the same run, one thread
// each, with the ratio printed beside its goal:
//   SentencePieceTokenizer::encode against spm_encode on 10 MB of text, tokens/s (goal >= 1x; the
//   ids must be equal),
//   EnglishTextNormalizer::normalize against lexw_tn_fst alone on number-rich sentences (goal: at
//   most 1.5x its time),
//   the post-processing chain against scipy.signal.lfilter with the same filters on an hour at
//   24 kHz (goal >= 1.5x),
//   SSMLProcessor::process on text full of unclosed tags, 32 KB and 256 KB, against a search
//   with the element expression itself on the same 32 KB (goal: 256 KB under a second, eight
//   times the text at most about eight times the time).
// usage: synthesis_compare [work folder]  (exit 1 when a result differs from its reference)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Vocalith/synthesis/frontend/AudioPostProcessor.h"
#include "Vocalith/synthesis/frontend/EnglishTextNormalizer.h"
#include "Vocalith/synthesis/frontend/SSMLTagParser.h"
#include "Vocalith/synthesis/frontend/SentencePieceTokenizer.h"
#include "Vocalith/synthesis/frontend/UnicodeText.h"
#include "textnorm/core/lexwright.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Gives back what the command wrote to standard output; standard error isn't captured. The pipe is
// read to its end before pclose, so a child with much to print can't stall on a full pipe. A
// non-zero exit status throws, and main turns that into exit code 1.
std::string run(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    if (::pclose(pipe) != 0) throw std::runtime_error("failed: " + command + "\n" + out);
    return out;
}

// Lets a path with spaces reach the shell as one word. The path itself must hold no single quote,
// which would end the quoting.
std::string quote(const fs::path& p) { return "'" + p.string() + "'"; }

// The ratio is ours over reference, so both figures must be rates, where more is better.
// normalizer() compares times and prints its own row for that reason.
void report(const char* what, double ours, double reference, const char* unit, const char* goal) {
    std::printf("%-40s ours %12.1f %s  reference %12.1f %s  ratio %.2f  (goal %s)\n", what, ours, unit, reference,
                unit, ours / reference, goal);
}

// Makes 4 to 19 words, with about one gap in eight a double space, and some words outside ASCII.
// No word holds a newline, so one result stays one line of the corpus and input files.
std::string line(std::mt19937& rng) {
    static const char* words[] = {"the", "meeting", "notes", "were", "recorded", "at", "noon", "by", "speech",
                                  "synthesis", "caf\u00E9", "\u00FCber", "\u4E2D\u6587", "quick", "brown", "fox"};
    std::string s;
    for (int i = 0, n = 4 + static_cast<int>(rng() % 16); i < n; ++i) {
        if (i) s += rng() % 8 ? " " : "  ";
        s += words[rng() % std::size(words)];
    }
    return s;
}

int tokenizer(const fs::path& work) {
    const auto corpus = work / "corpus.txt", input = work / "input.txt", model = work / "m.model";
    std::mt19937 rng(5);
    // A model left by an earlier run in the same folder is used again. Training draws 20000 lines
    // from rng first, so the input text differs between a run that trains and one that doesn't;
    // both sides still read the same lines.
    if (!fs::exists(model)) {
        std::ofstream out(corpus);
        for (int i = 0; i < 20000; ++i) out << line(rng) << '\n';
        // spm_train reads the file while out is still in scope, so the buffered lines must be
        // flushed here.
        out.close();
        // Identity normalisation and kept whitespace let the double spaces reach the model as
        // written. The corpus has only 16 distinct words, so the vocabulary limit is soft:
        // training may end with fewer than 2000 pieces instead of failing.
        run("spm_train --input=" + quote(corpus) + " --model_prefix=" + quote(work / "m") +
            " --vocab_size=2000 --model_type=unigram --byte_fallback=true --normalization_rule_name=identity"
            " --remove_extra_whitespaces=false --hard_vocab_limit=false --minloglevel=2 >/dev/null 2>&1");
    }
    std::vector<std::string> lines;
    std::size_t bytes = 0;
    {
        std::ofstream out(input);
        // Each line counts its newline too; the loop ends at 10485760 bytes or less than one line
        // beyond. The enclosing block then closes the file before spm_encode opens it.
        while (bytes < (10u << 20)) {
            lines.push_back(line(rng));
            bytes += lines.back().size() + 1;
            out << lines.back() << '\n';
        }
    }
    auto start = Clock::now();
    run("spm_encode --model=" + quote(model) + " --output_format=id --output=" + quote(work / "ids.txt") + " " +
        quote(input));
    const double referenceTime = seconds(start);

    std::ifstream modelFile(model, std::ios::binary);
    const std::string modelBytes((std::istreambuf_iterator<char>(modelFile)), {});
    const vocalith::SentencePieceTokenizer t(modelBytes);
    std::vector<std::vector<int>> ours;
    ours.reserve(lines.size());
    start = Clock::now();
    std::size_t tokens = 0;
    for (const auto& l : lines) {
        ours.push_back(t.encode(l));
        tokens += ours.back().size();
    }
    const double ourTime = seconds(start);

    std::ifstream ids(work / "ids.txt");
    std::string text;
    std::size_t i = 0, differing = 0;
    // Line i of ids.txt pairs with ours[i]. An output that ends early leaves i below ours.size(),
    // which fails the check below even if every line read was equal.
    while (std::getline(ids, text) && i < ours.size()) {
        std::istringstream in(text);
        std::vector<int> expected;
        int id;
        while (in >> id) expected.push_back(id);
        differing += expected != ours[i++];
    }
    if (differing || i != ours.size()) {
        std::printf("tokenizer: %zu of %zu lines differ from spm_encode\n", differing, ours.size());
        return 1;
    }
    // The ids are known to be equal here, so one token count serves both rates and the ratio comes
    // down to referenceTime / ourTime: 2 s against 4 s gives 2.00.
    report("SentencePiece encode, 10 MB (tokens/s)", tokens / ourTime, tokens / referenceTime, "tok/s", ">= 1");
    return 0;
}

// Sentences look like "On 3/14/2005 we paid $1234.56 for 42 items at 3:45 PM, the 7th order." Days
// stop at 28 so that every month has them, and cents start at 10 so that they have two digits. The
// texts aren't compared, and the result is 0 whatever the ratio.
int normalizer() {
    std::vector<std::string> sentences;
    std::mt19937 rng(9);
    for (int i = 0; i < 2000; ++i) {
        sentences.push_back("On " + std::to_string(1 + rng() % 12) + "/" + std::to_string(1 + rng() % 28) + "/" +
                            std::to_string(1990 + rng() % 40) + " we paid $" + std::to_string(rng() % 10000) + "." +
                            std::to_string(10 + rng() % 90) + " for " + std::to_string(rng() % 500) +
                            " items at 3:45 PM, the " + std::to_string(1 + rng() % 30) + "th order.");
    }
    // Both load the grammars on their first call: that is left out of the timing.
    vocalith::EnglishTextNormalizer::normalize(sentences[0]);
    auto start = Clock::now();
    for (const auto& s : sentences) lexw_free_string(lexw_tn_fst(s.c_str(), "en"));
    const double referenceTime = seconds(start);
    start = Clock::now();
    // Summing and printing the output sizes keeps the results in use.
    std::size_t length = 0;
    for (const auto& s : sentences) length += vocalith::EnglishTextNormalizer::normalize(s).size();
    const double ourTime = seconds(start);
    std::printf("%-40s ours %9.3f s  lexw_tn_fst %9.3f s  time ratio %.2f  (goal <= 1.5)  [%zu bytes out]\n",
                "EnglishTextNormalizer.normalize", ourTime, referenceTime, ourTime / referenceTime, length);
    return 0;
}

int postProcessing(const fs::path& work) {
    const std::size_t n = 24000u * 3600u;
    std::vector<float> samples(n);
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    // 220 Hz makes whole cycles in a second, so wrapping i at 24000 leaves the sine unbroken. It
    // also keeps the value exact as a float, which i itself, running to 86.4 million, would not be
    // beyond 2^24.
    for (std::size_t i = 0; i < n; ++i)
        samples[i] = 0.5f * std::sin(6.2831853f * 220.0f * static_cast<float>(i % 24000) / 24000.0f) + noise(rng);
    // Written before our chain is given the samples, so both sides start from the same audio. The
    // file takes about 346 MB and is removed at the end.
    const auto raw = work / "hour.f32";
    {
        std::ofstream out(raw, std::ios::binary);
        out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(n * 4));
    }
    // Only the filtering is timed, not Python's start or the reading of the file. The printed time
    // must be all of the output, as stod reads it. The script sits in double quotes on the command
    // line, so its own strings use single ones.
    const std::string script =
        "import sys, time, numpy as np; sys.path.insert(0, '" OSTREL_LFILTER_SCRIPT_DIR "');"
        "import lfilter_reference as r; x = np.fromfile(sys.argv[1], dtype='<f4'); t = time.perf_counter();"
        "y = r.low_pass(r.high_shelf(r.high_pass(x, 24000, 80), 24000, 6000, -6), 24000, 10000);"
        "print(time.perf_counter() - t)";
    const double referenceTime = std::stod(run("/usr/bin/python3 -c \"" + script + "\" " + quote(raw)));
    const auto start = Clock::now();
    vocalith::AudioPostProcessor::applyTtsPostProcessing(samples, 24000, -6, true);
    const double ourTime = seconds(start);
    report("post-processing chain, 1 h at 24 kHz (x realtime)", 3600 / ourTime, 3600 / referenceTime, "x", ">= 1.5");
    fs::remove(raw);
    return 0;
}

// Open tags that each take every later one as attributes, with one ">" at the very end.
int ssml() {
    // No closing tag is ever written, so no element is complete and process must return the text
    // unchanged.
    const auto unclosed = [](std::size_t bytes) {
        std::string text;
        while (text.size() < bytes) text += "<phoneme ph='x' <sub alias='y' <say-as interpret-as='z' ";
        return text + ">";
    };
    const std::string small = unclosed(32 * 1024), large = unclosed(256 * 1024);
    auto start = Clock::now();
    const bool smallKept = vocalith::SSMLProcessor::process(small).text == small;
    const double ours32 = seconds(start);
    start = Clock::now();
    const bool largeKept = vocalith::SSMLProcessor::process(large).text == large;
    const double ours256 = seconds(start);
    // The expression the element search keeps the matches of, run as a regular expression.
    start = Clock::now();
    // From each open tag the expression runs on to the final ">", finds no closing tag and
    // backtracks. The work thus grows with the square of the length: 256 KB would take about 64
    // times as long as 32 KB.
    const auto u = vocalith::synthesis::fromUtf8(small);
    std::size_t matches = 0;
    for (const char* element : {"phoneme", "sub", "say-as"}) {
        const std::string expression = std::string("<") + element + "[ \\t]+([^>]+)>([^<]*)</" + element + ">";
        matches += vocalith::synthesis::findAll(vocalith::synthesis::Pattern(expression.c_str(), UREGEX_CASE_INSENSITIVE), u)
                       .size();
    }
    const double regex32 = seconds(start);
    std::printf("SSML, unclosed tags: ours 32 KB %.3f s, 256 KB %.3f s (ratio 256/32 %.1f; goal < 1 s); "
                "expression search 32 KB %.3f s (ratio to ours %.0f)\n",
                ours32, ours256, ours256 / ours32, regex32, regex32 / ours32);
    // Zero matches confirm that the expression finds no element either, so unchanged text is the
    // right answer. The time goals are printed but don't affect the status.
    return smallKept && largeKept && matches == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "synthesis-compare";
    fs::create_directories(work);
    try {
        // Joining with |= lets the later parts run after a mismatch; an exception ends the run at
        // once.
        int status = tokenizer(work);
        status |= normalizer();
        status |= postProcessing(work);
        status |= ssml();
        return status;
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}
