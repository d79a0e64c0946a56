#include "app/core/teleprompter/DocumentText.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>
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

// The document part, inflated up to the limit; none when it is missing, broken or larger.
std::optional<std::string> documentPart(zip_t* archive) {
    zip_file_t* file = zip_fopen(archive, "word/document.xml", 0);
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

// The text of the body: runs of text, "\t" for tabs, "\n" for breaks and after each paragraph.
// Entity references are never expanded: a document with a DTD is refused before it is parsed,
// and no option asks the parser to substitute or load anything.
std::optional<std::string> bodyText(const std::string& xml) {
    if (xml.find("<!DOCTYPE") != std::string::npos) return std::nullopt;
    xmlTextReaderPtr reader = xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), "document.xml", nullptr,
                                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!reader) return std::nullopt;
    std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)> closer(reader, xmlFreeTextReader);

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
        if (type == XML_READER_TYPE_DOCUMENT_TYPE || type == XML_READER_TYPE_ENTITY_REFERENCE ||
            type == XML_READER_TYPE_ENTITY)
            return std::nullopt;
        if (type == XML_READER_TYPE_END_ELEMENT) {
            if (depth == skipDepth) skipDepth = -1;
            else if (depth == textDepth) textDepth = -1;
            else if (depth == bodyDepth) bodyDepth = -1;
            else if (bodyDepth >= 0 && skipDepth < 0 && textDepth < 0 && isWord(reader, "p")) out += '\n';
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
        } else if (isWord(reader, "p") && empty) {
            out += '\n';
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

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive, "word/document.xml", 0, &stat) != 0 || ((stat.valid & ZIP_STAT_SIZE) && stat.size > maxDocumentPart))
        return std::nullopt;
    auto xml = documentPart(archive);
    if (!xml) return std::nullopt;
    auto out = bodyText(*xml);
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
