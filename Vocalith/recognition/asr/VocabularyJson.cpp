#include "Vocalith/recognition/asr/VocabularyJson.h"

#include <algorithm>
#include <charconv>

#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "Vocalith/foundation/OutsideJson.h"

namespace vocalith {

namespace {

// A model's vocabulary has some hundred thousand pieces at most.
constexpr OutsideJsonBounds vocabularyJsonBounds{.maximumValues = std::size_t{1} << 22};

// "+12", "-3", "0"; nothing else.
std::optional<std::int64_t> tokenId(std::string_view key) {
    const bool negative = !key.empty() && key.front() == '-';
    if (!key.empty() && (key.front() == '+' || key.front() == '-')) key.remove_prefix(1);
    if (key.empty() || !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Parsed with its sign so that the most negative id fits.
    const std::string text = (negative ? "-" : "") + std::string(key);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Builds only the table: the file's tree would cost some 40 times its text. A key given twice counts
// by its last value, and two keys of one id by the later key in byte order, as in the tree.
class Reader {
public:
    bool null() { return value(nullptr); }
    bool boolean(bool) { return value(nullptr); }
    bool number_integer(nlohmann::json::number_integer_t) { return value(nullptr); }
    bool number_unsigned(nlohmann::json::number_unsigned_t) { return value(nullptr); }
    bool number_float(nlohmann::json::number_float_t, const nlohmann::json::string_t&) { return value(nullptr); }
    bool binary(nlohmann::json::binary_t&) { return value(nullptr); }
    bool string(nlohmann::json::string_t& text) { return value(&text); }
    bool start_object(std::size_t) { return open(Shape::object); }
    bool start_array(std::size_t) { return open(Shape::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(nlohmann::json::string_t& name) {
        if (depth_ == 1) key_ = std::move(name);
        return true;
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& e) {
        throw e;
    }

    std::optional<std::map<std::int64_t, std::string>> result() {
        if (shape_ == Shape::none || failed_ || !nonStrings_.empty()) return std::nullopt;
        if (shape_ == Shape::array) return std::move(array_);
        std::map<std::int64_t, std::string> vocabulary;
        for (auto& [id, entry] : byId_) vocabulary.emplace(id, std::move(entry.second));
        return vocabulary;
    }

private:
    enum class Shape { none, array, object };

    bool open(Shape shape) {
        if (++depth_ == 1) {
            shape_ = shape;
            return true;
        }
        if (depth_ == 2) return value(nullptr);
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }
    bool value(std::string* text) {
        if (depth_ != 1 || failed_) return true;
        if (shape_ == Shape::array) {
            if (!text) {
                failed_ = true;
                array_.clear();
            } else {
                array_.emplace(static_cast<std::int64_t>(array_.size()), std::move(*text));
            }
            return true;
        }
        if (!text) {
            nonStrings_.insert(key_);
            return true;
        }
        nonStrings_.erase(key_);
        if (const auto id = tokenId(key_)) {
            auto& entry = byId_[*id];
            if (entry.first.empty() || entry.first <= key_) entry = {key_, std::move(*text)};
        }
        return true;
    }

    int depth_ = 0;
    Shape shape_ = Shape::none;
    bool failed_ = false;
    std::string key_;
    std::map<std::int64_t, std::string> array_;
    std::map<std::int64_t, std::pair<std::string, std::string>> byId_;  // the key that gave each piece
    std::set<std::string> nonStrings_;  // keys whose last value is no string
};

}  // namespace

std::optional<std::map<std::int64_t, std::string>> parseVocabularyJson(std::string_view text) {
    Reader reader;
    parseOutsideJsonSax(text, &reader, vocabularyJsonBounds);
    return reader.result();
}

}  // namespace vocalith
