#include "app/core/teleprompter/DocumentText.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>
#include <unicode/utf8.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/paths/WholeFile.h"

namespace ostrel {

namespace fs = std::filesystem;

namespace {

// A document part larger than this is refused rather than inflated (a zip bomb).
constexpr zip_uint64_t maxDocumentPart = 64u << 20;
// The XML is read as a stream, one node at a time, with no tree kept: these bound what any
// document part can cost. Real documents stay far below them.
constexpr std::size_t maxDocumentNodes = 2'000'000;
constexpr std::size_t maxDocumentText = 16u << 20;
constexpr int maxDocumentDepth = 256;
constexpr std::string_view wordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

bool isWord(xmlTextReaderPtr reader, const char* name) {
    const xmlChar* ns = xmlTextReaderConstNamespaceUri(reader);
    const xmlChar* local = xmlTextReaderConstLocalName(reader);
    return ns && local && wordNamespace == reinterpret_cast<const char*>(ns) &&
           std::strcmp(reinterpret_cast<const char*>(local), name) == 0;
}

// A part of the document, inflated up to the limit; none when it is missing, broken or larger.
std::optional<std::string> documentPart(zip_t* archive, const char* name) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive, name, 0, &stat) != 0 || ((stat.valid & ZIP_STAT_SIZE) && stat.size > maxDocumentPart))
        return std::nullopt;
    zip_file_t* file = zip_fopen(archive, name, 0);
    if (!file) return std::nullopt;
    std::string xml;
    char buffer[64 * 1024];
    bool ok = true;
    for (;;) {
        zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0 || xml.size() + static_cast<zip_uint64_t>(n) > maxDocumentPart) {
            ok = false;
            break;
        }
        if (n == 0) break;
        xml.append(buffer, static_cast<std::size_t>(n));
    }
    zip_fclose(file);
    if (!ok) return std::nullopt;
    return xml;
}

using Reader = std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)>;

// A reader over a part that is never asked to substitute or load anything; none for a part with
// a DTD, which is refused before it is parsed.
std::optional<Reader> partReader(const std::string& xml, const char* name) {
    if (xml.find("<!DOCTYPE") != std::string::npos) return std::nullopt;
    xmlTextReaderPtr reader = xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), name, nullptr,
                                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!reader) return std::nullopt;
    return Reader(reader, xmlFreeTextReader);
}

bool isEntity(int type) {
    return type == XML_READER_TYPE_DOCUMENT_TYPE || type == XML_READER_TYPE_ENTITY_REFERENCE ||
           type == XML_READER_TYPE_ENTITY;
}

// Walks a part of settings (numbering, styles) whose root is w:`root`: `element(reader, depth)`
// for each element below the root. False for a part refused or not well formed, another root, an
// entity, or more nodes than a document may have.
template <class Element>
bool forEachPartElement(const std::string& xml, const char* part, const char* root, Element element) {
    auto opened = partReader(xml, part);
    if (!opened) return false;
    xmlTextReaderPtr reader = opened->get();
    std::size_t nodes = 0;
    int status = 0;
    while ((status = xmlTextReaderRead(reader)) == 1) {
        if (++nodes > maxDocumentNodes) return false;
        const int type = xmlTextReaderNodeType(reader);
        if (isEntity(type)) return false;
        if (type != XML_READER_TYPE_ELEMENT) continue;
        const int depth = xmlTextReaderDepth(reader);
        if (depth == 0) {
            if (!isWord(reader, root)) return false;
            continue;
        }
        element(reader, depth);
    }
    return status == 0;
}

// The attribute w:`name` of the current element.
std::optional<std::string> wordAttribute(xmlTextReaderPtr reader, const char* name) {
    xmlChar* value = xmlTextReaderGetAttributeNs(reader, reinterpret_cast<const xmlChar*>(name),
                                                 reinterpret_cast<const xmlChar*>(wordNamespace.data()));
    if (!value) return std::nullopt;
    std::string out(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return out;
}

std::optional<long> wordNumber(xmlTextReaderPtr reader, const char* name = "val") {
    auto text = wordAttribute(reader, name);
    if (!text || text->empty() || text->size() > 10) return std::nullopt;
    char* end = nullptr;
    long value = std::strtol(text->c_str(), &end, 10);
    if (*end) return std::nullopt;
    return value;
}

// List numbering (word/numbering.xml): a list definition gives each of its nine levels a number
// format, a marker text ("%1." shows level 1's number and a full stop) and a first number; a list
// instance names its definition and may start levels elsewhere or replace a level's definition.
// Numbers count per definition, as Word counts them: instances of one definition continue each
// other, a replaced level included.
constexpr int listLevels = 9;
// Enough for any real document; a part holding more definitions is read up to these.
constexpr std::size_t maxListDefinitions = 10'000;
constexpr std::size_t maxMarkerText = 64;

struct ListLevel {
    std::string format = "decimal";
    std::string text;
    long start = 1;
    std::string suffix = "\t";
};

struct ListInstance {
    long definition = -1;
    std::array<std::optional<long>, listLevels> startOverride;
    std::array<bool, listLevels> overrideUsed{};
    std::map<std::size_t, ListLevel> levelOverride;  // few instances replace a level
};

struct ListDefinition {
    std::array<ListLevel, listLevels> levels;
    std::array<long, listLevels> counters{};
    std::array<bool, listLevels> counting{};
};

// At most `bytes` of the text's first characters, never half of one.
std::string leading(std::string text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    text.resize(bytes);
    return text;
}

// Word writes bullets of its symbol fonts as private-use characters; shown as the symbols they draw.
std::string bulletText(const std::string& text) {
    static const std::pair<std::string_view, std::string_view> symbols[] = {
        {"\uF0B7", "\u2022"}, {"\uF0A7", "\u25AA"}, {"\uF0D8", "\u27A2"},
        {"\uF076", "\u2756"}, {"\uF0FC", "\u2713"}, {"\uF06E", "\u25A0"}};
    for (const auto& [from, to] : symbols)
        if (text == from) return std::string(to);
    return text;
}

std::string formatNumber(long n, const std::string& format) {
    auto letters = [&](char a) {
        if (n < 1 || n > 26 * 10) return std::to_string(n);
        return std::string(static_cast<std::size_t>((n - 1) / 26 + 1), char(a + (n - 1) % 26));
    };
    auto roman = [&](bool upper) {
        if (n < 1 || n > 3999) return std::to_string(n);
        static const std::pair<long, const char*> digits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                              {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                              {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"},
                                                              {1, "i"}};
        std::string out;
        long rest = n;
        for (const auto& [value, text] : digits)
            for (; rest >= value; rest -= value) out += text;
        if (upper)
            for (char& c : out) c = char(c - 'a' + 'A');
        return out;
    };
    if (format == "none" || format == "bullet") return {};
    if (format == "lowerLetter") return letters('a');
    if (format == "upperLetter") return letters('A');
    if (format == "lowerRoman") return roman(false);
    if (format == "upperRoman") return roman(true);
    if (format == "decimalZero" && n >= 0 && n < 10) return "0" + std::to_string(n);
    return std::to_string(n);
}

class Numbering {
public:
    // Reads the numbering part; a part it cannot read gives no numbering, the text stays.
    static Numbering read(const std::string& xml) {
        Numbering numbering;
        if (!numbering.parse(xml)) return {};
        return numbering;
    }

    // The marker of a paragraph of list instance `id` at `level`, with what follows it (a tab
    // unless the level says otherwise) and a tab of indentation per level; empty for none.
    std::string marker(long id, long level) {
        // list 0 is how a paragraph turns off the numbering its style gives it
        if (id == 0 || level < 0 || level >= listLevels) return {};
        auto instance = instances_.find(id);
        if (instance == instances_.end()) return {};
        auto found = definitions_.find(instance->second.definition);
        if (found == definitions_.end()) return {};
        ListDefinition& list = found->second;
        auto shownLevel = [&](std::size_t n) -> const ListLevel& {
            auto replaced = instance->second.levelOverride.find(n);
            return replaced != instance->second.levelOverride.end() ? replaced->second : list.levels[n];
        };
        auto l = static_cast<std::size_t>(level);
        auto& override = instance->second.startOverride[l];
        if (override && !instance->second.overrideUsed[l]) {
            instance->second.overrideUsed[l] = true;
            list.counters[l] = *override;
        } else if (list.counting[l]) {
            list.counters[l] = std::min(list.counters[l] + 1, 999'999'999L);
        } else {
            list.counters[l] = shownLevel(l).start;
        }
        list.counting[l] = true;
        for (std::size_t deeper = l + 1; deeper < listLevels; ++deeper) list.counting[deeper] = false;

        const ListLevel& shown = shownLevel(l);
        std::string text;
        if (shown.format == "bullet") {
            text = bulletText(shown.text);
        } else {
            for (std::size_t i = 0; i < shown.text.size(); ++i) {
                char c = shown.text[i];
                if (c == '%' && i + 1 < shown.text.size() && shown.text[i + 1] >= '1' && shown.text[i + 1] <= '9') {
                    auto n = static_cast<std::size_t>(shown.text[++i] - '1');
                    const ListLevel& other = shownLevel(n);
                    text += formatNumber(list.counting[n] ? list.counters[n] : other.start, other.format);
                } else {
                    text += c;
                }
            }
        }
        if (text.empty()) return {};
        return std::string(l, '\t') + text + shown.suffix;
    }

private:
    bool parse(const std::string& xml) {
        ListDefinition* definition = nullptr;  // the definition being read
        ListInstance* instance = nullptr;      // the instance being read
        ListLevel* level = nullptr;            // the level being read, in a definition or an override
        int levelDepth = -1;                   // the depth of its element
        long overrideLevel = -1;               // the level an instance's override is for
        return forEachPartElement(xml, "numbering.xml", "numbering", [&](xmlTextReaderPtr reader, int depth) {
            if (depth == 1) {
                definition = nullptr;
                instance = nullptr;
                level = nullptr;
                if (isWord(reader, "abstractNum") && definitions_.size() < maxListDefinitions) {
                    if (auto id = wordNumber(reader, "abstractNumId")) definition = &definitions_[*id];
                } else if (isWord(reader, "num") && instances_.size() < maxListDefinitions) {
                    if (auto id = wordNumber(reader, "numId")) instance = &(instances_[*id] = ListInstance{});
                }
                return;
            }
            if (depth <= levelDepth) level = nullptr;
            if (depth == 2) overrideLevel = -1;
            if (depth == 2 && definition && isWord(reader, "lvl")) {
                auto l = wordNumber(reader, "ilvl");
                level = l && *l >= 0 && *l < listLevels ? &definition->levels[static_cast<std::size_t>(*l)] : nullptr;
                levelDepth = depth;
            } else if (depth == 2 && instance) {
                if (isWord(reader, "abstractNumId")) instance->definition = wordNumber(reader).value_or(-1);
                else if (isWord(reader, "lvlOverride")) overrideLevel = wordNumber(reader, "ilvl").value_or(-1);
            } else if (depth == 3 && instance && overrideLevel >= 0 && overrideLevel < listLevels) {
                auto l = static_cast<std::size_t>(overrideLevel);
                if (isWord(reader, "startOverride")) {
                    instance->startOverride[l] = wordNumber(reader);
                } else if (isWord(reader, "lvl")) {
                    // the whole level is replaced: what it leaves out takes the defaults
                    level = &(instance->levelOverride[l] = ListLevel{});
                    levelDepth = depth;
                }
            } else if (level && depth == levelDepth + 1) {
                if (isWord(reader, "start")) level->start = std::clamp(wordNumber(reader).value_or(1), 0L, 999'999'999L);
                else if (isWord(reader, "numFmt")) level->format = wordAttribute(reader, "val").value_or("decimal");
                else if (isWord(reader, "lvlText")) level->text = leading(wordAttribute(reader, "val").value_or(""), maxMarkerText);
                else if (isWord(reader, "suff")) {
                    auto suffix = wordAttribute(reader, "val");
                    level->suffix.clear();
                    if (suffix == "space") level->suffix += ' ';
                    else if (suffix != "nothing") level->suffix += '\t';
                }
            }
        });
    }

    std::map<long, ListDefinition> definitions_;
    std::map<long, ListInstance> instances_;
};

// What a paragraph's numbering properties say (w:pPr/w:numPr); each may be left out.
struct ListProperties {
    std::optional<long> list, level;
};

// Paragraph styles (word/styles.xml) that number their paragraphs: Word's list styles and many
// templates give a style, or a style it is based on, the list and level its paragraphs take
// unless a paragraph gives its own. Each property comes from the nearest style in the chain
// that sets it; list 0 there, as on a paragraph, turns numbering off.
class ParagraphStyles {
public:
    // Reads the styles part; a part it cannot read gives no style numbering, the text stays.
    static ParagraphStyles read(const std::string& xml) {
        ParagraphStyles styles;
        if (!styles.parse(xml)) return {};
        styles.resolve();
        return styles;
    }

    // The numbering of paragraphs of the style named `id`; the default style's for none, or
    // for a name no style has, as Word shows them.
    const ListProperties& numbering(const std::optional<std::string>& id) const {
        if (id)
            if (auto found = styles_.find(*id); found != styles_.end()) return found->second.resolved;
        return default_;
    }

private:
    // Enough for any real document: a part holding more styles is read up to this many, and a
    // style or base of a longer name is left out.
    static constexpr std::size_t maxStyles = 10'000;
    static constexpr std::size_t maxStyleId = 256;
    // Word's chains are a few styles long; this also ends a chain that loops.
    static constexpr int maxStyleChain = 32;

    struct Style {
        std::string basedOn;
        ListProperties own, resolved;
    };

    bool parse(const std::string& xml) {
        Style* style = nullptr;                 // the paragraph style being read
        bool inProperties = false, inNumbering = false;  // style > pPr, style > pPr > numPr
        return forEachPartElement(xml, "styles.xml", "styles", [&](xmlTextReaderPtr reader, int depth) {
            if (depth == 1) {
                style = nullptr;
                if (!isWord(reader, "style") || wordAttribute(reader, "type").value_or("paragraph") != "paragraph" ||
                    styles_.size() >= maxStyles)
                    return;
                auto id = wordAttribute(reader, "styleId");
                if (!id || id->empty() || id->size() > maxStyleId) return;
                // the first of two styles of one name is the one paragraphs get
                auto [it, added] = styles_.try_emplace(*id);
                if (!added) return;
                style = &it->second;
                auto isDefault = wordAttribute(reader, "default");
                if (isDefault == "1" || isDefault == "true" || isDefault == "on") defaultStyle_ = *id;
                return;
            }
            if (!style || depth > 4) return;
            if (depth == 2) inProperties = isWord(reader, "pPr");
            if (depth == 3) inNumbering = inProperties && isWord(reader, "numPr");
            if (depth == 2 && isWord(reader, "basedOn")) {
                auto base = wordAttribute(reader, "val");
                if (base && base->size() <= maxStyleId) style->basedOn = *base;
            } else if (depth == 4 && inNumbering) {
                if (isWord(reader, "numId")) style->own.list = wordNumber(reader);
                else if (isWord(reader, "ilvl")) style->own.level = wordNumber(reader);
            }
        });
    }

    void resolve() {
        for (auto& [id, style] : styles_) {
            ListProperties& out = style.resolved;
            const Style* at = &style;
            for (int hop = 0; at && hop < maxStyleChain && !(out.list && out.level); ++hop) {
                if (!out.list) out.list = at->own.list;
                if (!out.level) out.level = at->own.level;
                auto base = at->basedOn.empty() ? styles_.end() : styles_.find(at->basedOn);
                at = base == styles_.end() ? nullptr : &base->second;
            }
        }
        if (auto found = styles_.find(defaultStyle_); found != styles_.end()) default_ = found->second.resolved;
    }

    std::map<std::string, Style, std::less<>> styles_;
    std::string defaultStyle_;
    ListProperties default_;
};

// The text of the body: runs of text, "\t" for tabs, "\n" for breaks and after each paragraph.
// Entity references are never expanded: a document with a DTD is refused before it is parsed,
// and no option asks the parser to substitute or load anything.
// A list item's marker goes before its paragraph's text once the paragraph's properties are read:
// its own list and level where it gives them, else its style's.
std::optional<std::string> bodyText(const std::string& xml, const ParagraphStyles& styles, Numbering& numbering) {
    auto opened = partReader(xml, "document.xml");
    if (!opened) return std::nullopt;
    xmlTextReaderPtr reader = opened->get();

    struct Paragraph {
        int depth;
        std::size_t start;  // where its text begins in the output
        ListProperties own, style;
    };
    std::vector<Paragraph> paragraphs;  // the paragraph being read, inside those around it (text boxes)
    std::string out;
    std::size_t nodes = 0;
    bool sawRoot = false;
    int bodyDepth = -1;   // depth of the body element while inside it
    int skipDepth = -1;   // depth of a deleted-text or field-code element being left out
    int textDepth = -1;   // depth of the text run being read
    int status = 0;
    while ((status = xmlTextReaderRead(reader)) == 1) {
        if (++nodes > maxDocumentNodes || out.size() > maxDocumentText) return std::nullopt;
        const int type = xmlTextReaderNodeType(reader);
        const int depth = xmlTextReaderDepth(reader);
        if (isEntity(type)) return std::nullopt;
        if (type == XML_READER_TYPE_END_ELEMENT) {
            if (depth == skipDepth) skipDepth = -1;
            else if (depth == textDepth) textDepth = -1;
            else if (depth == bodyDepth) bodyDepth = -1;
            else if (bodyDepth >= 0 && skipDepth < 0 && textDepth < 0 && isWord(reader, "p")) {
                if (!paragraphs.empty() && paragraphs.back().depth == depth) {
                    const Paragraph& p = paragraphs.back();
                    auto list = p.own.list ? p.own.list : p.style.list;
                    auto level = p.own.level ? p.own.level : p.style.level;
                    if (list) out.insert(p.start, numbering.marker(*list, level.value_or(0)));
                    paragraphs.pop_back();
                }
                out += '\n';
            }
            continue;
        }
        if (type != XML_READER_TYPE_ELEMENT) {
            const bool text = type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
                              type == XML_READER_TYPE_WHITESPACE || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE;
            if (text && textDepth >= 0 && skipDepth < 0)
                if (const xmlChar* value = xmlTextReaderConstValue(reader)) out += reinterpret_cast<const char*>(value);
            continue;
        }
        const bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
        if (depth == 0) {
            if (sawRoot || !isWord(reader, "document")) return std::nullopt;
            sawRoot = true;
            continue;
        }
        if (depth == 1) {
            if (isWord(reader, "body")) {
                out.clear();  // the last body counts
                paragraphs.clear();
                if (!empty) bodyDepth = depth;
            }
            continue;
        }
        if (bodyDepth < 0 || skipDepth >= 0 || textDepth >= 0 || depth > maxDocumentDepth) continue;
        if (isWord(reader, "t")) {
            if (!empty) textDepth = depth;
        } else if (isWord(reader, "tab")) {
            out += '\t';
        } else if (isWord(reader, "br") || isWord(reader, "cr")) {
            out += '\n';
        } else if (isWord(reader, "noBreakHyphen")) {
            out += "\u2011";
        } else if (isWord(reader, "delText") || isWord(reader, "instrText")) {
            // deleted text and field codes are not part of what the reader sees
            if (!empty) skipDepth = depth;
        } else if (isWord(reader, "p")) {
            if (empty) out += '\n';
            else paragraphs.push_back({depth, out.size(), {}, styles.numbering(std::nullopt)});
        } else if (!paragraphs.empty() && depth == paragraphs.back().depth + 2 && isWord(reader, "pStyle")) {
            // p > pPr > pStyle
            paragraphs.back().style = styles.numbering(wordAttribute(reader, "val"));
        } else if (!paragraphs.empty() && depth == paragraphs.back().depth + 3 && isWord(reader, "numId")) {
            // the paragraph's own properties: p > pPr > numPr > numId
            paragraphs.back().own.list = wordNumber(reader);
        } else if (!paragraphs.empty() && depth == paragraphs.back().depth + 3 && isWord(reader, "ilvl")) {
            paragraphs.back().own.level = wordNumber(reader);
        }
    }
    if (status != 0 || !sawRoot || out.size() > maxDocumentText) return std::nullopt;
    return out;
}

}  // namespace

bool isValidUTF8(std::string_view bytes) {
    auto data = reinterpret_cast<const uint8_t*>(bytes.data());
    int32_t length = static_cast<int32_t>(bytes.size());
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(data, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::optional<std::string> plainTextOfDocx(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_error_fini(&error);
    if (!source) return std::nullopt;
    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        return std::nullopt;
    }
    std::unique_ptr<zip_t, decltype(&zip_discard)> closer(archive, zip_discard);

    auto xml = documentPart(archive, "word/document.xml");
    if (!xml) return std::nullopt;
    // Without a readable numbering part the list items keep their text, without markers; without
    // a readable styles part so do the items that their style numbers.
    auto lists = documentPart(archive, "word/numbering.xml");
    Numbering numbering = lists ? Numbering::read(*lists) : Numbering();
    lists.reset();
    auto styled = documentPart(archive, "word/styles.xml");
    ParagraphStyles styles = styled ? ParagraphStyles::read(*styled) : ParagraphStyles();
    styled.reset();
    auto out = bodyText(*xml, styles, numbering);
    if (out && !out->empty() && out->back() == '\n') out->pop_back();
    return out;
}

std::optional<std::string> documentText(const fs::path& file) {
    std::error_code error;
    if (fs::is_directory(file, error)) {
        auto rtf = platform::paths::readWholeFile(file / "TXT.rtf");
        return rtf ? plainTextOfRtf(*rtf) : std::nullopt;
    }
    auto bytes = platform::paths::readWholeFile(file);
    if (!bytes) return std::nullopt;
    if (bytes->starts_with("{\\rtf")) return plainTextOfRtf(*bytes);
    if (bytes->starts_with("PK\x03\x04")) return plainTextOfDocx(*bytes);
    return std::nullopt;
}

}  // namespace ostrel
