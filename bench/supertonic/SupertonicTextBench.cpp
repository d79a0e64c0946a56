// Supertonic-3's text side against a plain Python transcription, one thread each, in one run.
//
// The sentences of every language of Vocalith/synthesis/supertonic/tests/data/multilingual.json, each made
// into a text of two paragraphs of four copies, are cut as the manager cuts them (57 characters
// for Korean and Japanese, 70 for the rest) and every chunk goes through the text processor
// (ids and mask). The Python side (supertonic_text_reference.py: unicodedata, re, and the regex
// module's grapheme clusters) does the same; both must give the same chunks and ids, else there
// is no figure. Characters are the Unicode scalars of the input texts. Goal: 10x.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "../BenchTiming.h"
#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Constants.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Error.h"
#include "Vocalith/synthesis/supertonic/Supertonic3TextChunker.h"
#include "Vocalith/synthesis/supertonic/Supertonic3UnicodeProcessor.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

namespace {

namespace C = vocalith::Supertonic3Constants;
using vocalith::Supertonic3TextChunker::chunkText;
using vocalith::Supertonic3UnicodeProcessor;

struct Text {
    std::string language, text;
};

nlohmann::json runOnce(const std::vector<Text>& texts, const Supertonic3UnicodeProcessor& processor) {
    nlohmann::json result = nlohmann::json::array();
    for (const auto& t : texts) {
        for (const auto& chunk : chunkText(t.text, C::isCJKLanguage(t.language) ? C::maxChunkLengthCJK : C::maxChunkLengthLatin)) {
            try {
                result.push_back({chunk, processor.process({chunk}, {t.language}).ids[0]});
            } catch (const vocalith::Supertonic3Error& e) {
                result.push_back({chunk, e.errorCase() == vocalith::Supertonic3Error::Case::emptyText ? "emptyText"
                                                                                                      : "unsupportedLanguage"});
            }
        }
    }
    return result;
}

}  // namespace

int main() {
    std::vector<Text> texts;
    std::size_t characters = 0;
    for (const auto& c : nlohmann::json::parse(testsupport::readFile(SUPERTONIC_TEXTS))) {
        const auto language = c[0].get<std::string>();
        if (!C::isAvailableLanguage(language)) continue;
        const auto sentence = c[1].get<std::string>();
        std::string text;
        for (int paragraph = 0; paragraph < 2; ++paragraph) {
            if (paragraph) text += "\n\n";
            for (int copy = 0; copy < 4; ++copy) text += (copy ? " " : "") + sentence;
        }
        characters += vocalith::decodeScalars(text).size();
        texts.push_back({language, text});
    }
    testsupport::TempDir dir("supertonic-bench");
    nlohmann::json input = nlohmann::json::array();
    for (const auto& t : texts) input.push_back({t.language, t.text});
    testsupport::writeFile(dir / "texts.json", input.dump());

    Supertonic3UnicodeProcessor processor;
    for (std::int64_t v = 0; v < 0x1200; ++v) processor.indexer.push_back(v);

    constexpr int passes = 200;
    const auto ours = runOnce(texts, processor);  // warm: patterns, break iterator, normaliser data
    const auto start = bench::Clock::now();
    for (int pass = 0; pass < passes; ++pass) runOnce(texts, processor);
    const double seconds = bench::seconds(start) / passes;

    const auto run = testsupport::runProcess({"/usr/bin/python3", SUPERTONIC_TEXT_REFERENCE, "bench",
                                              (dir / "texts.json").string(), std::to_string(passes / 10)});
    const auto lineEnd = run.output.find('\n');
    if (run.exitCode != 0 || lineEnd == std::string::npos) {
        std::cerr << "the Python transcription failed:\n" << run.output << "\n";
        return 1;
    }
    const double reference = std::strtod(run.output.c_str(), nullptr);
    const auto theirs = nlohmann::json::parse(testsupport::lastOutputLine(run.output));
    if (theirs != ours) {
        for (std::size_t i = 0; i < std::max(ours.size(), theirs.size()); ++i) {
            const auto a = i < ours.size() ? ours[i].dump() : "(none)";
            const auto b = i < theirs.size() ? theirs[i].dump() : "(none)";
            if (a != b) {
                std::cerr << "chunk " << i << " differs:\n  ours   " << a << "\n  Python " << b << "\n";
                break;
            }
        }
        return 1;
    }
    std::printf("chunkText + process: %zu texts in 32 languages, %zu characters, %zu chunks\n", texts.size(),
                characters, ours.size());
    std::printf("  ours %10.0f characters/s | Python %10.0f characters/s | %.1fx (goal 10x)\n", characters / seconds,
                characters / reference, reference / seconds);
    return 0;
}
