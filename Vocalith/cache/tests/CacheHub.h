#pragma once
// A fake hub holding a stand-in of the Paradee repository: two model bundles (scripted models)
// and a companion file in the "fp32" folder, the vocabulary at the repository root, a sibling
// precision folder and an unrequired bundle that must never be fetched.

#include <gtest/gtest.h>

#include <fstream>

#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/registry/Repo.h"
#include "platform/ml/MLScriptedModel.h"

namespace vocalith::test {

inline constexpr const char* paradeeId = "Quenmar/paradee-8m-coreml";
inline constexpr const char* pinned = "0123456789abcdef0123456789abcdef01234567";

inline std::string standInManifest() {
    return R"({"formatVersion": 1, "backend": "scripted", "script": "paradee-stand-in",
        "inputs": [{"name": "x", "dataType": "float32", "shape": [1]}],
        "outputs": [{"name": "y", "dataType": "float32", "shape": [1]}]})";
}

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeLocal(const std::filesystem::path& p, std::string_view content) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

class CacheHubTest : public HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        platform::ml::registerScriptedModel("paradee-stand-in", [](platform::ml::ScriptedCall& call) { call.output("y"); });
        hub.setKeepAlive(false);  // the shared hub session outlives this hub
        hub.setLfsThreshold(1024);  // the weights get a SHA-256, the small files a blob id
        for (const char* bundle : {"ParadeeText.mlmodelc", "ParadeeAcoustic.mlmodelc"}) {
            put(std::string("fp32/") + bundle + "/coremldata.bin", "coreml-" + std::string(bundle));
            put(std::string("fp32/") + bundle + "/model.json", standInManifest());
        }
        put("fp32/ParadeeText.mlmodelc/weights/weight.bin", pattern(3000, 7));
        put("fp32/config.json", "{\"sampleRate\": 24000}");
        put("fp32/Unused.mlmodelc/coremldata.bin", "never");
        put("int8/ParadeeText.mlmodelc/coremldata.bin", "other precision");
        put("vocab.json", "{\"a\": 1, \"b\": 2}");
    }
    void put(const std::string& path, std::string content) {
        hub.writeFile(paradeeId, path, content);
        published[path] = std::move(content);
    }
    void pin() { ModelRegistry::revisionOverrides[paradeeId] = pinned; }

    std::filesystem::path models() const { return dir / "Models"; }
    std::filesystem::path folder() const { return models() / "paradee-8m-coreml/fp32"; }
    // Every requested file is on disk with the hub's bytes.
    void expectIntactCopy() {
        for (const auto& [path, content] : published) {
            if (path.rfind("int8/", 0) == 0) continue;
            if (path.rfind("fp32/Unused", 0) == 0) {
                EXPECT_FALSE(std::filesystem::exists(folder() / "Unused.mlmodelc")) << path;
                continue;
            }
            const auto local = path.rfind("fp32/", 0) == 0 ? folder() / path.substr(5) : folder() / path;
            EXPECT_EQ(readFile(local), content) << path;
        }
    }
    std::size_t fileRequests() const { return requestsTo("/resolve/"); }

    std::map<std::string, std::string> published;
};

}  // namespace vocalith::test
