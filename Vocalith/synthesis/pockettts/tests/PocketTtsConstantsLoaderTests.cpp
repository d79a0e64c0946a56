/*
 * Runs the loader of constants packs and stock voices against files written for each test. Most
 * tests write a complete pack in a temporary folder, change or remove one file and then check the
 * loaded values, or the error's case, message and sizes. The voice container tests build the
 * header JSON by hand from small string helpers and mostly pass the bytes straight to the reader
 * without touching the disk. Others check that names stay inside the constants folder and that
 * loaded values outlast their files.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "Caught.h"
#include "Vocalith/synthesis/pockettts/PocketTtsConstantsLoader.h"
#include "Vocalith/testkit/synthesis/pockettts/PocketTtsStandIns.h"
#include "Vocalith/testkit/synthesis/safetensors/SafetensorsWriter.h"
#include "platform/log/Log.h"
#include "platform/paths/WholeFile.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
namespace Loader = vocalith::PocketTtsConstantsLoader;
using Loader::LoadError;
using Case = LoadError::Case;
namespace fs = std::filesystem;
namespace kit = vocalith::testkit::pockettts;

namespace {

// The members are initialized in the order they are declared: root is built from dir and constants
// from root, so they must not be reordered. The constructor body then writes a complete pack,
// which a test may alter.
struct Pack {
    testsupport::TempDir dir{"pocket"};
    fs::path root = dir / "english";
    fs::path constants = root / "constants_bin";
    explicit Pack(kit::ConstantsPackOptions options = {}) { kit::writeConstantsPack(root, options); }
    // Replaces one file of the pack with the given number of bytes. Only the length matters to the
    // tests that use it.
    void bytes(const std::string& file, std::size_t count) const {
        testsupport::writeFile(constants / file, std::string(count, '\x01'));
    }
};

// An exception of another type is not caught here and fails the test. If nothing is thrown, the
// helper called below records a failure and throws, so no made-up error is returned.
template <class F>
LoadError expectLoadError(F&& body) {
    return caught<LoadError>(std::forward<F>(body));
}

// The two sizes are compared only for invalidSize; for the other cases the arguments are ignored
// and may be left out.
void expectError(const LoadError& e, Case c, const std::string& message, std::int64_t expected = 0,
                 std::int64_t actual = 0) {
    EXPECT_EQ(e.errorCase(), c) << e.message();
    EXPECT_EQ(e.message(), message);
    if (c == Case::invalidSize) {
        EXPECT_EQ(e.expected(), expected) << message;
        EXPECT_EQ(e.actual(), actual) << message;
    }
}

}  // namespace

TEST(PocketTtsConstantsLoader, LoadsAPackWholeAndLogs) {
    const Pack pack;
    platform::log::ScopedCapture log;
    const auto bundle = Loader::load(pack.root);
    ASSERT_EQ(bundle.bosEmbedding.size(), 32u);
    EXPECT_EQ(bundle.bosEmbedding[31], kit::bosValue(31));
    ASSERT_EQ(bundle.textEmbedTable.size(), 4001u * 1024);
    // The first value of the last of 4001 rows. Each row starts with its own index, so this also
    // shows that the table was read to its end without a shift.
    EXPECT_EQ(bundle.textEmbedTable[4000 * 1024], 4000.0f);
    ASSERT_TRUE(bundle.bosBeforeVoice);
    EXPECT_EQ(*bundle.bosBeforeVoice, std::vector<float>(1024, 0.25f));
    EXPECT_FALSE(bundle.tokenizer.encode("the licence").empty());
    // The whole list is compared, so a complete pack logs this one line and no note about an
    // absent file.
    EXPECT_EQ(log.messages("PocketTtsConstantsLoader"), std::vector<std::string>{"Loaded PocketTTS constants from english"});
}

TEST(PocketTtsConstantsLoader, FloatFileSizes) {
    struct Row {
        const char* file;
        std::size_t bytes;
        std::optional<std::int64_t> actual;  // none: loads
        std::size_t values = 0;
    };
    // Sizes are whole floats and up to three spare bytes are dropped: 131 bytes give 32 floats and
    // load, 132 give 33 and are refused. The two other files need a multiple or a count of 1024:
    // 4096 bytes of table are one row, 4100 are 1025 floats and no whole number of rows. An empty
    // table, or one shorter than a float, is refused with 0 values.
    const Row rows[] = {
        {"bos_emb.bin", 131, std::nullopt, 32},      {"bos_emb.bin", 132, 33},
        {"bos_emb.bin", 124, 31},                    {"text_embed_table.bin", 0, 0},
        {"text_embed_table.bin", 1, 0},              {"text_embed_table.bin", 3, 0},
        {"text_embed_table.bin", 4096, std::nullopt, 1024}, {"text_embed_table.bin", 4100, 1025},
        {"bos_before_voice.bin", 4097, std::nullopt, 1024}, {"bos_before_voice.bin", 4092, 1023},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.file) + " of " + std::to_string(row.bytes) + " bytes");
        const Pack pack;
        // The rest of the pack stays complete, so an error can come only from this file.
        pack.bytes(row.file, row.bytes);
        const std::string name = fs::path(row.file).stem().string();
        // The size the error reports as expected. For the table it is the width of a row, not the
        // length of the whole table.
        const std::int64_t expected = name == "bos_emb" ? 32 : 1024;
        if (row.actual) {
            // The error names the float file without its extension, hence the stem.
            expectError(expectLoadError([&] { Loader::load(pack.root); }), Case::invalidSize, name, expected, *row.actual);
            continue;
        }
        const auto bundle = Loader::load(pack.root);
        const auto values = name == "bos_emb"            ? bundle.bosEmbedding.size()
                            : name == "text_embed_table" ? bundle.textEmbedTable.size()
                                                         : bundle.bosBeforeVoice->size();
        EXPECT_EQ(values, row.values);
    }
}

TEST(PocketTtsConstantsLoader, MissingFilesAndABrokenTokenizer) {
    // The float files are reported by stem, the tokenizer by its full file name.
    for (const auto& [file, message] : std::vector<std::pair<std::string, std::string>>{
             {"bos_emb.bin", "bos_emb"}, {"text_embed_table.bin", "text_embed_table"}, {"tokenizer.model", "tokenizer.model"}}) {
        const Pack pack;
        fs::remove(pack.constants / file);
        expectError(expectLoadError([&] { Loader::load(pack.root); }), Case::fileNotFound, message);
    }
    {
        const Pack pack;
        testsupport::writeFile(pack.constants / "tokenizer.model", "\x0a\xff");
        // A tokenizer file that is present but cannot be parsed has its own case, apart from a
        // missing one.
        EXPECT_EQ(expectLoadError([&] { Loader::load(pack.root); }).errorCase(), Case::tokenizerLoadFailed);
    }
    {
        const Pack pack;  // a folder in place of a file: the file system's error
        fs::remove(pack.constants / "bos_emb.bin");
        fs::create_directory(pack.constants / "bos_emb.bin");
        EXPECT_THROW(Loader::load(pack.root), fs::filesystem_error);
    }
}

TEST(PocketTtsConstantsLoader, WithoutBosBeforeVoiceThePackLoadsWithADebugLine) {
    // This file is optional: the bundle loads with the field unset, where any of the three files
    // in the test above would stop the load.
    const Pack pack({.bosBeforeVoice = false});
    platform::log::ScopedCapture log;
    const auto bundle = Loader::load(pack.root);
    EXPECT_FALSE(bundle.bosBeforeVoice);
    const auto entries = log.entries();
    ASSERT_FALSE(entries.empty());
    // The note has to be the first entry, so it comes before the line that reports the pack as
    // loaded.
    EXPECT_EQ(entries[0].category, "PocketTtsConstantsLoader");
    EXPECT_EQ(entries[0].type, platform::log::Type::debug);
    EXPECT_EQ(entries[0].message,
              "PocketTTS constants_bin/bos_before_voice.bin not present; cloned-voice v1 prefill will fail until the "
              "language pack is updated");
}

TEST(PocketTtsConstantsLoader, VoiceNamesNeverLeaveTheConstantsFolder) {
    const Pack pack;
    // Layer l gets the offset 10 + l, so the value 11 below can come only from layer 1.
    kit::writeVoice(pack.constants / "alba.safetensors", 2, 3, [](std::int64_t l) { return 10 + l; });
    kit::writeVoice(pack.constants / "\u00C9mile_2.safetensors", 1, 1, [](std::int64_t) { return 0; });
    // Two folders above constants_bin, exactly where "../../escape" would lead if the name were
    // used as a path. The refusal at the end therefore shows that the name was reduced first, not
    // that the file was absent.
    kit::writeVoice(pack.dir / "escape.safetensors", 1, 1, [](std::int64_t) { return 0; });
    platform::log::ScopedCapture log;
    // All three reduce to "alba", since dots, slashes and spaces are dropped, and so read the same
    // file.
    for (const char* name : {"../alba", "al ba", "alba"}) {
        const auto voice = Loader::loadVoice(name, pack.root);
        ASSERT_TRUE(voice.cacheSnapshot) << name;
        EXPECT_EQ(voice.cacheSnapshot->layers.size(), 2u);
        EXPECT_EQ(voice.cacheSnapshot->layers[1].offset, 11);
        EXPECT_TRUE(voice.audioPrompt.empty());
        EXPECT_EQ(voice.promptLength, 0);
    }
    // The log shows the reduced name, and seq is the number of positions the voice was written
    // with.
    EXPECT_EQ(log.messages("PocketTtsConstantsLoader").back(), "Loaded PocketTTS voice 'alba' from safetensors (2 layers, seq=3)");
    EXPECT_EQ(Loader::sanitizedVoiceName("\u00C9mile_2"), "\u00C9mile_2");
    // The accent as a combining mark stays with its letter.
    EXPECT_EQ(Loader::sanitizedVoiceName("E\u0301mile_2"), "E\u0301mile_2");
    // Letters and digits of other scripts are kept, here three Cyrillic letters and an
    // Arabic-Indic digit, while the hyphen, slash and space go.
    EXPECT_EQ(Loader::sanitizedVoiceName("\u0416\u0443\u043A-\u0665/x y"), "\u0416\u0443\u043A\u0665xy");
    EXPECT_NO_THROW(Loader::loadVoice("\u00C9mile_2", pack.root));
    // Nothing is left of this name, so it is refused with the name as it was asked for. A name
    // that still has letters is looked up, and its error names the reduced file instead.
    expectError(expectLoadError([&] { Loader::loadVoice("-", pack.root); }), Case::fileNotFound, "invalid voice name: -");
    expectError(expectLoadError([&] { Loader::loadVoice("../../escape", pack.root); }), Case::fileNotFound,
                "escape.safetensors");
}

TEST(PocketTtsConstantsLoader, AStockVoiceReadsEveryLayer) {
    const Pack pack;
    kit::writeVoice(pack.constants / "alba.safetensors", 6, 125, [](std::int64_t l) { return 125 + l; });
    const auto voice = Loader::loadVoice("alba", pack.root);
    const auto& snapshot = *voice.cacheSnapshot;
    EXPECT_EQ(snapshot.cacheSeqLen, 125);
    ASSERT_EQ(snapshot.layers.size(), 6u);
    for (std::int64_t l = 0; l < 6; ++l) {
        const auto& layer = snapshot.layers[static_cast<std::size_t>(l)];
        // Two halves of 125 positions with 16 times 64 values each: 2 * 125 * 1024 = 256000.
        ASSERT_EQ(layer.cache.size(), 256000u);
        EXPECT_EQ(layer.offset, 125 + l);
        // Samples the start, the middle and the last value; each depends on the layer and the
        // index, so swapped layers or a shifted start would show.
        for (const std::int64_t i : {0, 1, 99999, 255999})
            ASSERT_EQ(layer.cache[static_cast<std::size_t>(i)], kit::voiceCacheValue(l, i)) << l << ' ' << i;
    }
}

// The table and a stock voice's layers are the pages of their files, kept mapped: replacing a file
// by a rename (as a download does) or removing it leaves the values read before as they were.
TEST(PocketTtsConstantsLoader, ValuesOutliveTheirFilesBeingReplacedOrRemoved) {
    const Pack pack;
    const auto file = pack.constants / "alba.safetensors";
    kit::writeVoice(file, 2, 3, [](std::int64_t l) { return 3 + l; });
    const auto bundle = Loader::load(pack.root);
    const auto voice = Loader::loadVoice("alba", pack.root);
    // The reference copy is taken while the first file is still in place. The bytes it is read
    // from are a temporary that ends with this statement, so the snapshot has to hold its own
    // values.
    const auto asRead = Loader::readVoiceCacheSnapshot(*platform::paths::readWholeFile(file), "alba");
    // Written beside the target and then renamed over it. Writing into the existing file would
    // change the pages that are already mapped.
    kit::writeVoice(pack.dir / "new.safetensors", 2, 5, [](std::int64_t) { return 5; });
    fs::rename(pack.dir / "new.safetensors", file);
    // A new load sees the new file with its 5 positions, so nothing is served from the earlier
    // read, while the voice loaded before keeps its 3.
    EXPECT_EQ(Loader::loadVoice("alba", pack.root).cacheSnapshot->cacheSeqLen, 5);
    EXPECT_EQ(*voice.cacheSnapshot, asRead);
    fs::remove_all(pack.constants);
    EXPECT_EQ(*voice.cacheSnapshot, asRead);
    // The last value of a layer with 3 positions: 2 * 3 * 1024 = 6144 values, indices 0 to 6143.
    EXPECT_EQ(voice.cacheSnapshot->layers[1].cache[6143], kit::voiceCacheValue(1, 6143));
    EXPECT_EQ(bundle.textEmbedTable[4000 * 1024], 4000.0f);
}

namespace {

// Builds one header entry. The shape is pasted in as raw JSON and nothing is escaped or checked,
// which lets a test write shapes that the reader must refuse. Both offsets count from the start of
// the data, after the header.
std::string entry(const std::string& name, const std::string& dtype, const std::string& shape, std::int64_t begin,
                  std::int64_t end) {
    return "\"" + name + "\":{\"dtype\":\"" + dtype + "\",\"shape\":" + shape + ",\"data_offsets\":[" +
           std::to_string(begin) + "," + std::to_string(end) + "]}";
}

// The layer is text, so that spellings such as "01" or "x" can be tried. The default shape is one
// position: 2 * 16 * 64 = 2048 floats, or 8192 bytes. A test that changes the shape must pass
// matching bytes itself if it wants them to agree.
std::string layerCache(const std::string& layer, std::int64_t begin, const std::string& dtype = "F32",
                       const std::string& shape = "[2,1,1,16,64]", std::int64_t bytes = 8192) {
    return entry("transformer.layers." + layer + ".self_attn/cache", dtype, shape, begin, begin + bytes);
}

// One 64-bit integer by default; the byte count can be set apart from the shape to make the two
// disagree.
std::string layerOffset(const std::string& layer, std::int64_t begin, const std::string& shape = "[1]",
                        std::int64_t bytes = 8) {
    return entry("transformer.layers." + layer + ".self_attn/offset", "I64", shape, begin, begin + bytes);
}

std::string object(const std::vector<std::string>& entries) {
    std::string out = "{";
    // The size exceeds 1 once an entry follows the opening brace, so the comma goes between
    // entries and not before the first.
    for (const auto& e : entries) out += (out.size() > 1 ? "," : "") + e;
    return out + "}";
}

// Enough data for three layers of T = 1 and their offsets.
const std::string data(3 * 8192 + 3 * 8, '\0');

}  // namespace

// Each row holds one malformed file and the exact error it must give. Several rows differ from a
// good file in one detail, so the message shows which check caught it.
TEST(PocketTtsConstantsLoader, ContainerAndVoiceChecks) {
    using testkit::safetensorsBytes;
    struct Row {
        const char* what;
        std::string bytes;
        Case errorCase;
        std::string message;  // after "v.safetensors: "; a prefix when `prefixOnly`
        std::int64_t expected = 0, actual = 0;
        bool prefixOnly = false;
    };
    const auto fileOf = [](const std::string& header, const std::string& body = data) {
        return safetensorsBytes(header, body);
    };
    // Caches fill the data from the front, 8192 bytes each, and the offsets follow the room for
    // three of them: layer 0's offset lies at 24576 and layer 1's at 24584. None overlap, so a
    // refusal comes from the detail a row changes.
    const std::string c0 = layerCache("0", 0), o0 = layerOffset("0", 3 * 8192);
    const std::string c1 = layerCache("1", 8192), o1 = layerOffset("1", 3 * 8192 + 8);
    // Begin and end are both the largest 64-bit integer. The span is 0 and not negative, but
    // adding the position where the data starts would overflow, so the reader must find this
    // without computing the sum.
    const std::string huge = std::to_string(std::numeric_limits<std::int64_t>::max());
    const auto beyond = fileOf(R"({"t":{"dtype":"F32","shape":[1],"data_offsets":[)" + huge + "," + huge + "]}}");
    // What the two sizes mean depends on the check. For "{}" the file is 8 + 2 = 10 bytes: a
    // declared header length of 3 reports 10 expected and 3 actual, a length beyond the limit
    // reports the limit and 10. A negative span reports its begin and end, and the layers 0, 1 and
    // 3 report the missing 2 and the 3 found in its place.
    const std::vector<Row> rows{
        {"7 bytes", std::string(7, '\0'), Case::invalidSize, "too small", 8, 7},
        {"length beyond Int.max", safetensorsBytes("{}", "", 0x8000000000000000ull), Case::invalidSize,
         "header length 9223372036854775808 exceeds Int.max", std::numeric_limits<std::int64_t>::max(), 10},
        {"header overflow", safetensorsBytes("{}", "", 3), Case::invalidSize, "header overflow", 10, 3},
        {"header length 0", safetensorsBytes("", ""), Case::malformed, "header JSON parse failed: ", 0, 0, true},
        // The header is its whole declared length: a NUL and junk after the object are refused.
        {"NUL after the header", safetensorsBytes(std::string("{}\0junk", 7), data), Case::malformed,
         "header JSON parse failed: ", 0, 0, true},
        {"array header", fileOf("[]"), Case::malformed, "header is not a JSON object"},
        {"empty object", fileOf("{}"), Case::invalidSize, "no transformer.layers.*.self_attn/cache entries", 1, 0},
        {"metadata and a number entry only", fileOf(R"({"__metadata__":{"a":"b"},"n":5})"), Case::invalidSize,
         "no transformer.layers.*.self_attn/cache entries", 1, 0},
        {"no dtype", fileOf(R"({"t":{"shape":[1],"data_offsets":[0,1]}})"), Case::malformed, "malformed entry 't'"},
        {"empty entry", fileOf(R"({"t":{}})"), Case::malformed, "malformed entry 't'"},
        {"three offsets", fileOf(R"({"t":{"dtype":"F32","shape":[1],"data_offsets":[0,1,2]}})"), Case::malformed,
         "malformed entry 't'"},
        {"text in a shape", fileOf(R"({"t":{"dtype":"F32","shape":["a"],"data_offsets":[0,1]}})"), Case::malformed,
         "bad shape for 't'"},
        {"text offsets", fileOf(R"({"t":{"dtype":"F32","shape":[1],"data_offsets":["0",1]}})"), Case::malformed,
         "bad offsets for 't'"},
        {"negative span", fileOf(object({entry("t", "F32", "[1]", 8, 4)})), Case::invalidSize,
         "negative span for 't'", 8, 4},
        // Refused before any read: places outside the file, and numbers no 64-bit integer holds.
        {"negative begin", fileOf(object({entry("t", "F32", "[1]", -8, 0)})), Case::invalidSize,
         "negative offset for 't'", 0, -8},
        {"sum beyond Int64", beyond, Case::invalidSize, "tensor 't' overflows file",
         static_cast<std::int64_t>(beyond.size()), std::numeric_limits<std::int64_t>::max()},
        {"offset beyond Int64", fileOf(R"({"t":{"dtype":"F32","shape":[1],"data_offsets":[0,18446744073709551615]}})"),
         Case::malformed, "bad offsets for 't'"},
        {"fractional offset beyond Int64", fileOf(R"({"t":{"dtype":"F32","shape":[1],"data_offsets":[0,9.3e18]}})"),
         Case::malformed, "bad offsets for 't'"},
        {"shape beyond Int64", fileOf(R"({"t":{"dtype":"F32","shape":[1e300],"data_offsets":[0,1]}})"),
         Case::malformed, "bad shape for 't'"},
        {"short offset tensor", fileOf(object({c0, layerOffset("0", 3 * 8192, "[1]", 4)})), Case::malformed,
         "layer 0 offset holds 4 bytes (want 8)"},
        {"one layer under two names",
         fileOf(object({c0, o0, c1, o1, layerCache("01", 2 * 8192), layerOffset("01", 3 * 8192 + 16)})),
         Case::malformed,
         "layer 1 named twice ('transformer.layers.01.self_attn/cache' and 'transformer.layers.1.self_attn/cache')"},
        {"gap at 2", fileOf(object({c0, o0, c1, o1, layerCache("3", 2 * 8192), layerOffset("3", 3 * 8192 + 16)})),
         Case::invalidSize, "layer indices not contiguous (gap at 2)", 2, 3},
        {"offsets missing", fileOf(object({c0, o0, c1})), Case::malformed,
         "cache/offset layer indices differ (caches: [0, 1], offsets: [0])"},
        {"F16 cache", fileOf(object({layerCache("0", 0, "F16"), o0})), Case::malformed,
         "layer 0 cache dtype F16 (want F32)"},
        {"offset shape [1, 1]", fileOf(object({c0, layerOffset("0", 3 * 8192, "[1,1]")})), Case::malformed,
         "layer 0 offset shape/dtype unexpected ([1, 1], I64)"},
        {"unexpected cache shape", fileOf(object({layerCache("0", 0, "F32", "[2,1,1,16]"), o0})), Case::malformed,
         "unexpected cache shape [2, 1, 1, 16]"},
        {"shape mismatch", fileOf(object({c0, o0, layerCache("1", 8192, "F32", "[2,1,2,16,64]"), o1})),
         Case::malformed, "cache shape mismatch at layer 1 ([2, 1, 2, 16, 64] vs [2, 1, 1, 16, 64])"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The second argument serves only to name the voice in messages, which therefore begin
        // with "v.safetensors: ".
        const auto error = expectLoadError([&] { Loader::readVoiceCacheSnapshot(row.bytes, "v"); });
        EXPECT_EQ(error.errorCase(), row.errorCase);
        const std::string message = "v.safetensors: " + row.message;
        if (row.prefixOnly) {
            EXPECT_TRUE(error.message().starts_with(message)) << error.message();
            // The rest of the message is not fixed here, but some detail must follow the prefix.
            EXPECT_GT(error.message().size(), message.size());
        } else {
            EXPECT_EQ(error.message(), message);
        }
        if (row.errorCase == Case::invalidSize) {
            EXPECT_EQ(error.expected(), row.expected);
            EXPECT_EQ(error.actual(), row.actual);
        }
    }
}

// A cache of no positions is an empty layer (nothing is copied from or to storage that is not there).
TEST(PocketTtsConstantsLoader, AnEmptyCacheTensorLoads) {
    // Both tensors start at 0, because a cache of no bytes takes no room; the eight bytes of data
    // are all offset.
    const auto bytes = testkit::safetensorsBytes(
        object({layerCache("0", 0, "F32", "[2,1,0,16,64]", 0), layerOffset("0", 0)}), std::string(8, '\0'));
    const auto snapshot = Loader::readVoiceCacheSnapshot(bytes, "v");
    EXPECT_EQ(snapshot.cacheSeqLen, 0);
    ASSERT_EQ(snapshot.layers.size(), 1u);
    EXPECT_TRUE(snapshot.layers[0].cache.empty());
    EXPECT_EQ(snapshot.layers[0].offset, 0);
}

// A header whose length leaves the tensors off float boundaries: the file's layers are copied out
// instead of used where they lie, with the same values.
TEST(PocketTtsConstantsLoader, LayersOffFloatBoundariesAreCopied) {
    const Pack pack;
    std::string floats(8192, '\0');
    for (int i = 0; i < 2048; ++i) {
        const float value = 0.5f * static_cast<float>(i);
        // Copied byte by byte, since a string's storage need not be aligned for floats.
        std::memcpy(floats.data() + 4 * i, &value, 4);
    }
    // The blank after the object is valid JSON white space and shifts the data by one byte. The
    // offset follows the single layer directly, at 8192.
    const std::string header = object({layerCache("0", 0), layerOffset("0", 8192)}) + " ";
    // Checks the set-up: data starts after the 8 length bytes and the header. If a change to the
    // helpers made that sum a multiple of 4, the test would pass without reaching the copy.
    ASSERT_NE((8 + header.size()) % 4, 0u);
    // The offset is 7 as a little-endian 64-bit integer. The explicit length of 8 is needed
    // because the literal holds NULs.
    const auto bytes = testkit::safetensorsBytes(header, floats + std::string("\x07\0\0\0\0\0\0\0", 8));
    testsupport::writeFile(pack.constants / "odd.safetensors", bytes);
    const auto voice = Loader::loadVoice("odd", pack.root);
    ASSERT_EQ(voice.cacheSnapshot->layers.size(), 1u);
    const auto& layer = voice.cacheSnapshot->layers[0];
    EXPECT_EQ(layer.offset, 7);
    ASSERT_EQ(layer.cache.size(), 2048u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(layer.cache.data()) % alignof(float), 0u);
    // The last of 2048 values, 0.5 * 2047, so the copy reached the end.
    EXPECT_EQ(layer.cache[2047], 1023.5f);
    // Both ways of reading, from the file and from bytes in memory, must agree.
    EXPECT_EQ(*voice.cacheSnapshot, Loader::readVoiceCacheSnapshot(bytes, "odd"));
}

TEST(PocketTtsConstantsLoader, SpellingsSkippedEntriesAndTheEndOfTheFile) {
    using testkit::safetensorsBytes;
    const std::string o0 = layerOffset("0", 3 * 8192), o1 = layerOffset("1", 3 * 8192 + 8);
    // "01" is layer 1; "x" and "cache_extra" are not layer tensors; metadata and a number are skipped.
    const std::string header = object({R"("__metadata__":{"format":"pt"})", R"("n":7)", layerCache("0", 0),
                                       layerCache("01", 8192), layerCache("x", 0),
                                       entry("transformer.layers.0.self_attn/cache_extra", "F16", "[1]", 0, 2), o0, o1});
    const auto snapshot = Loader::readVoiceCacheSnapshot(safetensorsBytes(header, data), "v");
    // Only "0" and "01" count as layers. Had "x" or the F16 entry been taken for a layer tensor,
    // the read would have failed or given another count.
    EXPECT_EQ(snapshot.layers.size(), 2u);
    EXPECT_EQ(snapshot.cacheSeqLen, 1);

    // A shape may hold true (1) and a fraction counts with its integral part.
    const std::string loose = object({entry("transformer.layers.0.self_attn/cache", "F32", "[2,true,1.9,16,64]", 0, 8192), o0});
    // The shape is read as [2, 1, 1, 16, 64], so the third number, 1.9, gives one position.
    EXPECT_EQ(Loader::readVoiceCacheSnapshot(safetensorsBytes(loose, data), "v").cacheSeqLen, 1);

    // Data ending exactly at the end of the file is read; one byte more overflows it.
    const std::string body(16, '\x02');
    // Only the end of the offset tensor varies. The cache claims no positions but spans 8 bytes.
    const auto tail = [&](std::int64_t end) {
        return object({entry("transformer.layers.0.self_attn/cache", "F32", "[2,1,0,16,64]", 0, 8),
                       entry("transformer.layers.0.self_attn/offset", "I64", "[1]", 8, end)});
    };
    const auto exact = safetensorsBytes(tail(16), body);
    const auto atEnd = Loader::readVoiceCacheSnapshot(exact, "v");
    // Eight bytes of 2 read as one integer.
    EXPECT_EQ(atEnd.layers.at(0).offset, 0x0202020202020202);
    // The number of values follows the 8 bytes of the span, two floats, and not the shape, which
    // would give none.
    EXPECT_EQ(atEnd.layers.at(0).cache.size(), 2u);
    // 17 has as many digits as 16, so the header keeps its length and the file its size, and only
    // the claimed end moves. The tensor would also be 9 bytes instead of 8, but the overflow is
    // reported first.
    const auto over = safetensorsBytes(tail(17), body);
    const auto error = expectLoadError([&] { Loader::readVoiceCacheSnapshot(over, "v"); });
    // The sizes are the file's length and the position in the file where the tensor would end, one
    // byte further.
    expectError(error, Case::invalidSize, "v.safetensors: tensor 'transformer.layers.0.self_attn/offset' overflows file",
                static_cast<std::int64_t>(over.size()), static_cast<std::int64_t>(over.size()) + 1);
}
