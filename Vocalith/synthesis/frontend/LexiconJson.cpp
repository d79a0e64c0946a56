/*
 * Reads a lexicon's JSON as a stream of parser callbacks and hands each wanted table entry or list
 * string to the caller's handlers. readLexiconJson ties a Reader to the parser; the Reader knows
 * its place from a depth counter, the current member and the depth where a skip began, and its
 * callbacks decide by these. Handlers run while the parse is under way, so some may already have
 * been called when a later failure is recorded. A callback that returns false stops the parse,
 * with the reason left in the result, which describeLexiconJsonFailure puts into words.
 */
#include "Vocalith/synthesis/frontend/LexiconJson.h"

#include <nlohmann/json.hpp>

#include <utility>

#include "Vocalith/foundation/OutsideJson.h"

namespace vocalith {

namespace {

using Failure = LexiconJsonFailure;
using Presence = LexiconJsonResult::Presence;
using Shape = LexiconJsonMember::Shape;

// Keeps a view of the members and references to the handlers and the result, so all of them must
// outlive the parse.
class Reader : public nlohmann::json_sax<nlohmann::json> {
public:
    Reader(std::span<const LexiconJsonMember> members, const LexiconJsonHandlers& handlers, LexiconJsonResult& result)
        : members_(members), handlers_(handlers), result_(result) {
        result_.members.assign(members.size(), Presence::absent);
    }

    bool null() override { return scalar(true); }
    bool boolean(bool) override { return scalar(false); }
    bool number_integer(number_integer_t) override { return scalar(false); }
    bool number_unsigned(number_unsigned_t) override { return scalar(false); }
    bool number_float(number_float_t, const string_t&) override { return scalar(false); }
    bool binary(binary_t&) override { return scalar(false); }

    bool string(string_t& text) override {
        // Under a skip or outside the top object, a string goes through the same checks as a
        // number.
        if (skipping() || depth_ == 0) return scalar(false);
        if (inEntry()) {
            pieces_.push_back(std::move(text));
            return true;
        }
        if (inList()) {
            if (handlers_.item) handlers_.item(*member_, text);
            return true;
        }
        return scalar(false);
    }

    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }

    bool key(string_t& name) override {
        if (skipping()) return true;
        if (depth_ == 1) {
            member_.reset();
            // A name nobody asked for leaves member_ empty, which makes open() skip its container
            // and scalar() ignore its plain value. If members_ holds a name twice, the last one
            // wins.
            for (std::size_t i = 0; i < members_.size(); ++i)
                if (members_[i].name == name) member_ = i;
        } else if (depth_ == 2) {
            word_ = std::move(name);
        }
        return true;
    }

    bool end_object() override { return close(); }
    bool end_array() override {
        // The entry goes out before close(), because inEntry() needs the depth to be still 3. An
        // empty array reaches the handler too, and the clear gives the next entry an empty list
        // whether or not the handler moved from this one.
        if (!skipping() && inEntry()) {
            if (handlers_.entry) handlers_.entry(*member_, word_, pieces_);
            pieces_.clear();
        }
        return close();
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        return fail(Failure::Kind::notJson, e.what());
    }

private:
    // Depth 1 is the top object, 2 a member's container, 3 a table entry's array.
    bool skipping() const { return skipFrom_ != 0; }
    bool inEntry() const { return depth_ == 3 && member_ && members_[*member_].shape == Shape::table; }
    bool inList() const { return depth_ == 2 && member_ && members_[*member_].shape == Shape::list; }

    bool open(bool object) {
        ++depth_;
        // Tested before the skip, so the bound also holds inside skipped members: the eighth
        // nested container passes, the ninth fails.
        if (depth_ > lexiconJsonMaximumDepth) return fail(Failure::Kind::tooDeep);
        if (skipping()) return true;
        if (depth_ == 1) {
            if (!object) return fail(Failure::Kind::notAnObject);
            return true;
        }
        // Below the top object, an empty member_ occurs only at depth 2 under an unknown name;
        // deeper levels are already being skipped.
        if (!member_) {
            skipFrom_ = depth_;
            return true;
        }
        const Shape shape = members_[*member_].shape;
        if (depth_ == 2) {
            // A table needs an object and a list needs an array, so the two flags must agree.
            if (object != (shape == Shape::table)) return fail(Failure::Kind::notAContainer);
            result_.members[*member_] = Presence::read;
            if (handlers_.begin) handlers_.begin(*member_);
            return true;
        }
        if (depth_ == 3 && shape == Shape::table && !object) return true;
        // What remains is an object in place of an entry's array, or a container where a string is
        // due, such as the inner array of [["a"]] in a list.
        return fail(depth_ == 3 && shape == Shape::table ? Failure::Kind::entryNotArray : Failure::Kind::entryNotString);
    }

    bool close() {
        // Compared before the depth drops, so only the container that began the skip ends it. For
        // an unknown {"a":[1]} the skip starts at 2; the array closes at 3 and changes nothing,
        // then the object closes at 2 and clears it.
        if (skipFrom_ == depth_) skipFrom_ = 0;
        --depth_;
        return true;
    }

    bool scalar(bool isNull) {
        if (skipping()) return true;
        if (depth_ == 0) return fail(Failure::Kind::notAnObject);
        if (depth_ == 1) {
            if (!member_) return true;
            if (!isNull) return fail(Failure::Kind::notAContainer);
            // A null member is accepted without a call to begin, so the caller learns of it from
            // the presence value alone.
            result_.members[*member_] = Presence::null;
            return true;
        }
        // member_ is set from here on, since an unknown member's container would have started a
        // skip.
        if (depth_ == 2 && members_[*member_].shape == Shape::table) return fail(Failure::Kind::entryNotArray);
        return fail(Failure::Kind::entryNotString);
    }

    bool fail(Failure::Kind kind, std::string detail = {}) {
        Failure failure{kind, {}, {}, std::move(detail)};
        const bool aboutAMember = kind == Failure::Kind::notAContainer || kind == Failure::Kind::entryNotArray ||
                                  kind == Failure::Kind::entryNotString;
        // The other kinds concern the data as a whole, so they name no member even if one is
        // current.
        if (aboutAMember && member_) {
            failure.member = std::string(members_[*member_].name);
            // word_ may still hold a word from an earlier table when the member's own value is
            // wrong, so it is left out for that kind.
            if (kind != Failure::Kind::notAContainer && members_[*member_].shape == Shape::table) failure.word = word_;
        }
        result_.failure = std::move(failure);
        return false;
    }

    std::span<const LexiconJsonMember> members_;
    const LexiconJsonHandlers& handlers_;
    LexiconJsonResult& result_;
    std::optional<std::size_t> member_;
    std::string word_;
    std::vector<std::string> pieces_;
    int depth_ = 0;
    int skipFrom_ = 0;
};

}  // namespace

std::string describeLexiconJsonFailure(const LexiconJsonFailure& f, std::string_view entry, std::string_view piece) {
    using Kind = LexiconJsonFailure::Kind;
    const std::string theEntry = "The entry \"" + f.word + "\" of \"" + f.member + "\"";
    switch (f.kind) {
        case Kind::notJson: return "The data is not valid JSON: " + f.detail;
        case Kind::notAnObject: return "The data is not a JSON object.";
        case Kind::tooDeep: return "The data is nested too deeply.";
        case Kind::notAContainer: return "The value of \"" + f.member + "\" is not an object.";
        case Kind::entryNotArray: return theEntry + " is not " + std::string(entry) + ".";
        case Kind::entryNotString: return theEntry + " holds a non-string " + std::string(piece) + ".";
    }
    return "The data is not a lexicon.";
}

LexiconJsonResult readLexiconJson(std::string_view bytes, std::span<const LexiconJsonMember> members,
                                  const LexiconJsonHandlers& handlers) {
    LexiconJsonResult result;
    Reader reader(members, handlers, result);
    // The outcome comes back through result, which the Reader fills by reference.
    parseOutsideJsonSax(bytes, &reader);
    return result;
}

}  // namespace vocalith
