/*
 * Splices shape fragments into otherwise valid manifests and parses them, so that a refusal points
 * to the element bound, an overflowing product or bytes left after the document.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ml/MLModelError.h"
#include "platform/ml/MLModelManifest.h"

using platform::ml::MLModelError;
using platform::ml::MLModelManifest;

namespace {

std::string withState(const std::string& shape) {
    return R"({"formatVersion": 1, "backend": "scripted", "inputs": [],
               "outputs": [{"name": "y", "dataType": "float32", "shape": [1]}],
               "states": [{"name": "k", "dataType": "float32", "shape": )" + shape + "}]}";
}
// `feature` is whole key-and-value text, not just a shape, so a case can put constraints beside
// the shape.
std::string withInput(const std::string& feature) {
    return R"({"formatVersion": 1, "backend": "scripted",
               "outputs": [{"name": "y", "dataType": "float32", "shape": [1]}],
               "inputs": [{"name": "x", "dataType": "float32", )" + feature + "}]}";
}

}  // namespace

// A manifest may not make a load zero-fill gigabytes: every shape stays within the bound.
TEST(ManifestBounds, ShapesBeyondTheElementBoundAreRefused) {
    struct Case { std::string manifest; bool accepted; };
    // 46000 x 46000 is 2,116,000,000, over the bound of 268,435,456; 2^62 x 4 wraps to 0 in 64
    // bits, which a check made after multiplying would let through. An open dimension (-1) passes,
    // but a listed size or upper limit of 300,000,000 does not.
    const Case cases[] = {
        {withState("[46000, 46000]"), false},
        {withState("[4611686018427387904, 4]"), false},  // the product overflows 64 bits
        {withState("[16384, 16384]"), true},             // exactly 2^28
        {withState("[16384, 16385]"), false},
        {withInput(R"("shape": [1, 80, -1])"), true},
        {withInput(R"("shape": [1, -1], "enumeratedShapes": [[1, 100], [1, 300000000]])"), false},
        {withInput(R"("shape": [1, -1], "sizeRanges": [[1, 1], [1, 300000000]])"), false},
        {withInput(R"("shape": [1, -1], "sizeRanges": [[1, 1], [1, -1]])"), true},
    };
    for (const auto& c : cases) {
        if (c.accepted) EXPECT_NO_THROW(MLModelManifest::parse(c.manifest)) << c.manifest;
        else EXPECT_THROW(MLModelManifest::parse(c.manifest), MLModelError) << c.manifest;
    }
}

// The manifest fills its file: the parser alone stopped at a NUL and loaded what came before.
TEST(ManifestBounds, BytesAfterTheDocumentAreRefused) {
    const std::string manifest = withInput(R"("shape": [1])");
    EXPECT_NO_THROW(MLModelManifest::parse(manifest));
    // The explicit length 5 keeps the leading NUL; built from the literal alone, the string would
    // be empty and the manifest unchanged.
    EXPECT_THROW(MLModelManifest::parse(manifest + std::string("\0junk", 5)), MLModelError);
    EXPECT_THROW(MLModelManifest::parse(manifest + " {}"), MLModelError);
}
