// The embedded members and their loader.
#include "TestGrammars.h"
#include "textnorm/grammar/Driver.h"
#include "textnorm/grammar/EmbeddedMembers.h"
#include "textnorm/grammar/Grammar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <thread>

namespace lexwright::fst {
namespace {

// The size is passed explicitly, so zero bytes inside a member are kept.
std::string as_string(ByteView b) { return {reinterpret_cast<const char*>(b.data), b.size}; }

// Reads a member's decompressed bytes field by field as the stored format lays them out.
class Reader {
public:
    // Only a reference is kept, so the string must be a named object that outlives the reader; a
    // temporary would leave it dangling.
    explicit Reader(const std::string& bytes) : b_(bytes) {}
    // Takes the next sizeof(T) bytes in the machine's own byte order. If too few are left it
    // returns zero, stays where it is and clears ok_, which nothing sets again. Callers can
    // therefore read a run of fields and check once at the end.
    template <class T>
    T get() {
        T v{};
        if (pos_ + sizeof(T) > b_.size()) {
            ok_ = false;
            return v;
        }
        // Copied rather than read through a cast pointer, because a field after a string can sit
        // at any offset.
        std::memcpy(&v, b_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }
    // A string is stored as a 32-bit length and then its bytes, without a terminator. A negative
    // length or one past the end fails like a short read. If the length itself cannot be read it
    // counts as zero, and ok_ already records the failure.
    std::string get_string() {
        const auto n = get<std::int32_t>();
        if (n < 0 || pos_ + static_cast<std::size_t>(n) > b_.size()) {
            ok_ = false;
            return {};
        }
        std::string s = b_.substr(pos_, static_cast<std::size_t>(n));
        pos_ += static_cast<std::size_t>(n);
        return s;
    }
    bool ok() const { return ok_; }
    // Says something only together with ok(), since a read that fails exactly at the end also
    // leaves the position there.
    bool at_end() const { return pos_ == b_.size(); }

private:
    const std::string& b_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

const std::set<std::string> kFiles = {
    "de_classify.fst", "de_verbalize.fst", "en_classify.fst", "en_verbalize.fst", "en_postprocess.fst",
    "es_classify.fst", "es_verbalize.fst", "fr_classify.fst", "fr_verbalize.fst", "hi_classify.fst",
    "hi_verbalize.fst", "hi_postprocess.fst", "ja_classify.fst", "ja_verbalize.fst", "zh_classify.fst",
    "zh_verbalize.fst"};

TEST(EmbeddedMembers, AreTheSixteenNamedGrammars) {
    std::set<std::string> files;
    const auto all = embedded_members();
    for (const auto* m = all.begin; m != all.end; ++m) files.insert(std::string(m->file));
    EXPECT_EQ(files, kFiles);
}

// Every member must load: a bad one would end the process at its language's first call.
TEST(EmbeddedMembers, EachDecompressesToExactlyItsHeaderAndStatesAndLoads) {
    const auto all = embedded_members();
    for (const auto* m = all.begin; m != all.end; ++m) {
        SCOPED_TRACE(std::string(m->file));
        const std::string packed = as_string(m->bytes);
        ASSERT_GT(packed.size(), 10u);
        // In a gzip header byte 3 holds the flags, and bit 0x08 says that a file name is stored.
        // The name follows the ten fixed bytes and ends with a zero byte, which is where the
        // string built from the pointer below stops. The size check above has to come first.
        ASSERT_TRUE(static_cast<unsigned char>(packed[3]) & 0x08) << "no file name in the gzip header";
        EXPECT_EQ(std::string(packed.c_str() + 10), m->file);

        const std::string bytes = testing::gunzip(packed);
        Reader r(bytes);
        // The reads must follow the stored order exactly, as each one moves the position. Those
        // whose result is dropped are still needed to step over their field.
        EXPECT_EQ(r.get<std::uint32_t>(), 0x7EB2FDD6u);
        EXPECT_EQ(r.get_string(), "vector");
        EXPECT_EQ(r.get_string(), "standard");
        EXPECT_EQ(r.get<std::int32_t>(), 2);
        EXPECT_EQ(r.get<std::int32_t>(), 0);
        r.get<std::uint64_t>();
        const auto start = r.get<std::int64_t>();
        const auto states = r.get<std::int64_t>();
        r.get<std::int64_t>();
        std::int64_t transitions = 0, finals = 0;
        for (std::int64_t s = 0; s < states && r.ok(); ++s) {
            // An infinite final weight marks a state that is not final, so only the others are
            // counted.
            if (r.get<float>() != 1.0f / 0.0f) ++finals;
            const auto n = r.get<std::int64_t>();
            std::uint32_t last = 0;
            // Both loops also stop on a failed read, so a damaged count cannot keep them running
            // past the end of the bytes.
            for (std::int64_t a = 0; a < n && r.ok(); ++a) {
                const auto il = r.get<std::uint32_t>(), ol = r.get<std::uint32_t>();
                r.get<float>();
                const auto next = r.get<std::int32_t>();
                EXPECT_LE(il, 244u);
                EXPECT_LE(ol, 244u);
                // Equal labels may follow each other; only a step down breaks the order. The
                // comparison starts again from zero for each state.
                EXPECT_GE(il, last) << "transitions not sorted by input label";
                EXPECT_TRUE(next >= 0 && next < states);
                last = il;
            }
            transitions += n;
        }
        // Checked before at_end, whose answer means little after a failed read.
        ASSERT_TRUE(r.ok());
        EXPECT_TRUE(r.at_end()) << "bytes left over after the last state";

        // The loader's figures are compared with those counted by hand above, so a loader that
        // skipped or repeated a state would show.
        const auto loaded = try_load_grammar(m->bytes);
        ASSERT_TRUE(loaded.grammar) << loaded.error;
        const auto info = grammar_info(*loaded.grammar);
        EXPECT_EQ(info.start, start);
        EXPECT_EQ(info.states, states);
        EXPECT_EQ(info.transitions, transitions);
        EXPECT_EQ(info.finalStates, finals);
        EXPECT_TRUE(info.inputLabelsSorted);
    }
}

// The two messages tell the stages apart: bytes that are not complete gzip or unpack to too much
// fail in decompression, while sound gzip around a bad transducer fails in parsing. Every bad
// member is derived from one real member or made up whole.
TEST(LoadGrammar, ReportsMembersThatDoNotDecompressOrParse) {
    const std::string good = as_string(embedded_member("ja_verbalize.fst"));
    const std::string raw = testing::gunzip(good);
    struct Case {
        const char* what;
        std::string member;
        const char* error;
    } cases[] = {
        {"truncated gzip", good.substr(0, good.size() / 2), "embedded grammar failed to decompress"},
        {"not gzip", raw, "embedded grammar failed to decompress"},
        {"empty", "", "embedded grammar failed to decompress"},
        {"ten times the largest member", testing::gzip(std::string(std::size_t{33} << 20, '\0')),
         "embedded grammar failed to decompress"},
        {"gzip of garbage", testing::gzip("not a transducer at all"), "embedded grammar is not a readable transducer"},
        {"states cut short", testing::gzip(raw.substr(0, raw.size() - 7)), "embedded grammar is not a readable transducer"},
        {"bytes after the last state", testing::gzip(raw + "xyz"), "embedded grammar is not a readable transducer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The view points into the case's own string, which lives until the loop is done.
        const auto r = try_load_grammar({reinterpret_cast<const unsigned char*>(c.member.data()), c.member.size()});
        EXPECT_FALSE(r.grammar);
        EXPECT_EQ(r.error, c.error);
    }
}

// Members that parse but would fault, loop or mislead when applied: refused when loaded, before
// OpenFst reads a length or count that the bytes cannot hold.
TEST(LoadGrammar, RefusesMembersThatDoNotHoldTogether) {
    using testing::Machine;
    constexpr float inf = std::numeric_limits<float>::infinity();
    // "a" -> "b", then a final state.
    const Machine good{0, {{inf, {{'a', 'b', 0.5f, 1}}}, {0.0f, {}}}};
    // Each change works on a fresh copy of the good machine, so the cases cannot affect one
    // another.
    auto with = [&](auto change) {
        Machine m = good;
        change(m);
        return testing::fst_bytes(m);
    };
    // Overwrites the stored bytes at `at` (the header's fields sit at fixed places in these).
    auto patched = [&](std::size_t at, auto value) {
        std::string bytes = testing::fst_bytes(good);
        // The argument's type decides how many bytes are overwritten. That is why callers spell
        // out types such as std::int32_t{1}; a type of another width would spill into the next
        // field or leave part of this one.
        std::memcpy(bytes.data() + at, &value, sizeof value);
        return bytes;
    };
    // The offsets follow from the layout: 4 bytes of magic number, 4 + 6 for "vector" and 4 + 8
    // for "standard" put the version at 26. Flags are at 30, the 8-byte properties at 34, the
    // start state at 42 and the state count at 50. The header ends at 66, and the first state's
    // 4-byte final weight puts its transition count at 70. They hold only while the type names
    // keep their lengths.
    constexpr std::size_t versionAt = 26, flagsAt = 30, propertiesAt = 34, statesAt = 50, firstArcCountAt = 70;
    constexpr std::uint64_t kCyclic = 0x400000000ULL, kAcyclic = 0x800000000ULL, kAcceptor = 0x10000ULL;
    constexpr std::uint64_t kNoIEpsilons = 0x2000000ULL, kIDeterministic = 0x40000ULL;
    constexpr std::uint64_t kString = 0x100000000000ULL, kWeighted = 0x100000000ULL, kError = 0x4;
    constexpr std::uint64_t kAccessible = 0x10000000000ULL, kCoAccessible = 0x40000000000ULL;
    constexpr std::uint64_t kILabelSorted = 0x10000000ULL, kNoEpsilons = 0x800000ULL;
    // The changed machine with these properties declared in its header.
    auto declared = [&](auto change, std::uint64_t properties) {
        // The properties are written over the header after the change is made, so the header
        // claims something the changed machine may not bear out.
        std::string bytes = with(change);
        std::memcpy(bytes.data() + propertiesAt, &properties, sizeof properties);
        return bytes;
    };
    // The header's type names with their lengths changed.
    auto renamed = [&](const std::string& from, const std::string& to) {
        std::string bytes = testing::fst_bytes(good);
        const std::int32_t length = static_cast<std::int32_t>(to.size());
        // The four bytes before the name are its length and are replaced with it. Turning "vector"
        // into "const" swaps 10 bytes for 9, which moves every later field, so the fixed offsets
        // above do not apply to the result.
        bytes.replace(bytes.find(from) - 4, 4 + from.size(), std::string(reinterpret_cast<const char*>(&length), 4) + to);
        return bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each case departs from the good machine in one respect, so a refusal can be traced to it.
    const Case cases[] = {
        {"an arc to a missing state", with([](Machine& m) { m.states[0].arcs[0].next = 5; })},
        {"an arc to state -1", with([](Machine& m) { m.states[0].arcs[0].next = 0xFFFFFFFFu; })},
        {"a missing start state", with([](Machine& m) { m.start = 2; })},
        {"a negative start state", with([](Machine& m) { m.start = -7; })},
        {"no start state", with([](Machine& m) { m.start = -1; })},
        {"a start state beyond 32 bits", with([](Machine& m) { m.start = (std::int64_t{1} << 32) + 1; })},
        {"an input label that is not a byte", with([](Machine& m) { m.states[0].arcs[0].ilabel = 300; })},
        {"OpenFst's no-label marker", with([](Machine& m) { m.states[0].arcs[0].olabel = 0xFFFFFFFFu; })},
        {"a weight that is not a number", with([](Machine& m) { m.states[0].arcs[0].weight = std::nanf(""); })},
        {"a final weight of minus infinity", with([](Machine& m) { m.states[1].final = -inf; })},
        {"a cycle declared acyclic",
         declared([](Machine& m) { m.states[1].arcs.push_back({'c', 'c', 0, 0}); }, 0x3 | kAcyclic)},
        {"a line declared cyclic", patched(propertiesAt, std::uint64_t{0x3 | kCyclic})},
        {"an acceptor that writes other bytes than it reads", patched(propertiesAt, std::uint64_t{0x3 | kAcceptor})},
        {"transitions that read nothing declared absent",
         declared([](Machine& m) { m.states[0].arcs.insert(m.states[0].arcs.begin(), {0, 'c', 0, 1}); },
                  0x3 | kNoIEpsilons)},
        {"two ways out on one byte declared deterministic",
         declared([](Machine& m) { m.states[0].arcs.push_back({'a', 'c', 0, 1}); }, 0x3 | kIDeterministic)},
        {"a state the start does not reach declared reached",
         declared([](Machine& m) { m.states.push_back({0.0f, {}}); }, 0x3 | kAccessible | kCoAccessible)},
        {"a state that reaches no final one declared to reach one", declared([](Machine& m) {
             // The new state is not final and has no way out. The transition added to it keeps it
             // reachable from the start, so only the claim that it reaches a final state is false.
             m.states.push_back({inf, {}});
             m.states[0].arcs.push_back({'c', 'c', 0, 2});
         }, 0x3 | kAccessible | kCoAccessible)},
        {"transitions out of input order declared in order", declared([](Machine& m) {
             // The label '0' is 48 and comes after 'a', which is 97, so the input labels go down.
             m.states[0].arcs.push_back({'0', 'c', 0, 1});
         }, 0x3 | kILabelSorted)},
        {"a transition that reads and writes nothing declared absent",
         declared([](Machine& m) { m.states[0].arcs.insert(m.states[0].arcs.begin(), {0, 0, 0, 1}); }, 0x3 | kNoEpsilons)},
        {"the error property", patched(propertiesAt, std::uint64_t{0x3 | kError})},
        {"symbol tables", patched(flagsAt, std::int32_t{1})},
        {"another transducer type", renamed("vector", "const")},
        {"another arc type", renamed("standard", "log")},
        {"a format version before 2", patched(versionAt, std::int32_t{1})},
        {"a type name of two billion bytes", [] {
             // Only 14 bytes are built: the magic number, a length of 2147483647 and the six
             // letters of "vector". A reader that trusted the length would try to allocate it.
             std::string bytes(4, '\0');
             const std::uint32_t magic = 0x7EB2FDD6u;
             const std::int32_t length = 0x7FFFFFFF;
             std::memcpy(bytes.data(), &magic, 4);
             bytes.append(reinterpret_cast<const char*>(&length), 4);
             return bytes + "vector";
         }()},
        {"more states than the bytes hold", patched(statesAt, std::int64_t{1} << 26)},
        {"a negative number of states", patched(statesAt, std::int64_t{-5})},
        {"more transitions than the bytes hold", patched(firstArcCountAt, std::int64_t{1} << 26)},
    };
    // The unchanged machine must load by the same route. Without this check, every refusal below
    // could come from a fault in the base machine.
    const std::string goodMember = testing::gzip(testing::fst_bytes(good));
    ASSERT_TRUE(try_load_grammar({reinterpret_cast<const unsigned char*>(goodMember.data()), goodMember.size()}).grammar);
    // Declared properties that are true, a later version of the same layout and a machine without
    // states load.
    const std::string accepted[] = {
        patched(propertiesAt, std::uint64_t{0x3 | kAcyclic | kNoIEpsilons | kIDeterministic | kString | kWeighted}),
        patched(propertiesAt, std::uint64_t{0x3 | kAccessible | kCoAccessible | kILabelSorted | kNoEpsilons}),
        patched(propertiesAt, std::uint64_t{0x1 | kAccessible | kCoAccessible}),
        patched(versionAt, std::int32_t{3}),
        testing::fst_bytes(Machine{-1, {}}),
    };
    // These go in uncompressed, through try_read_grammar, while the refused ones below are packed
    // and go through try_load_grammar.
    for (const auto& bytes : accepted) {
        const auto r = try_read_grammar(bytes);
        EXPECT_TRUE(r.grammar) << r.error;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string member = testing::gzip(c.bytes);
        const auto r = try_load_grammar({reinterpret_cast<const unsigned char*>(member.data()), member.size()});
        EXPECT_FALSE(r.grammar);
        // The message is the one for parsing, which shows that each member was unpacked and then
        // refused for its content.
        EXPECT_EQ(r.error, "embedded grammar is not a readable transducer");
    }
}

TEST(LoadGrammarDeathTest, EndsTheProcessWithTheMessage) {
    const std::string junk = "junk";
    // The call runs in a child process, so ending it leaves the test running. The text is matched
    // against what the child writes to stderr.
    EXPECT_DEATH(load_grammar({reinterpret_cast<const unsigned char*>(junk.data()), junk.size()}),
                 "embedded grammar failed to decompress");
}

// The grammar values are process-wide: each check below runs in its own process under ctest, and
// in one process they still hold as long as nothing else touched Japanese first.
TEST(LazyGrammar, FirstCallLoadsOnlyItsLanguage) {
    if (ja::CLASSIFY.loaded()) GTEST_SKIP() << "Japanese already used in this process";
    // Another test in the same process may have loaded Chinese already, so the check is that its
    // state does not change, not that it is unloaded.
    const bool chineseBefore = zh::CLASSIFY.loaded();
    ja::normalize("x");
    EXPECT_TRUE(ja::CLASSIFY.loaded());
    EXPECT_TRUE(ja::VERBALIZE.loaded());
    EXPECT_EQ(zh::CLASSIFY.loaded(), chineseBefore);
    EXPECT_EQ(zh::VERBALIZE.loaded(), chineseBefore);
}

TEST(LazyGrammar, ConcurrentFirstUsersGetTheSameGrammar) {
    // The vector has its full size before the threads start, so each thread writes only its own
    // element and no lock is needed. Joining them all makes the writes visible to the comparison.
    std::vector<const Grammar*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run. The address taken shows whether all of them reach one and the same object.
        threads.emplace_back([&, i] { seen[i] = &*hi::VERBALIZE; });
    }
    for (auto& t : threads) t.join();
    for (const auto* g : seen) EXPECT_EQ(g, seen[0]);
    EXPECT_TRUE(hi::VERBALIZE.loaded());
}

TEST(LazyGrammar, ClassifierFailureStillLoadsAllOfTheLanguage) {
    if (en::CLASSIFY.loaded()) GTEST_SKIP() << "English already used in this process";
    // The empty text comes back empty, yet this one call must leave the classifier, the verbalizer
    // and the postprocessing grammar all loaded.
    EXPECT_EQ(en::normalize(""), "");
    EXPECT_TRUE(en::CLASSIFY.loaded());
    EXPECT_TRUE(en::VERBALIZE.loaded());
    EXPECT_TRUE(en::POST.loaded());
}

}  // namespace
}  // namespace lexwright::fst
