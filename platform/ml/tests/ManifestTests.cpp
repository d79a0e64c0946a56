/*
 * Parses small manifests from string literals and checks the model they give, the errors they
 * raise and the shapes they accept. Accepted manifests are also written with toJson and parsed
 * again, and the two results must compare equal, so a field lost in writing shows up as a
 * difference. Refused ones are built by joining a faulty fragment to a valid remainder, which ties
 * the error to that fragment.
 */
#include <gtest/gtest.h>

#include "platform/ml/MLModelError.h"
#include "platform/ml/MLModelManifest.h"

using namespace platform::ml;

TEST(MLModelManifest, ReadsOneFunctionOrAFunctionTableAndWritesThemBack) {
    auto single = MLModelManifest::parse(R"({"formatVersion": 1, "backend": "scripted", "script": "s",
        "inputs": [{"name": "x", "dataType": "float16", "shape": [1, -1]}],
        "outputs": [{"name": "y", "dataType": "int32", "shape": [3]}]})");
    // Fatal on purpose: the lines below index functions[0], which would be out of bounds if the
    // vector were empty.
    ASSERT_EQ(single.functions.size(), 1u);
    EXPECT_EQ(single.functions[0].name, "main");
    // The extra parentheses keep the preprocessor from splitting the braced initializer at its
    // commas into further macro arguments.
    EXPECT_EQ(single.functions[0].inputs[0], (MLFeatureSpec{"x", MLMultiArrayDataType::float16, {1, -1}}));
    // Compares addresses, not values: the lookup returns a pointer into `functions`, so it must
    // not outlive the manifest. An unknown name gives null instead of an error.
    EXPECT_EQ(single.function(std::nullopt), &single.functions[0]);
    EXPECT_EQ(single.function("other"), nullptr);
    EXPECT_EQ(MLModelManifest::parse(single.toJson()), single);

    auto multi = MLModelManifest::parse(R"({"formatVersion": 1, "backend": "torchscript",
        "functions": {"prefill": {"inputs": [], "outputs": [{"name": "p", "dataType": "float32", "shape": [1]}]},
                      "generate": {"inputs": [], "outputs": [{"name": "g", "dataType": "float32", "shape": [1]}]}},
        "defaultFunction": "generate",
        "states": [{"name": "k", "dataType": "float16", "shape": [2, 4]}]})");
    // "generate" is written second in the table, so this shows that the default comes from
    // "defaultFunction" and not from the order of the text.
    EXPECT_EQ(multi.function(std::nullopt)->name, "generate");
    EXPECT_EQ(multi.function("prefill")->outputs[0].name, "p");
    EXPECT_EQ(multi.states.size(), 1u);
    EXPECT_EQ(MLModelManifest::parse(multi.toJson()), multi);
}

TEST(MLModelManifest, RefusesFaultyManifestsNamingTheFault) {
    // A fragment without outer braces, valid both at the top level and inside an entry of
    // "functions"; the cases place it in either spot.
    const std::string out = R"("outputs": [{"name": "y", "dataType": "float32", "shape": [1]}])";
    struct Case {
        std::string json;
        std::string fault;
    };
    // The state cases stay within the limit for a single shape and fail on bytes: three float32
    // states of 2^28 elements take 3 x 1 GiB, and one float64 state of 2^28 elements takes 2 GiB
    // by itself. The accepted pair after the loop takes 2^27 x 4 plus 2^28 x 2 bytes, 512 MiB
    // each, so element width counts.
    for (const auto& c : std::vector<Case>{
             {"[1, 2]", "not a JSON object"},
             {"{", "not valid JSON"},
             {R"({"backend": "scripted", )" + out + "}", "formatVersion"},
             {R"({"formatVersion": 2, "backend": "scripted", )" + out + "}", "formatVersion"},
             {R"({"formatVersion": 1, )" + out + "}", "no \"backend\""},
             {R"({"formatVersion": 1, "backend": "scripted"})", "has no outputs"},
             {R"({"formatVersion": 1, "backend": "s", "outputs": [{"name": "y", "dataType": "bf16", "shape": [1]}]})",
              "unknown dataType \"bf16\""},
             {R"({"formatVersion": 1, "backend": "s", "outputs": [{"name": "y", "dataType": "float32", "shape": [0]}]})",
              "dimension 0"},
             {R"({"formatVersion": 1, "backend": "s", "outputs": [{"name": "y", "dataType": "float32"}]})", "no shape"},
             {R"({"formatVersion": 1, "backend": "s", "outputs": [{"name": "y", "dataType": "float32", "shape": [1]},
                   {"name": "y", "dataType": "float32", "shape": [1]}]})", "appears twice"},
             {R"({"formatVersion": 1, "backend": "s", "states": [{"name": "k", "dataType": "float16", "shape": [-1]}], )" +
                  out + "}", "state shapes are fixed"},
             {R"({"formatVersion": 1, "backend": "s", "states": [{"name": "a", "dataType": "float32", "shape": [16384, 16384]},
                   {"name": "b", "dataType": "float32", "shape": [16384, 16384]}, {"name": "c", "dataType": "float32",
                   "shape": [16384, 16384]}], )" + out + "}", "the states hold more than 1073741824 bytes"},
             {R"({"formatVersion": 1, "backend": "s", "states": [{"name": "a", "dataType": "float64", "shape": [268435456]}], )" +
                  out + "}", "the states hold more than"},
             {R"({"formatVersion": 1, "backend": "s", "file": "../x.pt", )" + out + "}", "inside the folder"},
             {R"({"formatVersion": 1, "backend": "s", "functions": {"a": {)" + out + "}, \"b\": {" + out + "}}}",
              "no \"defaultFunction\""},
             {R"({"formatVersion": 1, "backend": "s", "defaultFunction": "z", )" + out + "}", "names no function"},
             {R"({"formatVersion": 1, "backend": "s", "functions": {"a": {)" + out + "}}, " + out + "}",
              "both \"functions\""},
         }) {
        // Caught by hand because the checks need the exception's code and text; an exception of
        // another type leaves the loop and fails the test.
        try {
            MLModelManifest::parse(c.json, "/m/model.json");
            // Not fatal, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const MLModelError& e) {
            // Broken JSON and well-formed JSON with bad content share one code; only the
            // description tells them apart, and it must also carry the path given to parse.
            EXPECT_EQ(e.errorCode(), MLModelErrorCode::io);
            EXPECT_NE(e.description().find("/m/model.json"), std::string::npos) << e.description();
            EXPECT_NE(e.description().find(c.fault), std::string::npos) << e.description();
        }
    }
    // States of 1 GiB together, exactly the bound, are read (and never made here).
    EXPECT_NO_THROW(MLModelManifest::parse(
        R"({"formatVersion": 1, "backend": "s", "states": [{"name": "a", "dataType": "float32", "shape": [8192, 16384]},
            {"name": "b", "dataType": "float16", "shape": [16384, 16384]}], )" + out + "}"));
}

TEST(MLModelManifest, ShapeConstraintsAndMetadataNarrowAndDescribeAModel) {
    // The value of "config" is a string that happens to contain JSON; its escaped quotes must
    // survive the round trip below.
    auto m = MLModelManifest::parse(R"({"formatVersion": 1, "backend": "scripted",
        "inputs": [{"name": "mel", "dataType": "float32", "shape": [1, 80, -1], "enumeratedShapes": [[1, 80, 100], [1, 80, 200]]},
                   {"name": "audio", "dataType": "float32", "shape": [1, -1], "sizeRanges": [[1, 1], [160, 16000]]}],
        "outputs": [{"name": "y", "dataType": "float32", "shape": [1]}],
        "metadata": {"creatorDefined": {"chunk_len": "188", "config": "{\"a\": 1}"}}})");
    const auto& mel = m.functions[0].inputs[0];
    EXPECT_EQ(mel.shapeConstraint.type(), MLMultiArrayShapeConstraintType::enumerated);
    EXPECT_TRUE(mel.accepts({1, 80, 200}));
    // 150 lies between the two listed lengths and fits the open dimension, yet is refused:
    // enumerated shapes are a list, not a range.
    EXPECT_FALSE(mel.accepts({1, 80, 150}));
    const auto& audio = m.functions[0].inputs[1];
    EXPECT_EQ(audio.shapeConstraint.sizeRangeForDimension[1], (MLSizeRange{160, 16000}));
    // Both limits are inclusive, as 160 passes while 159 and 16001 fail. The last shape has an
    // allowed length but one dimension instead of two.
    EXPECT_TRUE(audio.accepts({1, 160}));
    EXPECT_FALSE(audio.accepts({1, 159}));
    EXPECT_FALSE(audio.accepts({1, 16001}));
    EXPECT_FALSE(audio.accepts({160}));
    EXPECT_EQ(m.creatorDefinedMetadata->at("chunk_len"), "188");
    EXPECT_EQ(MLModelManifest::parse(m.toJson()), m);

    // Metadata must be an object, and creator-defined values must be strings: the number 3 is
    // refused where "188" was read above.
    for (const char* bad : {
             R"("metadata": {"creatorDefined": {"n": 3}})",
             R"("metadata": [])",
         }) {
        EXPECT_THROW(MLModelManifest::parse(std::string(R"({"formatVersion": 1, "backend": "s", "outputs": [{"name": "y", "dataType": "float32", "shape": [1]}], )") + bad + "}"),
                     MLModelError)
            << bad;
    }
    // In order: a shape with too few dimensions, a zero dimension, one range for two dimensions, a
    // lower limit above its upper one, and a lower limit of zero.
    for (const char* bad : {
             R"("enumeratedShapes": [[1]])",
             R"("enumeratedShapes": [[1, 0]])",
             R"("sizeRanges": [[1, 1]])",
             R"("sizeRanges": [[5, 4], [1, -1]])",
             R"("sizeRanges": [[0, 4], [1, -1]])",
         }) {
        // The constraint sits on an output here, so outputs must go through these checks as well
        // as inputs.
        EXPECT_THROW(MLModelManifest::parse(std::string(R"({"formatVersion": 1, "backend": "s", "outputs": [{"name": "y", "dataType": "float32", "shape": [1, -1], )") + bad + "}]}"),
                     MLModelError)
            << bad;
    }
}
