/*
 * Writes small safetensors files, opens them with SafetensorsFile and checks what is read back or
 * how the attempt fails. The fixture offers two write overloads, one for well-formed files built
 * by SafetensorsWriter and one for raw header text with a declared length of the test's choosing.
 * Failures come at two moments: opening checks the header and its entries, while dtype, byte count
 * and shape are compared only when a tensor is read. Syntax errors in the header and file system
 * errors keep their own exception types instead of becoming a ChatterboxError.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/chatterbox/ChatterboxError.h"
#include "Vocalith/synthesis/chatterbox/SafetensorsFile.h"
#include "Vocalith/synthesis/chatterbox/tests/AssetFailure.h"
#include "Vocalith/testkit/synthesis/safetensors/SafetensorsWriter.h"
#include "platform/core/Error.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using vocalith::testkit::SafetensorsWriter;
namespace fs = std::filesystem;

namespace {

class SafetensorsFiles : public ::testing::Test {
protected:
    // Both overloads write t.safetensors by default, so a test that calls them repeatedly must
    // open each file before writing the next.
    fs::path write(const SafetensorsWriter& writer, const std::string& name = "t.safetensors") {
        const fs::path path = dir / name;
        writer.write(path);
        return path;
    }
    // The header goes in as given, so it may be broken JSON. A set length replaces the header's
    // real size in the length prefix.
    fs::path write(std::string_view header, std::string_view data, std::optional<std::uint64_t> length = {}) {
        const fs::path path = dir / "t.safetensors";
        testkit::writeSafetensors(path, header, data, length);
        return path;
    }
    // The malformed-asset message of opening the file, or "" when it opens.
    static std::string openFailure(const fs::path& path) {
        // Only ChatterboxError is caught. A parse_error or platform::Error leaves this function
        // and fails the calling test, so "" means the file really opened.
        try {
            SafetensorsFile file(path);
        } catch (const ChatterboxError& e) {
            EXPECT_EQ(e.errorCase(), ChatterboxError::Case::malformedAsset);
            return e.payload();
        }
        return "";
    }

    // GoogleTest builds a new fixture for each test, so files of one test are not seen by another.
    testsupport::TempDir dir;
};

// Built by count, because a literal of NULs would convert to an empty string. It holds one F32
// value or two halves.
const std::string fourBytes(4, '\0');

TEST_F(SafetensorsFiles, ReadsFloatsHalvesIntegersAndTables) {
    const std::vector<float> f{1.5f, -2.0f, 3.25f, 0.0f, 7.0f, -0.5f};
    // 2147483647 has no exact float value, so a detour through float would show up here.
    const std::vector<std::int32_t> i{-7, 0, 2147483647};
    SafetensorsWriter w;
    w.metadata(R"({"format":"pt"})").f32("a", {2, 3}, f).f16("h", {3, 2}, f).i32("ids", {3}, i);
    const SafetensorsFile file(write(w));
    EXPECT_EQ(file.floats("a"), f);
    EXPECT_EQ(file.floats("h"), f);  // all exact in half precision
    EXPECT_EQ(file.int32s("ids"), i);
    const auto table = file.table("h");
    EXPECT_EQ(table.rows, 3);
    EXPECT_EQ(table.cols, 2);
    EXPECT_EQ(table.values, f);
    // Three tensors were written along with metadata, which is not counted as an entry.
    EXPECT_EQ(file.entries().size(), 3u);
    EXPECT_EQ(file.entry("ids").shape, (std::vector<std::int64_t>{3}));
}

TEST_F(SafetensorsFiles, HalvesAtAnOddFileOffsetAreWidened) {
    // One byte of padding before the tensor: its halves are not 2-aligned in memory.
    std::vector<float> values(5000);
    // The values run from -1024 to 1023 and then start again. Integers of this size are exact in
    // half precision, so the comparison needs no tolerance.
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<float>(k % 2048) - 1024.0f;
    SafetensorsWriter w;
    w.raw("pad", "U8", {1}, std::string(1, '\x7f')).f16("h", {5000}, values);
    EXPECT_EQ(SafetensorsFile(write(w)).floats("h"), values);
}

TEST_F(SafetensorsFiles, TableShapes) {
    const std::vector<float> v(150 * 80, 0.25f);
    SafetensorsWriter w;
    w.f32("three", {1, 150, 80}, v).f32("two", {150, 80}, v).f32("scalar", {}, std::vector<float>{4.5f});
    // Neither tensor has any bytes. That agrees with 0 x 5 = 0 values but not with a shape of 2.
    w.raw("empty", "F32", {0, 5}, "").raw("emptyMismatch", "F32", {2}, "");
    const SafetensorsFile file(write(w));
    // A leading dimension of 1 makes no difference: both shapes give 150 rows of 80.
    for (const char* name : {"three", "two"}) {
        const auto t = file.table(name);
        EXPECT_EQ(t.rows, 150) << name;
        EXPECT_EQ(t.cols, 80) << name;
    }
    EXPECT_EQ(file.table("scalar"), (ChatterboxTables::Table{1, 1, {4.5f}}));
    // floats() goes by the bytes and ignores the shape, so the tensor that table() rejects below
    // still reads as empty.
    EXPECT_EQ(file.floats("emptyMismatch"), std::vector<float>{});
    EXPECT_EQ(file.table("empty"), (ChatterboxTables::Table{0, 5, {}}));
    EXPECT_EQ(testing_support::malformedAssetMessage([&] { file.table("emptyMismatch"); }), "tensor 'emptyMismatch' shape/data mismatch");
}

TEST_F(SafetensorsFiles, ReadFailures) {
    SafetensorsWriter w;
    // "Aligned" in the expected messages is about the byte count, not the address: 3 bytes are no
    // whole number of F32 values. bf3 and bf4 show that the count is checked before the BF16 dtype
    // is refused. In the two wide shapes 2^32 * 2^32 is 2^64, which would wrap to 0 in 64 bits,
    // and mismatch declares 4 values but holds 3.
    w.raw("text_emb", "F32", {1}, "abc")
        .raw("bf3", "BF16", {1}, "abc")
        .raw("bf4", "BF16", {2}, fourBytes)
        .i32("ints", {1}, std::vector<std::int32_t>{3})
        .f32("f", {1}, std::vector<float>{1.0f})
        .raw("i3", "I32", {1}, "abc")
        .raw("wide", "F32", {4294967296, 4294967296, 1}, fourBytes)
        .raw("wider", "F32", {4294967296, 4294967296}, fourBytes)
        .f32("mismatch", {2, 2}, std::vector<float>{1, 2, 3});
    // Opening must succeed despite these tensors, so that one bad tensor does not block the
    // others.
    const SafetensorsFile file(write(w));
    struct Case {
        std::string expected;
        std::function<void()> read;
    };
    // The lambdas hold file by reference and run only in the loop below. Neither floats() nor
    // int32s() converts from the other's type.
    const std::vector<Case> cases{
        {"tensor 'text_emb': 3 bytes not 4-aligned", [&] { file.floats("text_emb"); }},
        {"tensor 'bf3': 3 bytes not 2-aligned", [&] { file.floats("bf3"); }},
        {"tensor 'bf4': unsupported dtype BF16", [&] { file.floats("bf4"); }},
        {"tensor 'ints': unsupported dtype I32", [&] { file.floats("ints"); }},
        {"tensor 'f': expected I32, got F32", [&] { file.int32s("f"); }},
        {"tensor 'i3': 3 bytes not 4-aligned", [&] { file.int32s("i3"); }},
        {"tensor 'wide': shape overflow", [&] { file.table("wide"); }},
        {"tensor 'wider': shape overflow", [&] { file.table("wider"); }},
        {"tensor 'mismatch' shape/data mismatch", [&] { file.table("mismatch"); }},
        {"missing tensor 'nothing'", [&] { file.table("nothing"); }},
        {"missing tensor '__metadata__'", [&] { file.entry("__metadata__"); }},
    };
    for (const Case& c : cases) EXPECT_EQ(testing_support::malformedAssetMessage(c.read), c.expected);
}

TEST_F(SafetensorsFiles, MetadataOfAnyTypeIsSkipped) {
    // Each string is spliced in as raw JSON, so the first is a JSON string and "12" a number.
    for (const char* meta : {R"("text")", "12", R"({"a":[1,2]})", "null", "[1]"}) {
        SafetensorsWriter w;
        w.metadata(meta).f32("x", {1}, std::vector<float>{2.0f});
        const SafetensorsFile file(write(w));
        EXPECT_EQ(file.entries().size(), 1u) << meta;
        EXPECT_FALSE(file.entries().contains("__metadata__"));
    }
}

TEST_F(SafetensorsFiles, InvalidEntriesFailTheOpen) {
    const std::vector<std::string> entries{
        R"({"dtype":"F32","shape":[1],"data_offsets":[8,4]})",
        R"({"dtype":"F32","shape":[1],"data_offsets":[-1,4]})",
        R"({"dtype":"F32","shape":[1],"data_offsets":[0,4,8]})",
        R"({"dtype":"F32","shape":[1],"data_offsets":[0,5]})",  // past the 4-byte data section
        R"({"dtype":"F32","shape":[1],"data_offsets":[0.5,4]})",
        R"({"dtype":"F32","shape":[1],"data_offsets":[0,18446744073709551615]})",
        R"({"dtype":"F32","shape":[-1],"data_offsets":[0,4]})",
        R"({"dtype":"F32","shape":[1.5],"data_offsets":[0,4]})",
        R"({"dtype":"F32","shape":"1","data_offsets":[0,4]})",
        R"({"dtype":3,"shape":[1],"data_offsets":[0,4]})",
        R"({"shape":[1],"data_offsets":[0,4]})",
        R"({"dtype":"F32","data_offsets":[0,4]})",
        R"({"dtype":"F32","shape":[1]})",
        R"([1])",
    };
    // The valid entry ok comes along each time, so the message has to single out x.
    for (const std::string& e : entries)
        EXPECT_EQ(openFailure(write(R"({"ok":{"dtype":"F32","shape":[1],"data_offsets":[0,4]},"x":)" + e + "}",
                                    fourBytes)),
                  "t.safetensors: entry x")
            << e;
    // Integral numbers written as floats count as integers; the unread tensor with an odd dtype opens.
    const SafetensorsFile file(
        write(R"({"x":{"dtype":"F32","shape":[1.0],"data_offsets":[0,4.0],"other":1},"y":{"dtype":"Q9","shape":[],"data_offsets":[4,4]}})",
              fourBytes));
    // The unknown member "other" is ignored, 4.0 becomes 4, and y may have an empty range at the
    // very end of the data.
    EXPECT_EQ(file.entry("x"), (SafetensorsFile::Entry{"F32", {1}, 0, 4}));
}

TEST_F(SafetensorsFiles, HeaderLengthsAndLimits) {
    // A scalar needs 4 bytes and this one has none, yet the file opens, since shape and data are
    // not compared at that point.
    const std::string header = R"({"x":{"dtype":"F32","shape":[],"data_offsets":[0,0]}})";
    // Exactly file size - 8: an empty data section.
    EXPECT_EQ(openFailure(write(header, "")), "");
    EXPECT_EQ(openFailure(write(header, "", header.size() + 1)), "t.safetensors: bad JSON header");
    // 2^63 is one above the largest int64, so a signed conversion would make it negative and slip
    // past a plain "larger than the file" comparison.
    EXPECT_EQ(openFailure(write(header, "", std::uint64_t{1} << 63)), "t.safetensors: bad JSON header");
    // This is valid JSON, but the top level has to be an object.
    EXPECT_EQ(openFailure(write("[1, 2]", "")), "t.safetensors: bad JSON header");
    // A header above 16 MiB is refused before it is parsed, even though the file holds it.
    const std::string big = "{\"__metadata__\":\"" + std::string(16 << 20, 'a') + "\"}";
    // The 16777216 letters and 19 characters around them put the header just over the limit.
    EXPECT_EQ(openFailure(write(big, "")), "t.safetensors: bad JSON header");

    const fs::path shortFile = dir / "short.safetensors";
    // Seven bytes are one short of the 8-byte length prefix.
    testsupport::writeFile(shortFile, "1234567");
    EXPECT_EQ(openFailure(shortFile), "short.safetensors: truncated header");

    // A file above 1 GiB is refused before it is read (a sparse file: nothing is written).
    const fs::path huge = dir / "huge.safetensors";
    testsupport::writeFile(huge, "");
    // One byte over the limit, which is the smallest size refused.
    fs::resize_file(huge, (std::uint64_t{1} << 30) + 1);
    EXPECT_EQ(openFailure(huge), "huge.safetensors: file too large");
}

TEST_F(SafetensorsFiles, PlatformErrorsPassThrough) {
    // Text that is not JSON at all surfaces as the parser's own exception, unlike the well-formed
    // array in the limits test.
    EXPECT_THROW(SafetensorsFile(write("", "")), nlohmann::json::parse_error);  // header length 0
    EXPECT_THROW(SafetensorsFile(write("{\"x\":", "")), nlohmann::json::parse_error);
    // The header is its whole declared length: a NUL and junk after the object are refused.
    EXPECT_THROW(SafetensorsFile(write(std::string("{}\0junk", 7), "")), nlohmann::json::parse_error);
    EXPECT_THROW(SafetensorsFile(dir / "absent.safetensors"), platform::Error);
    // Only a regular file is opened: a pipe nobody writes to fails at once instead of blocking, and
    // a device fails instead of growing without end.
    ASSERT_EQ(::mkfifo((dir / "pipe.safetensors").c_str(), 0600), 0);
    EXPECT_THROW(SafetensorsFile(dir / "pipe.safetensors"), platform::Error);
    EXPECT_THROW(SafetensorsFile(fs::path("/dev/zero")), platform::Error);
    // EXPECT_THROW also accepts derived types, so it cannot rule out a ChatterboxError. The
    // handler for that type comes first here to tell the two apart.
    try {
        SafetensorsFile file(dir / "absent.safetensors");
    } catch (const ChatterboxError&) {
        ADD_FAILURE() << "an unreadable file is not a malformed asset";
    } catch (const platform::Error&) {
    }
}

}  // namespace
