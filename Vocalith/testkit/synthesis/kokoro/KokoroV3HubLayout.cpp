#include "Vocalith/testkit/synthesis/kokoro/KokoroV3HubLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Vocalith/testkit/synthesis/kokoro/KokoroVocabStandIns.h"
#include "Vocalith/testkit/synthesis/kokoro/runtime/KokoroRealVoicePacks.h"
#include "Vocalith/testkit/synthesis/kokoro/runtime/KokoroStageStandIns.h"
#include "platform/core/Digest.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith::test {

namespace v3 = KokoroAneV3Assets;
namespace fs = std::filesystem;

namespace {

const std::string kRepo(v3::repoId);

// Hashes the seed repeatedly and joins the hex digests, 64 characters each, cutting the last to
// fit: 200 bytes take three whole digests and 8 characters of a fourth. Equal seeds give equal
// bytes on every run, which keeps the digests stable.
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

using Files = std::vector<std::pair<std::string, std::string>>;

// Every file below `folder`, by its path relative to `folder`, in path order.
Files filesBelow(const fs::path& folder) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.emplace_back(entry.path().lexically_relative(folder).generic_string(), testsupport::readFile(entry.path()));
    // Directory iteration has no specified order; sorting makes the list, and every manifest built
    // from it, repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

// A stand-in model folder (`name.mlpackage` as written) as the repository holds it at `prefix`:
// the model layer's files, and those the fetch requires of a package or a compiled folder.
Files repositoryPackage(const fs::path& package, const std::string& prefix, const std::string& seed,
                        std::size_t weightBytes) {
    Files files;
    for (auto& [path, content] : filesBelow(package)) files.emplace_back(prefix + path, std::move(content));
    // Prefix and seed both enter the filler, so packages of the same name in two languages still
    // differ in weights and digest.
    const std::string salt = prefix + seed;
    if (prefix.ends_with(".mlmodelc/")) {
        files.emplace_back(prefix + "coremldata.bin", "ostrel-ml 1\n");
        files.emplace_back(prefix + "model.mil", "program(1.0) // " + salt);
        files.emplace_back(prefix + "weights/weight.bin", filler(salt + "w", weightBytes));
    } else {
        files.emplace_back(prefix + "Manifest.json", R"({"fileFormatVersion": "1.0.0", "itemInfoEntries": {}})");
        files.emplace_back(prefix + "Data/com.apple.CoreML/model.mlmodel", filler(salt + "m", 200));
        files.emplace_back(prefix + "Data/com.apple.CoreML/weights/weight.bin", filler(salt + "w", weightBytes));
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string realPack(const std::string& name) {
    const auto path = kokoroRealVoiceFolder() / (name + ".bin");
    if (!fs::exists(path)) throw std::runtime_error("No real voice pack " + path.string());
    return testsupport::readFile(path);
}

std::string code(KokoroAneVariant v) { return v3::languageCode(v); }

}  // namespace

// English sits at the top of the v3 folder and other languages one level below: "manifest.json"
// becomes "ANE-v3/manifest.json" for "en" and "ANE-v3/zh/manifest.json" for "zh".
std::string kokoroV3RepoPath(const std::string& languageCode, const std::string& path) {
    return (languageCode == "en" ? std::string("ANE-v3") : "ANE-v3/" + languageCode) + "/" + path;
}

const fs::path& kokoroRealVoiceFolder() {
    // The packs are prepared on the first call; later calls return the same path, and the
    // reference stays valid for the rest of the program.
    static const fs::path folder = KokoroRealVoicePacks::make().folder();
    return folder;
}

std::string syntheticKokoroVoice(const std::string& name) {
    // std::hash gives the same value for a name throughout a run but may differ between standard
    // libraries, so the bytes suit comparisons within a test, not stored digests.
    const double seed = static_cast<double>(std::hash<std::string>{}(name) % 1000) / 7.0;
    std::string out(v3::voiceByteCount, '\0');
    for (std::size_t i = 0; i < v3::voiceByteCount / 4; ++i) {
        const float f = static_cast<float>(0.4 * std::sin(seed + static_cast<double>(i) * 0.0137) +
                                           1e-3 * std::cos(static_cast<double>(i)));
        std::memcpy(out.data() + 4 * i, &f, 4);
    }
    return out;
}

// Expects voiceRows * voiceRowWidth finite floats in native byte order. Keys count from 1, so the
// first row is "1".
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
            // Seventeen digits are more than a float needs to survive the trip through text: 0.1f
            // is written as 0.10000000149011612 and parses back to the same float.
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
    out.realVoices = kokoroRealVoiceFolder();
    // Cutting the digest to 40 hex characters gives it the length of a Git commit id, and the
    // fixed text keeps it the same on every run.
    out.pins.v3Revision = platform::sha256Hex("kokoro v3 revision").substr(0, 40);
    out.pins.baseRevision = platform::sha256Hex("kokoro base revision").substr(0, 40);
    const std::string& v3Rev = out.pins.v3Revision;
    const std::string& baseRev = out.pins.baseRevision;

    // Each language's stand-in set: its v3 packages, and the base packages of its base folder.
    std::vector<KokoroAneVariant> languages{KokoroAneVariant::english};
    if (!options.englishOnly) languages.insert(languages.end(), {KokoroAneVariant::mandarin, KokoroAneVariant::japanese});
    testsupport::TempDir scratch("kokoro-v3-hub");
    std::map<std::string, KokoroV3StandInFolders> standIns;
    for (auto variant : languages) standIns[code(variant)] = writeKokoroV3StandIns(scratch / code(variant));

    // Base revision: the seven packages of both base folders, the English vocabulary, voices.
    for (const auto& [directory, lang] : {std::pair<std::string, std::string>{"ANE", "en"}, {"ANE-zh", "zh"}}) {
        // With englishOnly there is no Mandarin set; this check comes before the lookup below,
        // which would otherwise insert an empty one.
        if (!standIns.count(lang)) continue;
        v3::Manifest m;
        m.base.directory = directory;
        for (std::size_t i = 0; i < v3::baseModelNames.size(); ++i) {
            const std::string prefix = v3::basePackagePrefix(v3::baseModelNames[i], m);
            // Takes the bare model name out of the repository path: "ANE/Foo.mlmodelc/" with
            // directory "ANE" gives "Foo". The local folder always ends in ".mlpackage", whatever
            // the published ending is.
            const std::string stem = prefix.substr(directory.size() + 1, prefix.find(".ml") - directory.size() - 1);
            for (const auto& [path, content] :
                 repositoryPackage(standIns[lang].base / (stem + ".mlpackage"), prefix, "", options.weightBytes))
                hub.writeFile(kRepo, path, content, baseRev);
        }
    }
    const std::string englishVocab = kokoroStandInVocabJson(KokoroAneVariant::english);
    hub.writeFile(kRepo, "ANE/vocab.json", englishVocab, baseRev);
    out.pins.englishVocabBytes = static_cast<std::int64_t>(englishVocab.size());
    out.pins.englishVocabSha256 = platform::sha256Hex(englishVocab);
    for (const std::string name : {"af_heart", "zf_xiaobei", "jf_alpha"}) out.voices[name] = realPack(name);
    // Both names share one pack, so this has to follow the loop that loads it.
    out.voices["zf_001"] = out.voices["zf_xiaobei"];
    hub.writeFile(kRepo, "ANE/af_heart.bin", out.voices["af_heart"], baseRev);
    for (const std::string name : {"zf_001", "zf_xiaobei"})
        hub.writeFile(kRepo, "ANE-zh/voices/" + name + ".bin", out.voices[name], baseRev);
    hub.writeFile(kRepo, "ANE-ja/voices/jf_alpha.bin", out.voices["jf_alpha"], baseRev);
    for (const std::string name : {"af_bella", "bf_emma", "am_adam", "bm_george"}) {
        // The binary pack is kept beside the published JSON, so a test can compare a converted
        // voice with its source.
        out.voices[name] = realPack(name);
        out.englishJsonVoices.push_back(name);
        hub.writeFile(kRepo, "voices/" + name + ".json", kokoroVoiceJsonRows(out.voices[name]), baseRev);
    }

    // v3 revision: one manifest per language over its files.
    for (auto variant : languages) {
        const std::string lang = code(variant);
        const auto& set = standIns[lang];
        Files files;
        for (auto package : v3::requiredV3Packages) {
            const std::string prefix = std::string(package) + ".mlpackage/";
            const fs::path written = scratch / lang / (std::string(package) + ".mlpackage");
            for (auto& f : repositoryPackage(written, prefix, lang, options.weightBytes)) files.push_back(std::move(f));
        }
        files.emplace_back("fast/native-source.json", testsupport::readFile(set.fast / "native-source.json"));
        files.emplace_back("fast/README.md", "not fetched");
        // English takes its vocabulary from the base revision, where the pins cover it, and lists
        // a voice here instead; the other languages carry their own vocabulary.
        if (variant == KokoroAneVariant::english) files.emplace_back("af_heart.bin", out.voices["af_heart"]);
        else files.emplace_back("vocab.json", kokoroStandInVocabJson(variant));

        // The ordered type keeps keys in insertion order, so equal contents always dump to the
        // same text and digest.
        nlohmann::ordered_json manifest;
        manifest["schema_version"] = 1;
        manifest["language"] = lang;
        manifest["base"] = {{"repo_id", kRepo},
                            {"revision", baseRev},
                            {"directory", v3::baseDirectory(variant)},
                            {"models", std::vector<std::string>(v3::baseModelNames.begin(), v3::baseModelNames.end())}};
        manifest["files"] = nlohmann::ordered_json::array();
        // Each file is described and uploaded from the same string. The manifest is written after
        // the loop and does not list itself.
        for (const auto& [path, content] : files) {
            manifest["files"].push_back(
                {{"path", path}, {"bytes", content.size()}, {"sha256", platform::sha256Hex(content)}});
            hub.writeFile(kRepo, kokoroV3RepoPath(lang, path), content, v3Rev);
        }
        const std::string bytes = manifest.dump(2);
        hub.writeFile(kRepo, kokoroV3RepoPath(lang, "manifest.json"), bytes, v3Rev);
        // The dumped text is kept exactly as uploaded, because the pins below are digests of it;
        // dumping again with other indentation would change them.
        out.manifestBytes[lang] = bytes;
    }
    // With englishOnly just the English pin belongs to an uploaded manifest; the other two match
    // no file on the hub.
    out.pins.manifestSha256English = platform::sha256Hex(out.manifestBytes["en"]);
    out.pins.manifestSha256Mandarin = platform::sha256Hex(out.manifestBytes["zh"]);
    out.pins.manifestSha256Japanese = platform::sha256Hex(out.manifestBytes["ja"]);
    return out;
}

}  // namespace vocalith::test
