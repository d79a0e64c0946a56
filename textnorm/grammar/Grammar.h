#pragma once
// A loaded grammar and the sixteen process-wide grammars of Lexwright, loaded on first use.
// Kept to C++17: the sources that use OpenFst 1.7.9 include it and build as C++17.

#include <atomic>
#include "textnorm/grammar/EmbeddedMembers.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::fst {

// A read-only weighted transducer over UTF-8 bytes (defined where OpenFst is used).
struct Grammar;

struct GrammarInfo {
    std::int64_t start = -1;
    std::int64_t states = 0;
    std::int64_t transitions = 0;
    std::int64_t finalStates = 0;
    bool inputLabelsSorted = false;
};
GrammarInfo grammar_info(const Grammar& grammar);

// Decompresses and parses one member. A member that fails is a fault of the build: the message is
// printed and the process ends ("embedded grammar failed to decompress" or "embedded grammar is
// not a readable transducer").
std::shared_ptr<const Grammar> load_grammar(ByteView member);

// The same without ending the process: the grammar, or the message above. A member is read only
// when its header and state sizes fit its bytes, and kept only when every state and transition
// holds together (start and next states exist, labels are bytes or epsilon, weights are numbers,
// the declared properties are true), so that no member can make applying it fault or loop.
struct LoadResult {
    std::shared_ptr<const Grammar> grammar;
    std::string error;
};
LoadResult try_load_grammar(ByteView member);
// Its two halves: the decompressed bytes of a member (none when the stream is broken, has bytes
// after its end or unpacks to ten times the largest member), and the grammar those bytes hold.
std::optional<std::string> unpack_member(ByteView member);
LoadResult try_read_grammar(const std::string& bytes);

// One embedded grammar, loaded at its first dereference by exactly one thread.
class LazyGrammar {
public:
    constexpr explicit LazyGrammar(std::string_view file) : file_(file) {}
    LazyGrammar(const LazyGrammar&) = delete;
    LazyGrammar& operator=(const LazyGrammar&) = delete;

    const Grammar& operator*() const;
    std::string_view file() const { return file_; }
    bool loaded() const { return loaded_.load(std::memory_order_acquire); }

private:
    std::string_view file_;
    mutable std::once_flag once_;
    mutable std::shared_ptr<const Grammar> grammar_;
    mutable std::atomic<bool> loaded_{false};
};

namespace de { extern const LazyGrammar CLASSIFY, VERBALIZE; }
namespace en { extern const LazyGrammar CLASSIFY, VERBALIZE, POST; }
namespace es { extern const LazyGrammar CLASSIFY, VERBALIZE; }
namespace fr { extern const LazyGrammar CLASSIFY, VERBALIZE; }
namespace hi { extern const LazyGrammar CLASSIFY, VERBALIZE, POST; }
namespace ja { extern const LazyGrammar CLASSIFY, VERBALIZE; }
namespace zh { extern const LazyGrammar CLASSIFY, VERBALIZE; }

}  // namespace lexwright::fst
