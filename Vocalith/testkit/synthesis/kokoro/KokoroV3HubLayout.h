#pragma once
// The Kokoro repository's two revisions for the v3 asset fetch, laid out on the fake hub: at the
// v3 revision the English, Mandarin and Japanese manifests with their files (the fast and decoder
// packages, "fast/native-source.json", the stand-in "vocab.json" for Mandarin and Japanese and a
// top-level "af_heart.bin" for English); at the base revision the seven base packages of "ANE"
// and "ANE-zh", "ANE/vocab.json", "ANE/af_heart.bin" and the voices, English ones as JSON rows
// written with 17 significant digits so that converting them gives the binary back exactly.
// The packages are the runtime's v3 stand-ins (KokoroStageStandIns.h), each with the files the
// fetch requires beside the model layer's ("Manifest.json" and "Data/com.apple.CoreML/…" in a
// package; "model.mil" and "weights/weight.bin" in a compiled folder), so that a fetched folder
// builds and runs the v3 pipeline. Voices are the real packs (KokoroRealVoicePacks.h):
// "ANE-zh/voices/zf_001.bin" is zf_xiaobei's.

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Vocalith/synthesis/kokoro/v3assets/KokoroAneV3Assets.h"
#include "Vocalith/testkit/FakeHub.h"

namespace vocalith::test {

struct KokoroV3HubOptions {
    // Size of every "weight.bin"; above the hub's LFS threshold they are listed with a SHA-256.
    std::size_t weightBytes = 3000;
    // Only the English set and its base folder "ANE" (benchmarks of large folders).
    bool englishOnly = false;
};

struct KokoroV3Hub {
    KokoroAneV3Assets::Pins pins;
    // Per language code: the manifest's bytes.
    std::map<std::string, std::string> manifestBytes;
    // The real voice packs' folder ("<name>.bin").
    std::filesystem::path realVoices;
    // Binary voice files by voice name, as the fetch must leave them.
    std::map<std::string, std::string> voices;
    // The English voices published as JSON rows.
    std::vector<std::string> englishJsonVoices;
};

// The real voice packs' folder, made (or found) once per process.
const std::filesystem::path& kokoroRealVoiceFolder();

// A deterministic voice pack of finite floats for a name.
std::string syntheticKokoroVoice(const std::string& name);
// Its JSON rows form ("1" to "510"), every number in 17 significant digits.
std::string kokoroVoiceJsonRows(const std::string& binary);

KokoroV3Hub layOutKokoroV3Hub(testkit::FakeHub& hub, const KokoroV3HubOptions& options = {});

// The repository path of a manifest file of a language ("ANE-v3" or "ANE-v3/<code>" + "/" + path).
std::string kokoroV3RepoPath(const std::string& code, const std::string& path);

}  // namespace vocalith::test
