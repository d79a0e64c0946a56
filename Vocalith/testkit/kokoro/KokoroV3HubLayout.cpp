/*
 * Fills a fake model hub with a small synthetic Kokoro repository and returns the pins and
 * contents a test needs to check a download against it. File contents are derived from names and
 * options instead of random data. Two revisions are written: a base revision with model packages,
 * vocabulary and voices, then a v3 revision in which a manifest per language lists the size and
 * digest of that language's files. The base part has to come first, since the English v3 set
 * reuses a voice made there.
 */
#include "Vocalith/testkit/kokoro/KokoroV3HubLayout.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "Vocalith/testkit/kokoro/KokoroVocabStandIns.h"
#include "platform/core/Digest.h"

namespace vocalith::test {

namespace v3 = KokoroAneV3Assets;

namespace {

const std::string kRepo(v3::repoId);

// Repeatable content of exactly `bytes` characters: each block is the hex digest of the block
// before it, and the last one is cut to fit. For 200 bytes that is three full blocks of 64
// characters and 8 characters of a fourth.
std::string filler(const std::string& seed, std::size_t bytes) {
    std::string out;
    out.reserve(bytes);
    std::string block = seed;
    while (out.size() < bytes) {
        block = platform::sha256Hex(block);
        out.append(block, 0, std::min(block.size(), bytes - out.size()));
    }
    return out;
}

// `prefix` must end with a slash, as file names are appended to it directly. Its suffix picks the
// layout: a compiled bundle for ".mlmodelc/", otherwise a source package. The prefix also seeds
// the filler, so packages with different names get different weights.
std::vector<std::pair<std::string, std::string>> packageFiles(const std::string& prefix, std::size_t weightBytes) {
    if (prefix.ends_with(".mlmodelc/"))
        return {{prefix + "coremldata.bin", filler(prefix + "c", 64)},
                {prefix + "model.mil", "program(1.0) // " + prefix},
                {prefix + "weights/weight.bin", filler(prefix + "w", weightBytes)}};
    return {{prefix + "Manifest.json", R"({"fileFormatVersion": "1.0.0", "itemInfoEntries": {}})"},
            {prefix + "Data/com.apple.CoreML/model.mlmodel", filler(prefix + "m", 200)},
            {prefix + "Data/com.apple.CoreML/weights/weight.bin", filler(prefix + "w", weightBytes)}};
}

std::string code(KokoroAneVariant v) { return v3::languageCode(v); }

}  // namespace

// English sits directly in the v3 folder and other languages one level below: "en" gives
// "ANE-v3/vocab.json", "ja" gives "ANE-v3/ja/vocab.json".
std::string kokoroV3RepoPath(const std::string& languageCode, const std::string& path) {
    return (languageCode == "en" ? std::string("ANE-v3") : "ANE-v3/" + languageCode) + "/" + path;
}

// A smooth wave whose phase comes from the name, so voices can be told apart while values stay
// within about 0.401 of zero. std::hash differs between standard libraries, so expected bytes
// should be computed through this function and not be stored as constants.
std::string syntheticKokoroVoice(const std::string& name) {
    const double seed = static_cast<double>(std::hash<std::string>{}(name) % 1000) / 7.0;
    std::string out(v3::voiceByteCount, '\0');
    for (std::size_t i = 0; i < v3::voiceByteCount / 4; ++i) {
        const float f = static_cast<float>(0.4 * std::sin(seed + static_cast<double>(i) * 0.0137) +
                                           1e-3 * std::cos(static_cast<double>(i)));
        std::memcpy(out.data() + 4 * i, &f, 4);
    }
    return out;
}

// The JSON form of a binary voice: an object whose keys count the rows from "1", each holding one
// row of numbers. `binary` must hold at least voiceRows * voiceRowWidth floats, as its length is
// not checked here.
std::string kokoroVoiceJsonRows(const std::string& binary) {
    std::string json = "{";
    char number[40];
    for (std::size_t row = 0; row < v3::voiceRows; ++row) {
        if (row) json += ',';
        json += '"';
        json += std::to_string(row + 1);
        json += "\":[";
        for (std::size_t k = 0; k < v3::voiceRowWidth; ++k) {
            float f;
            std::memcpy(&f, binary.data() + 4 * (row * v3::voiceRowWidth + k), 4);
            // Seventeen significant digits reproduce a double exactly, so a reader that narrows
            // the number back to float recovers the original bits.
            std::snprintf(number, sizeof number, "%.17g", static_cast<double>(f));
            if (k) json += ',';
            json += number;
        }
        json += "]";
    }
    return json + "}";
}

KokoroV3Hub layOutKokoroV3Hub(testkit::FakeHub& hub, const KokoroV3HubOptions& options) {
    KokoroV3Hub out;
    // Forty hex digits have the form of a git commit id.
    out.pins.v3Revision = platform::sha256Hex("kokoro v3 revision").substr(0, 40);
    out.pins.baseRevision = platform::sha256Hex("kokoro base revision").substr(0, 40);
    const std::string& v3Rev = out.pins.v3Revision;
    const std::string& baseRev = out.pins.baseRevision;

    // Base revision: the seven packages of both base folders, the English vocabulary, voices.
    for (const std::string directory : {"ANE", "ANE-zh"}) {
        if (options.englishOnly && directory != "ANE") continue;
        v3::Manifest m;
        m.base.directory = directory;
        for (auto model : v3::baseModelNames)
            for (const auto& [path, content] : packageFiles(v3::basePackagePrefix(model, m), options.weightBytes))
                hub.writeFile(kRepo, path, content, baseRev);
    }
    const std::string englishVocab = kokoroStandInVocabJson(KokoroAneVariant::english);
    hub.writeFile(kRepo, "ANE/vocab.json", englishVocab, baseRev);
    out.pins.englishVocabBytes = static_cast<std::int64_t>(englishVocab.size());
    out.pins.englishVocabSha256 = platform::sha256Hex(englishVocab);
    for (const std::string name : {"af_heart"}) {
        out.voices[name] = syntheticKokoroVoice(name);
        hub.writeFile(kRepo, "ANE/" + name + ".bin", out.voices[name], baseRev);
    }
    // englishOnly does not reach the voices: the Mandarin and Japanese ones are written in either
    // case.
    for (const std::string name : {"zf_001", "zf_xiaobei"}) {
        out.voices[name] = syntheticKokoroVoice(name);
        hub.writeFile(kRepo, "ANE-zh/voices/" + name + ".bin", out.voices[name], baseRev);
    }
    out.voices["jf_alpha"] = syntheticKokoroVoice("jf_alpha");
    hub.writeFile(kRepo, "ANE-ja/voices/jf_alpha.bin", out.voices["jf_alpha"], baseRev);
    for (const std::string name : {"af_bella", "bf_emma", "am_adam", "bm_george"}) {
        // The binary form is kept in the result although the hub gets JSON, which gives tests the
        // bytes a conversion should arrive at.
        out.voices[name] = syntheticKokoroVoice(name);
        out.englishJsonVoices.push_back(name);
        hub.writeFile(kRepo, "voices/" + name + ".json", kokoroVoiceJsonRows(out.voices[name]), baseRev);
    }

    // v3 revision: one manifest per language over its files.
    for (auto variant : {KokoroAneVariant::english, KokoroAneVariant::mandarin, KokoroAneVariant::japanese}) {
        const std::string lang = code(variant);
        if (options.englishOnly && variant != KokoroAneVariant::english) continue;
        std::vector<std::pair<std::string, std::string>> files;
        for (auto package : v3::requiredV3Packages) {
            const std::string prefix = std::string(package) + ".mlpackage/";
            for (auto& f : packageFiles(prefix, options.weightBytes)) {
                // Appended before the manifest is built, so the listed sizes and digests include
                // it. Without it the packages would be identical across languages, and a mix-up
                // between them would go unnoticed.
                f.second += ' ';
                f.second += lang;  // each language's own set
                files.push_back(std::move(f));
            }
        }
        files.emplace_back("fast/native-source.json",
                           R"({"harmonic_basis": [0.5], "noise_basis": [0.25], "window": [1.0], "scale": 1.0})");
        files.emplace_back("fast/README.md", "not fetched");
        if (variant == KokoroAneVariant::english) files.emplace_back("af_heart.bin", out.voices["af_heart"]);
        else files.emplace_back("vocab.json", kokoroStandInVocabJson(variant));

        nlohmann::ordered_json manifest;
        manifest["schema_version"] = 1;
        manifest["language"] = lang;
        manifest["base"] = {{"repo_id", kRepo},
                            {"revision", baseRev},
                            {"directory", v3::baseDirectory(variant)},
                            {"models", std::vector<std::string>(v3::baseModelNames.begin(), v3::baseModelNames.end())}};
        manifest["files"] = nlohmann::ordered_json::array();
        for (const auto& [path, content] : files) {
            manifest["files"].push_back(
                {{"path", path}, {"bytes", content.size()}, {"sha256", platform::sha256Hex(content)}});
            hub.writeFile(kRepo, kokoroV3RepoPath(lang, path), content, v3Rev);
        }
        // The dumped text is written, returned and later hashed as one string. Dumping again with
        // another indentation would change the digest.
        const std::string bytes = manifest.dump(2);
        hub.writeFile(kRepo, kokoroV3RepoPath(lang, "manifest.json"), bytes, v3Rev);
        out.manifestBytes[lang] = bytes;
    }
    // With englishOnly the loop skipped Mandarin and Japanese, so their two digests match no
    // manifest in the hub.
    out.pins.manifestSha256English = platform::sha256Hex(out.manifestBytes["en"]);
    out.pins.manifestSha256Mandarin = platform::sha256Hex(out.manifestBytes["zh"]);
    out.pins.manifestSha256Japanese = platform::sha256Hex(out.manifestBytes["ja"]);
    return out;
}

}  // namespace vocalith::test
