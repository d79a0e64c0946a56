#include "app/core/teleprompter/DocumentText.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unicode/utf8.h>
#include <zip.h>

#include <cstring>
#include <memory>
#include <system_error>

#include "platform/paths/WholeFile.h"

namespace ostrel {

namespace fs = std::filesystem;

namespace {

// A document part larger than this is refused rather than inflated (a zip bomb).
constexpr zip_uint64_t maxDocumentPart = 256u << 20;
constexpr std::string_view wordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

bool isWord(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
           wordNamespace == reinterpret_cast<const char*>(node->ns->href) &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

void collectRuns(const xmlNode* node, std::string& out, int depth) {
    if (depth > 256) return;
    for (const xmlNode* n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        if (isWord(n, "t")) {
            if (xmlChar* content = xmlNodeGetContent(n)) {
                out += reinterpret_cast<const char*>(content);
                xmlFree(content);
            }
        } else if (isWord(n, "tab")) {
            out += '\t';
        } else if (isWord(n, "br") || isWord(n, "cr")) {
            out += '\n';
        } else if (isWord(n, "noBreakHyphen")) {
            out += "\u2011";
        } else if (isWord(n, "delText") || isWord(n, "instrText")) {
            // deleted text and field codes are not part of what the reader sees
        } else if (isWord(n, "p")) {
            collectRuns(n->children, out, depth + 1);
            out += '\n';
        } else {
            collectRuns(n->children, out, depth + 1);
        }
    }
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

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive, "word/document.xml", 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
        stat.size > maxDocumentPart)
        return std::nullopt;
    zip_file_t* file = zip_fopen(archive, "word/document.xml", 0);
    if (!file) return std::nullopt;
    std::string xml(static_cast<std::size_t>(stat.size), '\0');
    zip_int64_t read = zip_fread(file, xml.data(), stat.size);
    zip_fclose(file);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) return std::nullopt;

    // No network, no entity expansion, no DTD loading: the document's XML is outside data.
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "document.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) return std::nullopt;
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> docCloser(doc, xmlFreeDoc);
    const xmlNode* root = xmlDocGetRootElement(doc);
    if (!root || !isWord(root, "document")) return std::nullopt;
    const xmlNode* body = nullptr;
    for (const xmlNode* n = root->children; n; n = n->next)
        if (isWord(n, "body")) body = n;
    std::string out;
    if (body) collectRuns(body->children, out, 0);
    if (!out.empty() && out.back() == '\n') out.pop_back();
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
