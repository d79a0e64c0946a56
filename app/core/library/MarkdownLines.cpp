#include "app/core/library/MarkdownLines.h"

#include <md4c.h>

#include <cctype>
#include <string>

namespace ostrel {
namespace {

struct InlineParse {
    std::vector<InlineRun> runs;
    int strong = 0, emphasis = 0, code = 0, strike = 0;
    std::vector<std::string> links;

    void append(std::string_view text) {
        InlineRun style;
        style.strong = strong > 0;
        style.emphasis = emphasis > 0;
        style.code = code > 0;
        style.strikethrough = strike > 0;
        if (!links.empty()) style.link = links.back();
        if (!runs.empty()) {
            InlineRun& last = runs.back();
            if (last.strong == style.strong && last.emphasis == style.emphasis && last.code == style.code &&
                last.strikethrough == style.strikethrough && last.link == style.link) {
                last.text.append(text);
                return;
            }
        }
        style.text = std::string(text);
        runs.push_back(std::move(style));
    }
};

// The scheme of a link, lower-cased; empty when it has none.
std::string schemeOf(std::string_view href) {
    const auto colon = href.find(':');
    if (colon == std::string_view::npos) return {};
    std::string scheme;
    for (char c : href.substr(0, colon)) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

// Only web and mail links open; any other scheme (file:, smb:, javascript:, a custom handler) and a
// link without one show as text, since notes come from an AI provider and may echo anything.
bool isOpenableLink(std::string_view href) {
    const std::string scheme = schemeOf(href);
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A header field's name as a mail client reads it: percent escapes decoded, letters lower-cased.
std::string fieldName(std::string_view field) {
    const std::string_view name = field.substr(0, field.find('='));
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '%' && i + 2 < name.size() && hexValue(name[i + 1]) >= 0 && hexValue(name[i + 2]) >= 0) {
            c = static_cast<char>(hexValue(name[i + 1]) * 16 + hexValue(name[i + 2]));
            i += 2;
        }
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Some mail clients attach the file an "attach" or "attachment" field names: a link in the notes
// must not be able to send the user's files, so those fields go and the rest of the link stays.
// Fields are split at "?" as well as "&", as lenient clients read them.
std::string withoutAttachmentFields(std::string_view href) {
    const auto query = href.find('?');
    if (query == std::string_view::npos || schemeOf(href) != "mailto") return std::string(href);
    std::string kept(href.substr(0, query));
    bool any = false;
    for (std::size_t at = query; at < href.size();) {
        const char separator = href[at];
        const auto next = href.find_first_of("&?", at + 1);
        const std::string_view field = href.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
        const std::string name = fieldName(field);
        if (name != "attach" && name != "attachment") {
            kept += any ? separator : '?';
            kept.append(field);
            any = true;
        }
        at = next == std::string_view::npos ? href.size() : next;
    }
    return kept;
}

int enterBlock(MD_BLOCKTYPE, void*, void*) { return 0; }
int leaveBlock(MD_BLOCKTYPE, void*, void*) { return 0; }

int enterSpan(MD_SPANTYPE type, void* detail, void* user) {
    auto& p = *static_cast<InlineParse*>(user);
    switch (type) {
        case MD_SPAN_STRONG: ++p.strong; break;
        case MD_SPAN_EM: ++p.emphasis; break;
        case MD_SPAN_CODE: ++p.code; break;
        case MD_SPAN_DEL: ++p.strike; break;
        case MD_SPAN_A: {
            auto* a = static_cast<MD_SPAN_A_DETAIL*>(detail);
            const std::string_view href(a->href.text, a->href.size);
            p.links.push_back(isOpenableLink(href) ? withoutAttachmentFields(href) : std::string());
            break;
        }
        default: break;
    }
    return 0;
}

int leaveSpan(MD_SPANTYPE type, void*, void* user) {
    auto& p = *static_cast<InlineParse*>(user);
    switch (type) {
        case MD_SPAN_STRONG: --p.strong; break;
        case MD_SPAN_EM: --p.emphasis; break;
        case MD_SPAN_CODE: --p.code; break;
        case MD_SPAN_DEL: --p.strike; break;
        case MD_SPAN_A:
            if (!p.links.empty()) p.links.pop_back();
            break;
        default: break;
    }
    return 0;
}

int text(MD_TEXTTYPE type, const MD_CHAR* chars, MD_SIZE size, void* user) {
    auto& p = *static_cast<InlineParse*>(user);
    switch (type) {
        case MD_TEXT_NULLCHAR: p.append("\uFFFD"); break;
        case MD_TEXT_BR:
        case MD_TEXT_SOFTBR: p.append(" "); break;
        case MD_TEXT_ENTITY: {
            // The few entities notes use; any other stays as written.
            std::string_view e(chars, size);
            p.append(e == "&amp;" ? "&" : e == "&lt;" ? "<" : e == "&gt;" ? ">" : e == "&quot;" ? "\"" : e == "&nbsp;" ? "\u00A0" : e);
            break;
        }
        default: p.append(std::string_view(chars, size)); break;
    }
    return 0;
}

constexpr std::size_t kParserPadding = 16;

std::string_view trimSpacesAndTabs(std::string_view s) {
    auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

}  // namespace

std::vector<InlineRun> parseInline(std::string_view piece) {
    MD_PARSER parser{};
    parser.flags = MD_FLAG_STRIKETHROUGH | MD_FLAG_NOHTML | MD_FLAG_PERMISSIVEURLAUTOLINKS;
    parser.enter_block = enterBlock;
    parser.leave_block = leaveBlock;
    parser.enter_span = enterSpan;
    parser.leave_span = leaveSpan;
    parser.text = text;
    // md4c 0.4.8 can read past the end of the text it is given (seen on unfinished links and
    // autolinks), so it parses a copy followed by zeros, which end every scan it makes there.
    std::string padded;
    padded.reserve(piece.size() + kParserPadding);
    padded.append(piece).append(kParserPadding, '\0');
    InlineParse parse;
    if (md_parse(padded.data(), static_cast<MD_SIZE>(piece.size()), &parser, &parse) != 0)
        return piece.empty() ? std::vector<InlineRun>{} : std::vector<InlineRun>{InlineRun{.text = std::string(piece), .link = {}}};
    return std::move(parse.runs);
}

MarkdownLine markdownLine(std::string_view line) {
    MarkdownLine out;
    std::string_view t = trimSpacesAndTabs(line);
    auto begins = [&](std::string_view prefix) { return t.substr(0, prefix.size()) == prefix; };
    if (begins("## ") || begins("# ")) {
        out.kind = MarkdownLineKind::heading;
        out.runs = parseInline(trimSpacesAndTabs(t.substr(t.find_first_not_of('#'))));
    } else if (begins("- [ ] ") || begins("- [x] ")) {
        out.kind = MarkdownLineKind::checkItem;
        out.checked = begins("- [x]");
        out.runs = parseInline(t.substr(6));
    } else if (begins("- ") || begins("* ")) {
        out.kind = MarkdownLineKind::bullet;
        out.indented = line.substr(0, 2) == "  ";
        out.runs = parseInline(t.substr(2));
    } else if (t.empty()) {
        out.kind = MarkdownLineKind::nothing;
    } else {
        out.kind = MarkdownLineKind::paragraph;
        out.runs = parseInline(t);
    }
    return out;
}

std::vector<MarkdownLine> markdownLines(std::string_view markdown) {
    std::vector<MarkdownLine> lines;
    for (std::size_t start = 0;;) {
        std::size_t end = markdown.find('\n', start);
        lines.push_back(markdownLine(markdown.substr(start, end == std::string_view::npos ? end : end - start)));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace ostrel
