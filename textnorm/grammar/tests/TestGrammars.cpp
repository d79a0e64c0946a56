/*
 * Builds small transducers and turns them into the packed bytes a grammar loader takes. string_map
 * produces a Machine, fst_bytes lays it out in binary, gzip compresses that, and load chains the
 * last two before handing the result to try_load_grammar. Failures are reported through gtest
 * expectations, which do not stop the caller.
 */
#include "TestGrammars.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace lexwright::fst::testing {

namespace {

// Appends the value's raw bytes in the host's byte order, with no padding between successive
// values.
template <class T>
void put(std::string& out, T value) {
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    out.append(raw, sizeof(T));
}

void put_string(std::string& out, const std::string& s) {
    put<std::int32_t>(out, static_cast<std::int32_t>(s.size()));
    out += s;
}

}  // namespace

std::string fst_bytes(const Machine& m) {
    std::string out;
    put<std::int32_t>(out, 0x7EB2FDD6);
    put_string(out, "vector");
    put_string(out, "standard");
    put<std::int32_t>(out, 2);
    put<std::int32_t>(out, 0);
    // The properties start at byte 34 (4 + 10 + 12 + 4 + 4); StoredMachineTest.cpp overwrites them
    // there, so a change to the fields above moves that offset.
    put<std::uint64_t>(out, 0x3);
    put<std::int64_t>(out, m.start);
    put<std::int64_t>(out, static_cast<std::int64_t>(m.states.size()));
    put<std::int64_t>(out, 0);
    for (const auto& s : m.states) {
        put<float>(out, s.final);
        put<std::int64_t>(out, static_cast<std::int64_t>(s.arcs.size()));
        for (const auto& a : s.arcs) {
            put<std::int32_t>(out, static_cast<std::int32_t>(a.ilabel));
            put<std::int32_t>(out, static_cast<std::int32_t>(a.olabel));
            put<float>(out, a.weight);
            put<std::int32_t>(out, static_cast<std::int32_t>(a.next));
        }
    }
    return out;
}

std::string gzip(const std::string& bytes, const std::string& name) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    gz_header header{};
    // zlib keeps only the pointer, so this copy must outlive the deflate call that writes the
    // header.
    std::string n = name;
    header.name = reinterpret_cast<Bytef*>(n.data());
    deflateSetHeader(&z, &header);
    std::string out(deflateBound(&z, bytes.size()) + 64 + name.size(), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // A single call has to finish the stream, which is why the buffer is sized for the worst case
    // beforehand.
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string gunzip(const std::string& bytes) {
    z_stream z{};
    inflateInit2(&z, 15 + 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    char chunk[65536];
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        // Runs for the last chunk too; truncated input ends the loop with an error code, and what
        // was unpacked so far is still returned.
        out.append(chunk, sizeof chunk - z.avail_out);
    } while (rc == Z_OK);
    inflateEnd(&z);
    EXPECT_EQ(rc, Z_STREAM_END);
    return out;
}

std::shared_ptr<const Grammar> load(const Machine& m) {
    const std::string packed = gzip(fst_bytes(m));
    auto result = try_load_grammar({reinterpret_cast<const unsigned char*>(packed.data()), packed.size()});
    EXPECT_TRUE(result.grammar) << result.error;
    return result.grammar;
}

Machine string_map(const std::vector<Rewrite>& pairs) {
    Machine m;
    m.states.emplace_back();
    for (const auto& p : pairs) {
        std::uint32_t s = 0;
        const std::size_t n = std::max(p.in.size(), p.out.size());
        for (std::size_t i = 0; i < n; ++i) {
            // The shorter side is padded with label 0, epsilon: "ab" to "x" gives a:x, then b:0.
            // The unsigned cast keeps bytes above 127 from turning into huge labels.
            const std::uint32_t il = i < p.in.size() ? static_cast<unsigned char>(p.in[i]) : 0;
            const std::uint32_t ol = i < p.out.size() ? static_cast<unsigned char>(p.out[i]) : 0;
            const auto t = static_cast<std::uint32_t>(m.states.size());
            m.states.emplace_back();
            // The weight sits on the first arc only, so a path counts it once.
            m.states[s].arcs.push_back({il, ol, i == 0 ? p.weight : 0.0f, t});
            s = t;
        }
        if (n == 0) {
            // An empty pair has no arc to carry its weight, so the start state becomes final with
            // it; a later empty pair overwrites it.
            m.states[0].final = p.weight;
        } else {
            m.states[s].final = 0.0f;
        }
    }
    for (auto& s : m.states) {
        // Stable, so pairs starting with the same byte keep their given order.
        std::stable_sort(s.arcs.begin(), s.arcs.end(), [](const Arc& a, const Arc& b) { return a.ilabel < b.ilabel; });
    }
    return m;
}

}  // namespace lexwright::fst::testing
