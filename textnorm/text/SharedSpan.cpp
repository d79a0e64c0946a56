/*
 * Answers questions about pieces of one text from work done once for the whole of it. A span links
 * itself in as the thread's open one, and reset lower-cases and splits its text. Each query then
 * turns the piece's address into an offset, which serves the text and its lower-cased copy alike
 * because both have the same byte length. Results per word test and phrase set are computed on
 * first use and kept until the next reset. The free functions at the end ask the open span and
 * fall back when it has no answer.
 */
#include "textnorm/text/SharedSpan.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "textnorm/text/TextHelpers.h"

namespace lexwright {

namespace {

// Head of a chain linked through outer_. Spans must close in the reverse order of opening, on the
// thread that opened them, or this would point at a closed one.
thread_local const SharedSpan* open_span = nullptr;

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// True when `piece` lies within `whole`; its offset in `at`.
bool within(std::string_view whole, std::string_view piece, std::size_t& at) {
    // The piece may belong to an unrelated buffer, where the built-in <= on pointers has no
    // specified result; std::less_equal still gives a total order.
    const std::less_equal<const char*> le;
    if (!le(whole.data(), piece.data()) || !le(piece.data(), whole.data() + whole.size())) return false;
    at = static_cast<std::size_t>(piece.data() - whole.data());
    return piece.size() <= whole.size() - at;
}

}  // namespace

SharedSpan::SharedSpan(std::string_view text) : outer_(open_span) {
    open_span = this;
    reset(text);
}

void SharedSpan::reset(std::string_view text) {
    text_ = text;
    shared_ = false;  // first: the split below must not read the words it is finding
    words_.clear();
    // Only the counts go back to zero. The entries stay with their buffers for reuse, so nothing
    // at or past the count may be read.
    marks_used_ = 0;
    places_used_ = 0;
    // Marks and places store offsets and word indexes in 32 bits, so a longer text stays unshared.
    if (text.empty() || text.size() > std::numeric_limits<std::uint32_t>::max()) return;
    lowered_.assign(text);
    if (!latin1_lower_in_place(lowered_)) return;
    ascii_ = true;
    latin1_capitals_ = false;
    first_non_ascii_ = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) < 0x80) continue;
        if (ascii_) first_non_ascii_ = i;
        ascii_ = false;
        // Lower-casing here keeps each byte position, so equal indexes compare the same character:
        // "É" (C3 89) becomes "é" (C3 A9) and differs in its second byte.
        if (text[i] != lowered_[i]) latin1_capitals_ = true;
    }
    split_whitespace_into(text, words_);
    shared_ = true;
}

SharedSpan::~SharedSpan() { open_span = outer_; }

const SharedSpan* SharedSpan::current() { return open_span; }

std::optional<std::size_t> SharedSpan::offset_of(std::string_view piece) const {
    if (!shared_ || piece.empty()) return std::nullopt;
    std::size_t at = 0;
    if (!within(text_, piece, at) && !within(lowered_, piece, at)) return std::nullopt;
    // A piece cut inside a character reads differently on its own.
    if (is_continuation(text_[at])) return std::nullopt;
    const std::size_t end = at + piece.size();
    if (end < text_.size() && is_continuation(text_[end])) return std::nullopt;
    return at;
}

std::optional<std::string_view> SharedSpan::lowered(std::string_view piece) const {
    const auto at = offset_of(piece);
    if (!at) return std::nullopt;
    return std::string_view(lowered_).substr(*at, piece.size());
}

std::optional<std::string_view> SharedSpan::ascii_lowered(std::string_view piece) const {
    // ascii_lower leaves capitals beyond ASCII as they are; a lower-cased piece has none left.
    std::size_t at = 0;
    // The flag covers the whole text, so with "É" anywhere in it even a plain ASCII piece of the
    // original gets no answer, and the caller lower-cases it itself.
    if (latin1_capitals_ && !within(lowered_, piece, at)) return std::nullopt;
    return lowered(piece);
}

bool SharedSpan::split_into(std::string_view piece, std::vector<std::string_view>& words) const {
    const auto at = offset_of(piece);
    if (!at) return false;
    const std::size_t begin = *at, end = begin + piece.size();
    const auto word_begin = [&](std::string_view w) { return static_cast<std::size_t>(w.data() - text_.data()); };
    // The first word that ends after the piece begins.
    auto it = std::upper_bound(words_.begin(), words_.end(), begin, [&](std::size_t offset, std::string_view w) {
        return offset < word_begin(w) + w.size();
    });
    // Words that cross an edge of the piece are clipped to it: in "red blue" the piece "ed bl"
    // covers offsets 1 to 6 and gives "ed" and "bl".
    for (; it != words_.end() && word_begin(*it) < end; ++it) {
        const std::size_t from = std::max(word_begin(*it), begin);
        const std::size_t to = std::min(word_begin(*it) + it->size(), end);
        // Cut from `piece`, not from text_, so the words point into the buffer the caller passed
        // and keep its casing.
        words.push_back(piece.substr(from - begin, to - from));
    }
    return true;
}

std::optional<bool> SharedSpan::holds_word(std::string_view piece, WordTest test) const {
    const auto at = offset_of(piece);
    if (!at) return std::nullopt;
    const Marks* marks = nullptr;
    for (std::size_t i = 0; i < marks_used_ && !marks; ++i)
        if (marks_[i].test == test) marks = &marks_[i];
    if (!marks) {
        if (marks_used_ == marks_.size()) marks_.emplace_back();
        Marks& fresh = marks_[marks_used_++];
        fresh.test = test;
        // The extra last entry answers for a piece in which no word begins, where the search below
        // ends at words_.size().
        fresh.next.resize(words_.size() + 1);
        auto next = static_cast<std::uint32_t>(words_.size());
        fresh.next[words_.size()] = next;
        // Filled from the back so that each entry can take over the one after it: with three words
        // of which only the second passes, next is 1, 1, 3, 3.
        for (std::size_t k = words_.size(); k > 0;) {
            --k;
            const std::size_t begin = static_cast<std::size_t>(words_[k].data() - text_.data());
            if (test(std::string_view(lowered_).substr(begin, words_[k].size()))) next = static_cast<std::uint32_t>(k);
            fresh.next[k] = next;
        }
        marks = &fresh;
    }
    const auto word_begin = [&](std::string_view w) { return static_cast<std::size_t>(w.data() - text_.data()); };
    // The first word that begins within the piece, then the first marked one from there.
    const auto first = std::lower_bound(words_.begin(), words_.end(), *at,
                                        [&](std::string_view w, std::size_t offset) { return word_begin(w) < offset; });
    const std::uint32_t k = marks->next[static_cast<std::size_t>(first - words_.begin())];
    // Looking at the first marked word is enough: words are in order and do not overlap, so if it
    // ends past the piece, every later one does too.
    return k < words_.size() && word_begin(words_[k]) + words_[k].size() <= *at + piece.size();
}

std::optional<bool> SharedSpan::holds_phrase(std::string_view piece, const PhraseSet& set) const {
    const auto at = offset_of(piece);
    if (!at) return std::nullopt;
    const std::size_t begin = *at, end = begin + piece.size();
    if (set.ascii_only && end > first_non_ascii_) return std::nullopt;
    const Places* found = nullptr;
    for (std::size_t i = 0; i < places_used_ && !found; ++i)
        if (places_[i].set == &set) found = &places_[i];
    if (!found) {
        if (places_used_ == places_.size()) places_.emplace_back();
        Places& fresh = places_[places_used_++];
        fresh.set = &set;
        fresh.places.clear();
        const std::string_view text = lowered_;
        for (std::string_view phrase : set.phrases) {
            // An empty phrase would be found at every offset.
            if (phrase.empty()) continue;
            // The search moves on by one byte, not by the phrase's length, so overlapping finds
            // count: "a a" occurs in "a a a" at 0 and at 2.
            for (std::size_t p = text.find(phrase); p != std::string_view::npos; p = text.find(phrase, p + 1)) {
                const std::size_t q = p + phrase.size();
                fresh.places.push_back(Place{static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(q),
                                             p == 0 || set.boundary(text[p - 1]),
                                             q == text.size() || set.boundary(text[q])});
            }
        }
        // Places were added phrase by phrase; the binary search below needs them in order of their
        // starts.
        std::sort(fresh.places.begin(), fresh.places.end(),
                  [](const Place& a, const Place& b) { return a.begin < b.begin; });
        found = &fresh;
    }
    // A place inside the piece counts where each of its ends is an end of the piece or a boundary.
    auto it = std::lower_bound(found->places.begin(), found->places.end(), begin,
                               [](const Place& place, std::size_t offset) { return place.begin < offset; });
    for (; it != found->places.end() && it->begin < end; ++it) {
        // Not a break: a shorter phrase that begins at the same place or later may still fit.
        if (it->end > end) continue;
        if ((it->left || it->begin == begin) && (it->right || it->end == end)) return true;
    }
    return false;
}

bool shared_span_holds_word(std::string_view text, SharedSpan::WordTest test) {
    const SharedSpan* span = SharedSpan::current();
    return span && span->holds_word(text, test).value_or(false);
}

// The first word is tested as it stands, so `text` must already be lower-cased.
bool text_holds_word(std::string_view text, SharedSpan::WordTest test) {
    std::size_t pos = 0;
    const std::string_view first = next_word(text, pos);
    if (first.empty()) return false;
    if (test(first)) return true;
    // A text of one word holds no other.
    return !next_word(text, pos).empty() && shared_span_holds_word(text, test);
}

std::optional<bool> shared_span_holds_phrase(std::string_view text, const SharedSpan::PhraseSet& set) {
    const SharedSpan* span = SharedSpan::current();
    if (!span) return std::nullopt;
    return span->holds_phrase(text, set);
}

// The view points into the open span or into `buffer`, so it lasts only until that span is reset
// or closed, or the buffer changes.
std::string_view lower_view(std::string_view text, std::string& buffer) {
    if (const SharedSpan* span = SharedSpan::current()) {
        if (const auto lowered = span->lowered(text)) return *lowered;
    }
    buffer = to_lower(text);
    return buffer;
}

}  // namespace lexwright
