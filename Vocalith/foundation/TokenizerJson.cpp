/*
 * Turns JSON parser events into lookup tables without building the whole document. One reader
 * keeps a stack of frames, one per open container, whose role tells what the next value means; the
 * other needs just a nesting depth, since it keeps a single flat object. In both, a key event
 * stores the name and the value event that follows uses it up. Handlers return true to keep the
 * parse going, and syntax errors leave as exceptions.
 */
#include "Vocalith/foundation/TokenizerJson.h"

namespace vocalith {

namespace {

using json = nlohmann::json;

// Follows the path of each value, so that only the members kept are built.
class TokenizerJsonReader {
public:
    // Both references are kept, so the tables and options must outlive the reader.
    TokenizerJsonReader(TokenizerJsonTables& tables, const TokenizerJsonOptions& options)
        : t_(tables), options_(options) {}

    bool null() { return scalar(json(nullptr)); }
    bool boolean(bool v) { return scalar(json(v)); }
    bool number_integer(json::number_integer_t v) { return scalar(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return scalar(json(v)); }
    bool number_float(json::number_float_t v, const json::string_t&) { return scalar(json(v)); }
    bool string(json::string_t& v) { return scalar(json(std::move(v))); }
    bool binary(json::binary_t&) { return scalar(json()); }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(json::string_t& name) {
        // A key event comes only inside an object, so a frame is open here.
        Frame& f = frames_.back();
        if (f.role == Role::skip) return true;
        if (f.role == Role::root) {
            if (name == "model") {
                // Clearing happens at the key, before its value is known. A second "model"
                // therefore wipes what the first one left, even if the new value is a number or an
                // array.
                t_.modelIsObject = t_.vocabIsObject = t_.mergesIsArray = false;
                t_.vocab.clear();
                t_.nonIntegerVocab.clear();
                resetMerges();
                t_.modelType.reset();
            } else if (name == "added_tokens") {
                t_.addedTokensAreObjects = t_.malformedAddedToken = false;
                t_.addedTokens.clear();
            } else if (name == "pre_tokenizer") {
                t_.preTokenizer = nullptr;
            }
        } else if (f.role == Role::model) {
            if (name == "vocab") {
                t_.vocabIsObject = false;
                t_.vocab.clear();
                t_.nonIntegerVocab.clear();
            } else if (name == "merges") {
                t_.mergesIsArray = false;
                resetMerges();
            } else if (name == "type") {
                t_.modelType.reset();
            }
        }
        f.key = std::move(name);
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& e) {
        // Being a template, this sees the exception's own type, so the throw doesn't slice it to a
        // base class.
        throw e;
    }

private:
    // What an open container is to the reader. Everything nested in a `skip` container is `skip`
    // as well, which is how unwanted subtrees pass without being stored.
    enum class Role { skip, root, model, vocab, merges, mergePair, addedTokens, addedToken, tree };
    struct Frame {
        Role role = Role::skip;
        std::string key;
        // A merge pair: its rank, its strings, its element count, whether all were strings.
        std::int64_t rank = 0;
        std::string first, second;
        int count = 0;
        bool strings = true;
        // An added token: its content and id as last given.
        std::optional<std::string> content;
        std::optional<std::int64_t> id;
    };

    // The role of a value given where it stands.
    Role roleHere() const {
        if (frames_.empty()) return Role::root;
        const Frame& f = frames_.back();
        switch (f.role) {
            case Role::root:
                if (f.key == "model") return Role::model;
                if (f.key == "added_tokens") return Role::addedTokens;
                if (f.key == "pre_tokenizer") return Role::tree;
                return Role::skip;
            case Role::model:
                if (f.key == "vocab") return Role::vocab;
                if (f.key == "merges") return Role::merges;
                return Role::skip;
            case Role::merges: return Role::mergePair;
            case Role::addedTokens: return Role::addedToken;
            case Role::tree: return Role::tree;
            // Containers inside a vocabulary, a merge pair or an added token hold nothing that is
            // kept.
            default: return Role::skip;
        }
    }

    bool open(bool object) {
        Role role = roleHere();
        if (role == Role::tree) {
            json& slot = treeSlot();
            slot = object ? json::object() : json::array();
            // These pointers stay valid although arrays may reallocate: an array grows only when
            // its next element starts, and by then the pointers into earlier elements have been
            // popped.
            tree_.push_back(&slot);
        } else {
            // Must run before the new frame is pushed, because it acts on the parent, which is
            // still the top of the stack.
            valueSeen(object, nullptr);
            if (role == Role::root) {
                t_.rootIsObject = object;
                if (!object) role = Role::skip;
            } else if ((role == Role::model || role == Role::vocab || role == Role::addedToken) != object ||
                       (role == Role::merges || role == Role::mergePair || role == Role::addedTokens) == object) {
                // The container is of the wrong kind for its place, such as an array for "vocab"
                // or an object for "merges". Its contents are ignored and the matching flag below
                // stays false.
                role = Role::skip;
            }
            if (role == Role::model) t_.modelIsObject = true;
            if (role == Role::vocab) t_.vocabIsObject = true;
            if (role == Role::merges) t_.mergesIsArray = true;
            if (role == Role::addedTokens) t_.addedTokensAreObjects = true;
        }
        Frame& frame = frames_.emplace_back();
        frame.role = role;
        // For a merge pair, valueSeen has already counted this entry, hence the minus one. The
        // third merge moves position_ from 2 to 3 and gets rank 2. Other roles don't use the
        // value.
        frame.rank = position_ - 1;
        return true;
    }

    bool close() {
        Frame& f = frames_.back();
        if (f.role == Role::tree) tree_.pop_back();
        // Pairs with one, three or more elements, or with a non-string, add no rank. ["a", "b"] at
        // rank 2 is stored as "a b" with 2, the same key a plain string "a b" would give.
        if (f.role == Role::mergePair && f.count == 2 && f.strings && !options_.mergesInOrder)
            t_.mergeRanks.insert_or_assign(f.first + " " + f.second, f.rank);
        if (f.role == Role::addedToken) {
            if (f.content && f.id) {
                // Once a non-object has been met in the array the flag is false, so later tokens
                // aren't added to the list that valueSeen emptied.
                if (t_.addedTokensAreObjects) t_.addedTokens.emplace_back(std::move(*f.content), *f.id);
            } else {
                t_.malformedAddedToken = true;
            }
        }
        frames_.pop_back();
        return true;
    }

    // What a value does to the container it stands in, a container's value included.
    // `value` is null for a container.
    void valueSeen(bool object, json* value) {
        if (frames_.empty()) return;
        Frame& f = frames_.back();
        switch (f.role) {
            case Role::vocab: {
                // A container has no id, so it lands among the non-integer entries like any other
                // unsuitable value.
                const std::optional<std::int64_t> id = value ? options_.id(*value) : std::nullopt;
                if (id) {
                    // Erase before the key is moved from. Together the two branches keep a token
                    // in exactly one of the tables, the one its last value calls for.
                    t_.nonIntegerVocab.erase(f.key);
                    t_.vocab.insert_or_assign(std::move(f.key), *id);
                } else {
                    t_.vocab.erase(f.key);
                    t_.nonIntegerVocab.insert(std::move(f.key));
                }
                break;
            }
            case Role::model:
                if (f.key == "type" && value && value->is_string()) t_.modelType = std::move(value->get_ref<std::string&>());
                break;
            case Role::merges:
                if (!value || !value->is_string()) {
                    // Pairs written as arrays clear this flag too, even though close() may still
                    // rank them.
                    t_.mergesAreStrings = false;
                } else if (options_.mergesInOrder) {
                    t_.mergeStrings.push_back(std::move(value->get_ref<std::string&>()));
                } else {
                    t_.mergeRanks.insert_or_assign(std::move(value->get_ref<std::string&>()), position_);
                }
                // Skipped entries count as well, so the ranks of later merges match their
                // positions in the file.
                ++position_;
                break;
            case Role::mergePair:
                // Counting goes on past two so that close() can tell a longer array from a true
                // pair.
                ++f.count;
                if (!value || !value->is_string()) {
                    f.strings = false;
                } else if (f.count == 1) {
                    f.first = std::move(value->get_ref<std::string&>());
                } else if (f.count == 2) {
                    f.second = std::move(value->get_ref<std::string&>());
                }
                break;
            case Role::addedTokens:
                if (!object) {
                    t_.addedTokensAreObjects = false;
                    t_.addedTokens.clear();
                }
                break;
            case Role::addedToken:
                if (f.key == "content") {
                    // A repeated "content" that is not a string takes back the earlier one, which
                    // leaves the token malformed when it closes.
                    f.content.reset();
                    if (value && value->is_string()) f.content = std::move(value->get_ref<std::string&>());
                } else if (f.key == "id") {
                    f.id = value ? options_.id(*value) : std::nullopt;
                }
                break;
            default: break;
        }
    }

    bool scalar(json value) {
        const Role role = roleHere();
        if (role == Role::tree) {
            treeSlot() = std::move(value);
        } else {
            // With no frame open, this scalar is the whole document.
            if (role == Role::root) t_.rootIsObject = false;
            valueSeen(false, &value);
        }
        return true;
    }

    // Where the next value of the kept tree goes.
    json& treeSlot() {
        // No kept container is open, so the value is that of "pre_tokenizer" itself.
        if (tree_.empty()) return t_.preTokenizer;
        json& parent = *tree_.back();
        if (parent.is_array()) return parent.emplace_back();
        // The top frame is still the parent's here, as open() pushes the child's frame after
        // taking the slot. A repeated key yields the same slot, which the caller overwrites.
        return parent[frames_.back().key];
    }

    void resetMerges() {
        t_.mergeRanks.clear();
        t_.mergeStrings.clear();
        t_.mergesAreStrings = true;
        position_ = 0;
    }

    TokenizerJsonTables& t_;
    const TokenizerJsonOptions& options_;
    std::vector<Frame> frames_;
    std::vector<json*> tree_;
    // Index of the next entry of "merges", counted from zero and set back by resetMerges.
    std::int64_t position_ = 0;
};

// The members of the top object; a member named twice counts by its last value.
class IdTableReader {
public:
    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(json(v)); }
    bool number_integer(json::number_integer_t v) { return value(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return value(json(v)); }
    bool number_float(json::number_float_t v, const json::string_t&) { return value(json(v)); }
    // A string can't be an id, so null stands in for it and is recorded as no integer; the text is
    // not copied.
    bool string(json::string_t&) { return value(nullptr); }
    bool binary(json::binary_t&) { return value(nullptr); }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(json::string_t& name) {
        // Keys of nested objects are passed over, or they would replace the name of the entry
        // being read.
        if (depth_ == 1) key_ = std::move(name);
        return true;
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& e) {
        throw e;
    }

    bool isObject = false;
    std::map<std::string, std::optional<std::int64_t>> entries;

private:
    bool open(bool object) {
        if (depth_ == 0) isObject = object;
        // Records a container as an entry without an id. This has to precede the depth increase,
        // since value() ignores everything deeper than level one.
        if (depth_ == 1) value(nullptr);
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }
    bool value(const json& v) {
        // The depth test also drops a scalar at the top, and the isObject test drops the elements
        // of a top-level array.
        if (depth_ == 1 && isObject) entries.insert_or_assign(std::move(key_), v.is_null() ? std::nullopt : jsonInteger(v));
        return true;
    }

    int depth_ = 0;
    std::string key_;
};

}  // namespace

std::optional<std::map<std::string, std::optional<std::int64_t>>> readTokenIdTable(std::string_view text) {
    IdTableReader reader;
    parseOutsideJsonSax(text, &reader, OutsideJsonBounds{});
    if (!reader.isObject) return std::nullopt;
    // The explicit move is needed because `entries` is a member, which a return statement would
    // otherwise copy.
    return std::move(reader.entries);
}

TokenizerJsonTables readTokenizerJson(std::string_view text, const TokenizerJsonOptions& options) {
    TokenizerJsonTables tables;
    TokenizerJsonReader reader(tables, options);
    parseOutsideJsonSax(text, &reader, tokenizerJsonBounds);
    return tables;
}

}  // namespace vocalith
