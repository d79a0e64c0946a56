/*
 * Turns the JSON manifest of a model folder into an MLModelManifest and back, and answers
 * questions about it. read() fetches the text and parse() checks it whole, throwing an
 * MLModelError with the io code at the first broken rule, so code that gets a parsed manifest can
 * rely on those rules. toJson() writes the layout that parse() reads, and writeCompiledModel()
 * stores it in a folder with a marker file. Manifests built in code skip the checks until they are
 * read back.
 */
#include "platform/ml/MLModelManifest.h"

#include <algorithm>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/core/OutsideJson.h"
#include "platform/ml/MLModelError.h"
#include "platform/paths/WholeFile.h"

namespace platform::ml {

using nlohmann::json;

namespace {

// Does not return, which is why the parsing code below uses a value straight after its check, such
// as *parsed after an unknown dataType was refused.
[[noreturn]] void invalid(const std::string& origin, const std::string& why) {
    throw MLModelError(MLModelErrorCode::io, "Invalid model manifest " + origin + ": " + why);
}

// The elements of a shape's fixed dimensions (open ones count 1), refused beyond
// MLModelManifest::maxArrayElements.
void checkElementCount(const std::vector<std::int64_t>& shape, const std::string& name, const std::string& origin) {
    // Starts at 1 and is multiplied only by dimensions of at least 1, so the division below never
    // divides by zero.
    std::int64_t count = 1;
    for (auto d : shape) {
        if (d < 1) continue;
        // Dividing the limit instead of multiplying the count avoids overflow. With a limit of
        // 100, {20, 10} passes 20 (100 / 1), then fails at 10, which is more than 100 / 20 = 5.
        if (d > MLModelManifest::maxArrayElements / count)
            invalid(origin, "\"" + name + "\" has more than " + std::to_string(MLModelManifest::maxArrayElements) +
                                " elements");
        count *= d;
    }
}

// Keeps the order of the list, which matters because backends receive arrays by position. `what`
// only names the list in messages; fixedShape is set for states, which may have neither open
// dimensions nor shape constraints.
std::vector<MLFeatureSpec> parseFeatures(const json& list, const std::string& what, bool fixedShape,
                                         const std::string& origin) {
    if (!list.is_array()) invalid(origin, "\"" + what + "\" must be an array");
    std::vector<MLFeatureSpec> features;
    std::set<std::string> seen;
    for (const auto& item : list) {
        if (!item.is_object()) invalid(origin, "an entry of \"" + what + "\" is not an object");
        MLFeatureSpec f;
        auto name = item.find("name");
        if (name == item.end() || !name->is_string() || name->get<std::string>().empty())
            invalid(origin, "an entry of \"" + what + "\" has no name");
        f.name = name->get<std::string>();
        // Names must be unique within one list, as lookups by name stop at the first match. An
        // input and an output may share a name, since each list has its own set.
        if (!seen.insert(f.name).second) invalid(origin, "\"" + f.name + "\" appears twice in \"" + what + "\"");
        auto type = item.find("dataType");
        if (type == item.end() || !type->is_string()) invalid(origin, "\"" + f.name + "\" has no dataType");
        auto parsed = dataTypeNamed(type->get<std::string>());
        if (!parsed) invalid(origin, "\"" + f.name + "\" has unknown dataType \"" + type->get<std::string>() + "\"");
        f.dataType = *parsed;
        auto shape = item.find("shape");
        if (shape == item.end() || !shape->is_array()) invalid(origin, "\"" + f.name + "\" has no shape");
        for (const auto& d : *shape) {
            if (!d.is_number_integer()) invalid(origin, "\"" + f.name + "\" has a shape that is not a list of integers");
            auto v = d.get<std::int64_t>();
            // Only -1 marks an open dimension. Zero and lower values are refused, and so is -1 for
            // a state, whose buffer is allocated from this shape alone.
            if (v == 0 || v < -1 || (fixedShape && v < 1))
                invalid(origin, "\"" + f.name + "\" has dimension " + std::to_string(v) +
                                    (fixedShape ? " (state shapes are fixed)" : ""));
            f.shape.push_back(v);
        }
        checkElementCount(f.shape, f.name, origin);
        if (auto shapes = item.find("enumeratedShapes"); shapes != item.end()) {
            // An empty list is refused rather than read as no constraint, because an empty vector
            // is how MLMultiArrayShapeConstraint says that there is none.
            if (fixedShape || !shapes->is_array() || shapes->empty())
                invalid(origin, "\"" + f.name + "\" has invalid enumeratedShapes");
            for (const auto& s : *shapes) {
                std::vector<std::int64_t> one;
                if (!s.is_array() || s.size() != f.shape.size())
                    invalid(origin, "\"" + f.name + "\" has an enumerated shape of another rank");
                for (const auto& d : s) {
                    if (!d.is_number_integer() || d.get<std::int64_t>() < 1)
                        invalid(origin, "\"" + f.name + "\" has an enumerated shape with a dimension below 1");
                    one.push_back(d.get<std::int64_t>());
                }
                checkElementCount(one, f.name, origin);
                f.shapeConstraint.enumeratedShapes.push_back(std::move(one));
            }
        }
        if (auto ranges = item.find("sizeRanges"); ranges != item.end()) {
            // Ranges cover each dimension, fixed ones included, so that accepts() can index them
            // by position. They cannot be combined with enumerated shapes, since type() reports
            // just one kind of constraint.
            if (fixedShape || !ranges->is_array() || ranges->size() != f.shape.size() ||
                !f.shapeConstraint.enumeratedShapes.empty())
                invalid(origin, "\"" + f.name + "\" has invalid sizeRanges (one [lower, upper] per dimension)");
            for (const auto& r : *ranges) {
                if (!r.is_array() || r.size() != 2 || !r[0].is_number_integer() || !r[1].is_number_integer())
                    invalid(origin, "\"" + f.name + "\" has a size range that is not [lower, upper]");
                MLSizeRange range{r[0].get<std::int64_t>(), r[1].get<std::int64_t>()};
                // An upper bound of -1 is unbounded; any other must reach the lower bound. So [1,
                // -1] and [4, 4] pass, while [4, 2] and [1, 0] are refused.
                if (range.lowerBound < 1 || (range.upperBound != -1 && range.upperBound < range.lowerBound))
                    invalid(origin, "\"" + f.name + "\" has an empty size range");
                f.shapeConstraint.sizeRangeForDimension.push_back(range);
            }
            // Checks the largest shape that the ranges allow. An unbounded -1 is skipped like an
            // open dimension: [1, 512] with [1, -1] counts as 512 elements.
            std::vector<std::int64_t> largest;
            for (const auto& r : f.shapeConstraint.sizeRangeForDimension) largest.push_back(r.upperBound);
            checkElementCount(largest, f.name, origin);
        }
        features.push_back(std::move(f));
    }
    return features;
}

// The inverse of parseFeatures(). Constraint keys are written only when there is something in
// them, because an empty "enumeratedShapes" would be refused on reading.
json featuresToJson(const std::vector<MLFeatureSpec>& features) {
    json list = json::array();
    for (const auto& f : features) {
        json item = {{"name", f.name}, {"dataType", std::string(dataTypeName(f.dataType))}, {"shape", f.shape}};
        if (!f.shapeConstraint.enumeratedShapes.empty()) item["enumeratedShapes"] = f.shapeConstraint.enumeratedShapes;
        if (!f.shapeConstraint.sizeRangeForDimension.empty()) {
            json ranges = json::array();
            // The braces hold two numbers rather than a string key and a value, so the JSON
            // library makes a [lower, upper] array of them.
            for (const auto& r : f.shapeConstraint.sizeRangeForDimension) ranges.push_back({r.lowerBound, r.upperBound});
            item["sizeRanges"] = ranges;
        }
        list.push_back(std::move(item));
    }
    return list;
}

// A missing key gives nullopt, but a key that is present must hold text: null, a number or "" is
// an error, not an absent value.
std::optional<std::string> optionalString(const json& j, const char* key, const std::string& origin) {
    auto it = j.find(key);
    if (it == j.end()) return std::nullopt;
    if (!it->is_string() || it->get<std::string>().empty())
        invalid(origin, std::string("\"") + key + "\" must be a non-empty string");
    return it->get<std::string>();
}

}  // namespace

// `origin` appears only in messages; read() passes the file's path. The first broken rule throws,
// so no partly filled manifest gets out.
MLModelManifest MLModelManifest::parse(const std::string& text, const std::string& origin) {
    json j;
    try {
        j = parseOutsideJson(text);
    } catch (const json::exception& e) {
        invalid(origin, std::string("not valid JSON (") + e.what() + ")");
    }
    if (!j.is_object()) invalid(origin, "not a JSON object");
    MLModelManifest m;
    auto version = j.find("formatVersion");
    // The type is tested before get<int>(), which would throw the JSON library's own exception for
    // a string, outside the try block above.
    if (version == j.end() || !version->is_number_integer() || version->get<int>() != 1)
        invalid(origin, "\"formatVersion\" must be 1");
    auto backend = optionalString(j, "backend", origin);
    // Only the presence of a name is checked here, not whether such a backend is registered.
    if (!backend) invalid(origin, "no \"backend\"");
    m.backend = *backend;
    m.file = optionalString(j, "file", origin);
    m.script = optionalString(j, "script", origin);
    m.defaultFunction = optionalString(j, "defaultFunction", origin);
    if (m.file && (m.file->find('/') != std::string::npos || *m.file == ".."))
        invalid(origin, "\"file\" must name a file inside the folder");
    if (auto metadata = j.find("metadata"); metadata != j.end()) {
        if (!metadata->is_object()) invalid(origin, "\"metadata\" must be an object");
        if (auto creator = metadata->find("creatorDefined"); creator != metadata->end()) {
            if (!creator->is_object()) invalid(origin, "\"metadata.creatorDefined\" must be an object");
            std::map<std::string, std::string> values;
            for (const auto& [key, value] : creator->items()) {
                if (!value.is_string()) invalid(origin, "creator-defined metadata \"" + key + "\" is not a string");
                values.emplace(key, value.get<std::string>());
            }
            // An empty "creatorDefined" object gives an empty map, while a missing one leaves
            // nullopt; toJson() keeps the two apart. Other keys under "metadata" are ignored.
            m.creatorDefinedMetadata = std::move(values);
        }
    }
    if (auto states = j.find("states"); states != j.end()) {
        m.states = parseFeatures(*states, "states", true, origin);
        // Each state is within bounds; together they must be too, as a state is zero-filled
        // whole when made.
        std::int64_t bytes = 0;
        for (const auto& state : m.states) {
            // Starting from the element size makes the product a byte count: a float32 state of
            // {1, 8, 16} gives 4 * 128 = 512.
            std::int64_t count = static_cast<std::int64_t>(elementSize(state.dataType));
            for (auto d : state.shape) count *= d;
            // Compared with what is left of the budget, so `bytes` never passes the limit and the
            // subtraction never goes negative.
            if (count > MLModelManifest::maxStateBytes - bytes)
                invalid(origin, "the states hold more than " + std::to_string(MLModelManifest::maxStateBytes) + " bytes");
            bytes += count;
        }
    }

    auto functions = j.find("functions");
    // A manifest uses one of two layouts: a "functions" table, or a single function given by
    // top-level "inputs" and "outputs". Mixing them is refused because it would be unclear which
    // lists count.
    const bool topLevel = j.contains("inputs") || j.contains("outputs");
    if (functions != j.end()) {
        if (topLevel) invalid(origin, "both \"functions\" and top-level \"inputs\"/\"outputs\"");
        if (!functions->is_object() || functions->empty()) invalid(origin, "\"functions\" must be a non-empty object");
        // Remembered so that toJson() writes a table with a single function back as a table, not
        // in the top-level layout.
        m.hasFunctionTable = true;
        // The JSON library keeps object keys sorted, so the functions come in name order, not in
        // the order of the file.
        for (const auto& [name, body] : functions->items()) {
            if (!body.is_object()) invalid(origin, "function \"" + name + "\" is not an object");
            // Missing "inputs" or "outputs" read as empty lists. A function without inputs is
            // accepted; one without outputs is refused further down.
            MLFunctionSpec f{name, parseFeatures(body.value("inputs", json::array()), name + ".inputs", false, origin),
                             parseFeatures(body.value("outputs", json::array()), name + ".outputs", false, origin)};
            m.functions.push_back(std::move(f));
        }
        // A table with one function needs no default, as function() then picks the only entry.
        if (m.functions.size() > 1 && !m.defaultFunction)
            invalid(origin, "several functions and no \"defaultFunction\"");
    } else {
        // The function gets the fixed name mainFunction, so a "defaultFunction" in this layout
        // must be that name to pass the next check.
        m.functions.push_back({mainFunction, parseFeatures(j.value("inputs", json::array()), "inputs", false, origin),
                               parseFeatures(j.value("outputs", json::array()), "outputs", false, origin)});
    }
    if (m.defaultFunction && !m.function(m.defaultFunction))
        invalid(origin, "\"defaultFunction\" names no function: \"" + *m.defaultFunction + "\"");
    for (const auto& f : m.functions)
        if (f.outputs.empty()) invalid(origin, "function \"" + f.name + "\" has no outputs");
    return m;
}

// A file named in the manifest wins over the "torchscript" default. Other backends without one,
// such as "scripted", get nullopt.
std::optional<std::string> MLModelManifest::backendFile() const {
    if (file) return file;
    if (backend == "torchscript") return std::string("model.pt");
    return std::nullopt;
}

MLModelManifest MLModelManifest::read(const std::filesystem::path& folder) {
    const auto path = folder / fileName;
    std::string text;
    try {
        text = platform::paths::readModelFolderFile(path, "read model manifest");
    } catch (const std::filesystem::filesystem_error& e) {
        // The two branches differ in their underlying error, 256 or 260, which lets a caller tell
        // an unreadable manifest from a missing one. Codes other than these three take the missing
        // branch.
        const auto code = e.code();
        // A pipe, a device, a file over the cap or a failed read: there, but not readable.
        if (code == std::errc::invalid_argument || code == std::errc::file_too_large || code == std::errc::io_error)
            throw MLModelError(MLModelErrorCode::io, "Unreadable model manifest " + path.string() + ": " + e.what(),
                               std::make_shared<const platform::Error>(std::string(platform::domains::cocoa), 256,
                                                                       "The file \"model.json\" couldn't be read."));
        throw MLModelError(MLModelErrorCode::io, "Missing model manifest " + path.string(),
                           std::make_shared<const platform::Error>(std::string(platform::domains::cocoa), 260,
                                                                   "The file \"model.json\" couldn't be opened."));
    }
    // Outside the try block, so a manifest that was read but is malformed keeps the error from
    // parse().
    return parse(text, path.string());
}

std::string MLModelManifest::toJson() const {
    json j = {{"formatVersion", formatVersion}, {"backend", backend}};
    if (file) j["file"] = *file;
    if (script) j["script"] = *script;
    // The top-level layout has no place for a function name, so it is used only for exactly one
    // function that did not come from a table.
    if (hasFunctionTable || functions.size() != 1) {
        json table = json::object();
        for (const auto& f : functions)
            table[f.name] = {{"inputs", featuresToJson(f.inputs)}, {"outputs", featuresToJson(f.outputs)}};
        j["functions"] = table;
    } else if (!functions.empty()) {
        j["inputs"] = featuresToJson(functions[0].inputs);
        j["outputs"] = featuresToJson(functions[0].outputs);
    }
    if (defaultFunction) j["defaultFunction"] = *defaultFunction;
    if (!states.empty()) j["states"] = featuresToJson(states);
    if (creatorDefinedMetadata) j["metadata"] = {{"creatorDefined", *creatorDefinedMetadata}};
    return j.dump(2) + "\n";
}

// The rank and the fixed dimensions must match first, and then the constraint, if any. With shape
// {1, -1} and enumerated shapes {1, 64} and {1, 128}, {1, 64} is accepted, {1, 100} is in no list
// entry, and {2, 64} already fails on its first dimension.
bool MLFeatureSpec::accepts(const std::vector<std::int64_t>& actual) const {
    if (actual.size() != shape.size()) return false;
    for (std::size_t k = 0; k < actual.size(); ++k)
        if (shape[k] > 0 && actual[k] != shape[k]) return false;
    if (!shapeConstraint.enumeratedShapes.empty())
        return std::find(shapeConstraint.enumeratedShapes.begin(), shapeConstraint.enumeratedShapes.end(), actual) !=
               shapeConstraint.enumeratedShapes.end();
    // Does nothing when there are no ranges. Indexing `actual` by the range's position relies on
    // there being no more ranges than dimensions, which parsing ensures.
    for (std::size_t k = 0; k < shapeConstraint.sizeRangeForDimension.size(); ++k) {
        const auto& r = shapeConstraint.sizeRangeForDimension[k];
        if (actual[k] < r.lowerBound || (r.upperBound != -1 && actual[k] > r.upperBound)) return false;
    }
    return true;
}

// A given name takes precedence over the default, and must match even when there is only one
// function. Null means no match, or several functions with neither name nor default. The pointer
// leads into `functions` and is valid only while that vector is unchanged.
const MLFunctionSpec* MLModelManifest::function(const std::optional<std::string>& name) const {
    std::optional<std::string> wanted = name ? name : defaultFunction;
    if (!wanted) return functions.size() == 1 ? &functions.front() : nullptr;
    for (const auto& f : functions)
        if (f.name == *wanted) return &f;
    return nullptr;
}

// Overwrites both files if they exist. The manifest stream is closed at the end of its block,
// before the marker is opened, and an error thrown there leaves the marker unwritten.
void MLModelManifest::writeCompiledModel(const std::filesystem::path& folder) const {
    std::filesystem::create_directories(folder);
    {
        std::ofstream out(folder / fileName, std::ios::binary | std::ios::trunc);
        out << toJson();
        if (!out) throw MLModelError(MLModelErrorCode::io, "Cannot write " + (folder / fileName).string());
    }
    std::ofstream marker(folder / compiledMarkerName, std::ios::binary | std::ios::trunc);
    marker << "ostrel-ml 1\n";
    if (!marker) throw MLModelError(MLModelErrorCode::io, "Cannot write " + (folder / compiledMarkerName).string());
}

}  // namespace platform::ml
