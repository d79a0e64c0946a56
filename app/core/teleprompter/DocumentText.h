#pragma once
// Plain text of the documents a script may be imported from, all formatting dropped. Each gives
// none for a document it cannot read.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// Tells the kind from the content: an RTFD folder (its TXT.rtf), RTF, or a Word (.docx) file.
std::optional<std::string> documentText(const std::filesystem::path& file);

// RTF: the text of the body, paragraphs and line breaks as "\n", tabs as "\t", characters of the
// document's code page and \u escapes decoded; tables of fonts, colours, styles, pictures and
// other hidden destinations left out.
std::optional<std::string> plainTextOfRtf(std::string_view rtf);

// A Word document (the zip container's word/document.xml): runs of text, paragraphs separated by
// "\n", tabs and breaks kept; deleted text and field codes left out. A list item, numbered by
// its own properties or by its paragraph style (word/styles.xml), begins with its number or
// bullet as Word shows it (word/numbering.xml) and a tab, after a tab per nesting level, as RTF
// writes them for readers that draw no lists. A document with a DTD is refused (entities are
// never expanded), and so is one whose part inflates past 64 MiB, holds more than 2,000,000 XML
// nodes or gives more than 16 MiB of text: any file costs time linear in those bounds and little
// memory. A numbering or styles part that fails those checks only takes the markers away.
std::optional<std::string> plainTextOfDocx(std::string_view bytes);

bool isValidUTF8(std::string_view bytes);

}  // namespace ostrel
