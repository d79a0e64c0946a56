#pragma once
// The Kokoro repository "Quenmar/kokoro-82m-coreml" at "main" on the fake hub, as the resource
// downloader reads it: "ANE", "ANE-zh" and "ANE-ja" each with the runtime's seven stage stand-ins
// (every bundle with a "model.mil", holding the flexible-shape marker, or not for legacy bundles)
// and the stand-in "vocab.json" of its variant; real voice packs: "ANE/<name>.bin" for the English
// voices asked for, "ANE-ja/voices/jf_alpha.bin", "ANE-zh/voices/zf_001.bin" (zf_xiaobei's pack);
// top-level "voices/<name>.json" of real packs in 17 significant digits; "ANE-zh/g2pw/g2pw.mlmodelc"
// (a scripted polyphone twin); and whatever further files the caller lists.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vocalith/testkit/FakeHub.h"
#include "Vocalith/testkit/synthesis/kokoro/runtime/KokoroStageStandIns.h"

namespace vocalith::test {

inline const std::string kokoroHubRepo = "Quenmar/kokoro-82m-coreml";

struct KokoroHubOptions {
    // Bundles written without the flexible-shape marker in their "model.mil".
    bool legacyBundles = false;
    // English voices published as "ANE/<name>.bin".
    std::vector<std::string> englishBinaryVoices{"af_heart", "af_bella"};
    // Voices published as top-level "voices/<name>.json" (real packs).
    std::vector<std::string> jsonVoices{"af_sky", "ef_dora"};
    // Further files: repository path -> local file.
    std::map<std::string, std::filesystem::path> files{};
    // Subfolders laid out ("ANE", "ANE-zh", "ANE-ja").
    std::vector<std::string> folders{"ANE", "ANE-zh", "ANE-ja"};
    KokoroLegacyStandInOptions standIns{};
    // When set, the stage bundles are copied from this folder (the TorchScript stand-ins) in place
    // of the scripted ones.
    std::optional<std::filesystem::path> stageBundles{};
};

struct KokoroHub {
    // Per subfolder, what its stand-ins received.
    std::map<std::string, std::shared_ptr<KokoroStageRecorder>> recorders;
};

KokoroHub layOutKokoroHub(testkit::FakeHub& hub, const std::filesystem::path& scratch,
                          const KokoroHubOptions& options = {});

// A stage bundle's "model.mil" text, with or without the marker.
std::string kokoroModelMil(bool current);

// Writes (replaces) "model.mil" in every stage bundle of `folder`.
void markKokoroBundles(const std::filesystem::path& folder, bool current);

// The real pack's bytes ("af_heart" -> its 522,240 bytes).
std::string kokoroRealVoice(const std::string& name);

}  // namespace vocalith::test
