#include "Vocalith/recognition/ctc/CtcDecoding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vocalith {

namespace {

constexpr std::string_view wordMark = "\u2581";

// Sort keys: a NaN ranks with negative infinity, so every comparison is a strict weak order.
float rank(float v) { return std::isnan(v) ? negativeInfinity : v; }

// A prefix is a node of a trie of emitted ids: equal prefixes are equal node numbers, so a beam
// never copies or hashes its whole id sequence.
struct PrefixTrie {
    struct Node {
        int parent;
        int token;
    };
    std::vector<Node> nodes{{-1, -1}};  // node 0: the empty prefix

    int add(int parent, int token) {
        nodes.push_back({parent, token});
        return static_cast<int>(nodes.size()) - 1;
    }
    std::vector<int> ids(int node) const {
        std::vector<int> out;
        for (; node > 0; node = nodes[static_cast<std::size_t>(node)].parent)
            out.push_back(nodes[static_cast<std::size_t>(node)].token);
        std::reverse(out.begin(), out.end());
        return out;
    }
};

// A beam without strings: its prefix is a trie node, its word under construction the run of
// nodes from `wordFrom` to `node` (built as text only when the model scores it), and its
// previous word an interned number.
struct Hypothesis {
    int node = 0;
    int lastToken = -1;  // -1: empty prefix
    float pBlank = negativeInfinity;
    float pNonBlank = negativeInfinity;
    float lmScore = 0;
    int wordFrom = 0;   // node of the word's first piece; meaningless while wordBytes is 0
    int wordBytes = 0;  // length of the word under construction
    int prevWord = -1;  // interned; -1: none

    float totalAcoustic() const { return logAddExp(pBlank, pNonBlank); }
    float total() const { return totalAcoustic() + lmScore; }
};

struct Piece {
    std::string text;
    bool startsWord = false;
    std::string tail;  // without the word mark, when it starts a word
};

// Keeps the trie to the nodes live beams use; parents precede children, so numbering the live
// nodes in their old order keeps that true and the result independent of anything but the input.
void compact(PrefixTrie& trie, std::vector<Hypothesis>& beams) {
    std::vector<int> newId(trie.nodes.size(), -1);
    newId[0] = 0;
    for (const auto& b : beams)
        for (int n = b.node; n > 0 && newId[static_cast<std::size_t>(n)] < 0; n = trie.nodes[static_cast<std::size_t>(n)].parent)
            newId[static_cast<std::size_t>(n)] = 0;
    PrefixTrie kept;
    for (std::size_t n = 1; n < trie.nodes.size(); ++n)
        if (newId[n] == 0) newId[n] = kept.add(newId[static_cast<std::size_t>(trie.nodes[n].parent)], trie.nodes[n].token);
    for (auto& b : beams) {
        b.node = newId[static_cast<std::size_t>(b.node)];
        // The word's first node lies on the beam's path, so it is live; 0 stays 0.
        if (b.wordBytes > 0) b.wordFrom = newId[static_cast<std::size_t>(b.wordFrom)];
    }
    trie = std::move(kept);
}

}  // namespace

float CtcBeam::totalAcoustic() const { return logAddExp(pBlank, pNonBlank); }

std::optional<int> CtcBeam::lastToken() const {
    if (prefix.empty()) return std::nullopt;
    return prefix.back();
}

float logAddExp(float a, float b) {
    if (a == negativeInfinity) return b;
    if (b == negativeInfinity) return a;
    const float m = a > b ? a : b;
    return m + std::log(std::exp(a - m) + std::exp(b - m));
}

std::string decodeCtcTokenIds(const std::vector<int>& ids, const CtcVocabulary& vocabulary) {
    std::string joined;
    for (const int id : ids)
        if (const auto it = vocabulary.find(id); it != vocabulary.end()) joined += it->second;
    std::string text;
    text.reserve(joined.size());
    for (std::size_t i = 0; i < joined.size();) {
        if (std::string_view(joined).substr(i, wordMark.size()) == wordMark) {
            text += ' ';
            i += wordMark.size();
        } else {
            text += joined[i++];
        }
    }
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

std::string ctcGreedyDecode(const CtcLogProbs& logProbs, const CtcVocabulary& vocabulary, int blankId) {
    std::vector<int> emitted;
    int previous = -1;
    for (const auto& row : logProbs) {
        if (row.empty()) continue;
        // The first of equal maxima; comparisons with NaN never win.
        int token = 0;
        for (std::size_t v = 1; v < row.size(); ++v)
            if (row[v] > row[static_cast<std::size_t>(token)]) token = static_cast<int>(v);
        if (token != blankId && token != previous) emitted.push_back(token);
        previous = token;
    }
    return decodeCtcTokenIds(emitted, vocabulary);
}

namespace {

// Rows of a float32 [1, T, V] array (the first batch item).
std::pair<std::int64_t, std::int64_t> checkedShape(const platform::ml::MLMultiArray& array) {
    const auto& shape = array.shape();
    if (shape.size() != 3 || array.dataType() != platform::ml::MLMultiArrayDataType::float32 || shape[0] < 1 ||
        !array.isContiguous())
        throw std::invalid_argument("CTC log-probabilities must be a contiguous float32 array of shape [1, T, V], not " +
                                    platform::ml::describeShape(shape));
    return {shape[1], shape[2]};
}

}  // namespace

std::string ctcGreedyDecode(const platform::ml::MLMultiArray& logProbs, const CtcVocabulary& vocabulary, int blankId) {
    const auto [frames, width] = checkedShape(logProbs);
    const float* data = logProbs.data<float>();
    std::vector<int> emitted;
    int previous = -1;
    for (std::int64_t t = 0; t < frames; ++t) {
        if (width == 0) continue;
        const float* row = data + t * width;
        float best = negativeInfinity;
        int token = 0;
        for (std::int64_t v = 0; v < width; ++v)
            if (row[v] > best) best = row[v], token = static_cast<int>(v);
        if (token != blankId && token != previous) emitted.push_back(token);
        previous = token;
    }
    return decodeCtcTokenIds(emitted, vocabulary);
}

// Tie rule. Beams are visited in the order of the beam set, which is sorted by total, highest
// first, with a stable sort; within a beam the blank extension comes first, then the candidate
// tokens in their order (higher log-probability first, lower id first among equals). When two
// contributions reach one prefix in a frame, the first in this visiting order creates its entry
// and its language-model state (score, word pieces, previous word) stays; later ones only add
// their probabilities. Next beams of equal total keep the order in which their prefixes were
// first reached, and the final pick is the first beam of the highest total. So the output
// depends only on the input, never on hash or memory order.
std::string ctcBeamSearch(const CtcLogProbs& logProbs, const CtcVocabulary& vocabulary, const ARPALanguageModel* lm,
                          int beamWidth, float lmWeight, float wordBonus, int blankId, int tokenCandidates) {
    if (beamWidth < 0 || tokenCandidates < 0)
        throw std::invalid_argument("CTC beam search: the beam width and the token-candidate count must not be negative");
    if (logProbs.empty() || logProbs.front().empty()) return {};
    const std::size_t width = logProbs.front().size();
    for (const auto& row : logProbs)
        if (row.size() != width) throw std::invalid_argument("CTC beam search: every row must be as long as the first");

    std::vector<Piece> pieces(width);
    for (std::size_t v = 0; v < width; ++v) {
        const auto it = vocabulary.find(static_cast<int>(v));
        if (it == vocabulary.end()) continue;
        auto& p = pieces[v];
        p.text = it->second;
        p.startsWord = std::string_view(p.text).starts_with(wordMark);
        if (p.startsWord) p.tail = p.text.substr(wordMark.size());
    }
    const bool blankInRange = blankId >= 0 && static_cast<std::size_t>(blankId) < width;

    // The best `keep` tokens of a frame, ordered by log-probability, then id.
    const std::size_t keep =
        std::min(width - (blankInRange ? 1 : 0), static_cast<std::size_t>(tokenCandidates));
    std::vector<int> candidates;
    candidates.reserve(keep + 1);

    PrefixTrie trie;
    std::vector<Hypothesis> beams(1);
    beams[0].pBlank = 0;
    std::vector<Hypothesis> next;
    std::vector<int> slot;  // node -> index in `next`, -1 when the node has no entry this frame
    const auto pairKey = [](int a, int b) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
    };
    std::vector<std::size_t> order;
    std::vector<float> totals;
    std::size_t compactAt = 1u << 20;

    // Words are interned, and each (word, previous word) is scored by the model once.
    std::unordered_map<std::string, int> wordIds;
    std::vector<std::string> wordTexts;
    std::unordered_map<std::uint64_t, float> scores;
    std::string text;
    std::vector<int> tokens;
    const auto completedWord = [&](const Hypothesis& h) {
        tokens.clear();
        for (int n = h.node;; n = trie.nodes[static_cast<std::size_t>(n)].parent) {
            tokens.push_back(trie.nodes[static_cast<std::size_t>(n)].token);
            if (n == h.wordFrom) break;
        }
        text.clear();
        for (auto t = tokens.rbegin(); t != tokens.rend(); ++t) {
            const auto& piece = pieces[static_cast<std::size_t>(*t)];
            text += t == tokens.rbegin() && piece.startsWord ? piece.tail : piece.text;
        }
        const auto [it, added] = wordIds.try_emplace(text, static_cast<int>(wordTexts.size()));
        if (added) wordTexts.push_back(text);
        return it->second;
    };
    const auto wordScore = [&](int word, int prev) {
        const auto [it, added] = scores.try_emplace(pairKey(word, prev), 0.0f);
        if (added)
            it->second = lm->score(wordTexts[static_cast<std::size_t>(word)],
                                   prev < 0 ? std::nullopt
                                            : std::optional<std::string>(wordTexts[static_cast<std::size_t>(prev)]));
        return it->second;
    };

    for (const auto& row : logProbs) {
        const float blank = blankInRange ? row[static_cast<std::size_t>(blankId)] : negativeInfinity;
        candidates.clear();
        const auto better = [&](int a, int b) {
            const float ra = rank(row[static_cast<std::size_t>(a)]), rb = rank(row[static_cast<std::size_t>(b)]);
            return ra != rb ? ra > rb : a < b;
        };
        if (keep > 0)
            for (int v = 0; v < static_cast<int>(width); ++v) {
                if (v == blankId) continue;
                if (candidates.size() == keep && !better(v, candidates.back())) continue;
                if (candidates.size() == keep) candidates.pop_back();
                candidates.insert(std::upper_bound(candidates.begin(), candidates.end(), v, better), v);
            }

        for (const auto& h : next) slot[static_cast<std::size_t>(h.node)] = -1;
        next.clear();
        // The node of a current beam that extends `parent` by `token`, else -1. Beams are few.
        const auto childOf = [&](int parent, int token) {
            for (const auto& b : beams)
                if (b.lastToken == token && b.node > 0 && trie.nodes[static_cast<std::size_t>(b.node)].parent == parent)
                    return b.node;
            return -1;
        };

        // Adds probabilities to the entry of `node`, or creates it from `made` when it is new.
        const auto reach = [&](int node, float pBlank, float pNonBlank, auto&& made) {
            if (slot.size() < trie.nodes.size()) slot.resize(trie.nodes.size() + trie.nodes.size() / 2 + 64, -1);
            if (const int at = slot[static_cast<std::size_t>(node)]; at >= 0) {
                auto& e = next[static_cast<std::size_t>(at)];
                e.pBlank = logAddExp(e.pBlank, pBlank);
                e.pNonBlank = logAddExp(e.pNonBlank, pNonBlank);
                return;
            }
            slot[static_cast<std::size_t>(node)] = static_cast<int>(next.size());
            Hypothesis h = made();
            h.node = node;
            h.pBlank = pBlank;
            h.pNonBlank = pNonBlank;
            next.push_back(h);
        };

        for (const auto& beam : beams) {
            const float acoustic = beam.totalAcoustic();
            const auto same = [&] { return beam; };
            reach(beam.node, acoustic + blank, negativeInfinity, same);
            for (const int c : candidates) {
                const float q = row[static_cast<std::size_t>(c)];
                const int node = childOf(beam.node, c);
                // The language-model step, taken only when the extension is a new entry.
                const auto extended = [&] {
                    Hypothesis h = beam;
                    h.lastToken = c;
                    if (!lm) return h;
                    const auto& piece = pieces[static_cast<std::size_t>(c)];
                    const int self = static_cast<int>(trie.nodes.size()) - 1;  // the node made for this extension
                    const int at = node >= 0 ? node : self;
                    if (piece.startsWord) {
                        if (beam.wordBytes > 0) {
                            const int word = completedWord(beam);
                            h.lmScore += lmWeight * wordScore(word, beam.prevWord) + wordBonus;
                            h.prevWord = word;
                        }
                        h.wordFrom = at;
                        h.wordBytes = static_cast<int>(piece.tail.size());
                    } else {
                        if (beam.wordBytes == 0) h.wordFrom = at;
                        h.wordBytes = beam.wordBytes + static_cast<int>(piece.text.size());
                    }
                    return h;
                };
                const auto extensionNode = [&] { return node >= 0 ? node : trie.add(beam.node, c); };
                if (c == beam.lastToken) {
                    reach(beam.node, negativeInfinity, beam.pNonBlank + q, same);
                    reach(extensionNode(), negativeInfinity, beam.pBlank + q, extended);
                } else {
                    reach(extensionNode(), negativeInfinity, acoustic + q, extended);
                }
            }
        }

        order.resize(next.size());
        totals.resize(next.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i, totals[i] = rank(next[i].total());
        // Highest total first, equal totals in the order first reached: a stable sort of the
        // best `beamWidth`, without the stable sort's buffer.
        const auto kept = std::min(order.size(), static_cast<std::size_t>(beamWidth));
        std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kept), order.end(),
                          [&](std::size_t a, std::size_t b) { return totals[a] != totals[b] ? totals[a] > totals[b] : a < b; });
        order.resize(kept);
        beams.clear();
        for (const std::size_t i : order) beams.push_back(next[i]);
        if (trie.nodes.size() > compactAt) {
            for (const auto& h : next) slot[static_cast<std::size_t>(h.node)] = -1;
            next.clear();
            compact(trie, beams);
            slot.assign(trie.nodes.size(), -1);
            compactAt = 2 * trie.nodes.size() + (1u << 20);
        }
    }

    if (lm)
        for (auto& b : beams)
            if (b.wordBytes > 0) b.lmScore += lmWeight * wordScore(completedWord(b), b.prevWord) + wordBonus;
    const Hypothesis* best = nullptr;
    for (const auto& b : beams)
        if (!best || rank(b.total()) > rank(best->total())) best = &b;
    return best ? decodeCtcTokenIds(trie.ids(best->node), vocabulary) : std::string();
}

std::string ctcBeamSearch(const platform::ml::MLMultiArray& logProbs, const CtcVocabulary& vocabulary,
                          const ARPALanguageModel* lm, int beamWidth, float lmWeight, float wordBonus, int blankId,
                          int tokenCandidates) {
    const auto [frames, width] = checkedShape(logProbs);
    const float* data = logProbs.data<float>();
    CtcLogProbs rows(static_cast<std::size_t>(frames));
    for (std::int64_t t = 0; t < frames; ++t) rows[static_cast<std::size_t>(t)].assign(data + t * width, data + (t + 1) * width);
    return ctcBeamSearch(rows, vocabulary, lm, beamWidth, lmWeight, wordBonus, blankId, tokenCandidates);
}

}  // namespace vocalith
