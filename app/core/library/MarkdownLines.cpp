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

// Only web and mail links open; any other scheme (file:, smb:, javascript:, a custom handler) and a
// link without one show as text, since notes come from an AI provider and may echo anything.
bool isOpenableLink(std::string_view href) {
    const auto colon = href.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string scheme;
    for (char c : href.substr(0, colon)) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme == "http" || scheme == "https" || scheme == "mailto";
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
            p.links.emplace_back(isOpenableLink(href) ? href : std::string_view());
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
