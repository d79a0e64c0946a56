#include <gtest/gtest.h>

#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/registry/ModelRegistry.h"

using namespace vocalith;
using vocalith::test::ScopedEnv;

namespace {

class ModelRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("REGISTRY_URL", std::nullopt).set("MODEL_REGISTRY_URL", std::nullopt);
        env.set("https_proxy", std::nullopt).set("http_proxy", std::nullopt);
        env.set("HTTPS_PROXY", std::nullopt).set("HTTP_PROXY", std::nullopt);
    }
    void TearDown() override {
        ModelRegistry::setBaseURL(std::nullopt);
        ModelRegistry::repoOverrides.clear();
        ModelRegistry::revisionOverrides.clear();
    }
    ScopedEnv env;
    platform::log::ScopedCapture log;
};

}  // namespace

TEST_F(ModelRegistryTest, BaseAddressComesFromOverrideThenVariablesThenDefault) {
    EXPECT_EQ(ModelRegistry::resolveModel("Quenmar/silero-vad-coreml", "a/b.bin", "main"),
              "https://huggingface.co/Quenmar/silero-vad-coreml/resolve/main/a/b.bin");
    env.set("MODEL_REGISTRY_URL", "http://second.example");
    EXPECT_EQ(ModelRegistry::baseURL(), "http://second.example");
    env.set("REGISTRY_URL", "http://first.example");
    EXPECT_EQ(ModelRegistry::baseURL(), "http://first.example");
    env.set("REGISTRY_URL", "");  // defined counts, even empty
    EXPECT_EQ(ModelRegistry::baseURL(), "");
    ModelRegistry::setBaseURL("http://host.example");
    EXPECT_EQ(ModelRegistry::baseURL(), "http://host.example");
    ModelRegistry::setBaseURL(ModelRegistry::baseURL() + "/mirror");
    EXPECT_EQ(ModelRegistry::baseURL(), "http://host.example/mirror");
}

TEST_F(ModelRegistryTest, AddressesAreJoinedAsTheyStand) {
    ModelRegistry::setBaseURL("https://hub.example/");
    EXPECT_EQ(ModelRegistry::resolveModel("o/r", "f.bin", "v1"), "https://hub.example//o/r/resolve/v1/f.bin");
    ModelRegistry::setBaseURL("https://hub.example");
    EXPECT_EQ(ModelRegistry::apiModels("o/r", "tree/main/sub"), "https://hub.example/api/models/o/r/tree/main/sub");
    ModelRegistry::repoOverrides["o/r"] = "mirror/r";
    EXPECT_EQ(ModelRegistry::apiModels("o/r", "tree/main"), "https://hub.example/api/models/mirror/r/tree/main");
    EXPECT_EQ(ModelRegistry::apiDatasets("o/r", "tree/main"), "https://hub.example/api/datasets/o/r/tree/main");
    EXPECT_EQ(ModelRegistry::resolveDataset("o/r", "x.json", "main"), "https://hub.example/datasets/o/r/resolve/main/x.json");
    EXPECT_EQ(ModelRegistry::resolveDatasetBase("o/r", "main"), "https://hub.example/datasets/o/r/resolve/main");

    ModelRegistry::repoOverrides.clear();
    ModelRegistry::setBaseURL("not a url");
    auto error = test::catchError<ModelRegistry::Error>([] { ModelRegistry::resolveModel("o/r", "f", "main"); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "Invalid URL construction: not a url/o/r/resolve/main/f");
    EXPECT_EQ(ModelRegistry::resolveDatasetBase("o/r", "main"), "not a url/datasets/o/r/resolve/main");
}

TEST_F(ModelRegistryTest, OverridesMatchWholeIdsOrPrefixesLongestKeyFirst) {
    EXPECT_EQ(ModelRegistry::effectiveRepo("Quenmar/ls-eend-coreml"), "Quenmar/ls-eend-coreml");
    ModelRegistry::repoOverrides["Quenmar/ls-eend-coreml"] = "M";
    EXPECT_EQ(ModelRegistry::effectiveRepo("Quenmar/ls-eend-coreml"), "M");
    EXPECT_EQ(ModelRegistry::effectiveRepo("Quenmar/ls-eend-coreml/optimized/ami"), "M/optimized/ami");
    EXPECT_EQ(ModelRegistry::effectiveRepo("Quenmar/ls-eend-coremlx"), "Quenmar/ls-eend-coremlx");
    ModelRegistry::repoOverrides["Quenmar/ls-eend-coreml/optimized/ami"] = "AMI";
    ModelRegistry::repoOverrides["Q"] = "never";  // sorts first by name, shortest by length
    EXPECT_EQ(ModelRegistry::effectiveRepo("Quenmar/ls-eend-coreml/optimized/ami"), "AMI");
    EXPECT_EQ(ModelRegistry::effectiveRepo("Quenmar/ls-eend-coreml/optimized/ami/x"), "AMI/x");

    EXPECT_EQ(ModelRegistry::effectiveRevision("Quenmar/kokoro-82m-coreml/ANE", "main"), "main");
    ModelRegistry::revisionOverrides["Quenmar/kokoro-82m-coreml"] = "R";
    ModelRegistry::revisionOverrides["Quenmar/kokoro-82m-coreml/ANE"] = "R2";
    EXPECT_EQ(ModelRegistry::effectiveRevision("Quenmar/kokoro-82m-coreml/ANE", "main"), "R2");
    EXPECT_EQ(ModelRegistry::effectiveRevision("Quenmar/kokoro-82m-coreml/GPU", "main"), "R");
    EXPECT_EQ(ModelRegistry::effectiveRevision("Quenmar/kokoro-82m-coremlz", "main"), "main");

    ModelRegistry::setBaseURL("https://hub.example");
    EXPECT_EQ(ModelRegistry::resolveDataset("Quenmar/ls-eend-coreml", "f", "main"),
              "https://hub.example/datasets/Quenmar/ls-eend-coreml/resolve/main/f");
}

TEST_F(ModelRegistryTest, ProxiesNeedHostAndPortAndRejectedOnesAreLoggedWithoutCredentials) {
    EXPECT_FALSE(ModelRegistry::proxyDictionaryFromEnvironment());
    env.set("HTTPS_PROXY", "http://upper.example:3128").set("HTTP_PROXY", "http://upper.example:3128");
    EXPECT_FALSE(ModelRegistry::proxyDictionaryFromEnvironment());

    env.set("http_proxy", "http://proxy.example:8080");
    auto only = ModelRegistry::proxyDictionaryFromEnvironment();
    ASSERT_TRUE(only);
    EXPECT_EQ(only->http, (platform::http::Proxy{"proxy.example", 8080}));
    EXPECT_FALSE(only->https);
    EXPECT_EQ(log.sink().matching("Configured HTTP proxy: proxy.example:8080").size(), 1u);

    env.set("https_proxy", "socks5://alice:s3cret@secure.example");  // no port
    env.set("http_proxy", "bob:hunter2@plain.example:80");           // no scheme, so no host
    EXPECT_FALSE(ModelRegistry::proxyDictionaryFromEnvironment());
    auto warnings = log.sink().matching("Invalid ");
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].message, "Invalid HTTPS proxy URL: socks5://secure.example");
    EXPECT_EQ(warnings[1].message, "Invalid HTTP proxy URL: plain.example:80");
    for (const auto& e : log.entries()) {
        EXPECT_EQ(e.message.find("s3cret"), std::string::npos);
        EXPECT_EQ(e.message.find("hunter2"), std::string::npos);
    }

    env.set("https_proxy", "http://user:pw@secure.example:443");
    auto both = ModelRegistry::proxyDictionaryFromEnvironment();
    ASSERT_TRUE(both);
    EXPECT_EQ(both->https, (platform::http::Proxy{"secure.example", 443}));
}
