#pragma once

#include "quorv-core/text/doc_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Links in a document's text: Markdown wiki and inline links, and bare web addresses.
namespace quorv::editor {

/// The text before a wiki link's target in a link text.
inline constexpr std::string_view wiki_link_marker = "\x01wiki:";

/// A link found in a document: its target and the chars it spans.
struct LinkHit {
    /// The target; a wiki link's is the marker followed by the page.
    std::string text;
    std::uint64_t document_id = 0;
    std::uint64_t document_version = 0;
    CharIndex start;
    CharIndex end;

    friend bool operator==(const LinkHit&, const LinkHit&) = default;
};

/// The document a link is looked for in.
struct LinkSource {
    const core::DocText* text = nullptr;
    /// The language's name; "markdown" also finds wiki and inline links.
    std::string_view language_id;
    std::uint64_t document_id = 0;
    std::uint64_t version = 0;
};

/// Lines longer than this are never scanned.
inline constexpr std::uint64_t link_line_limit = 4096;

/// The link around the char offset (the end of a line never hits). Pure; reads the line only.
std::optional<LinkHit> link_at_offset(const LinkSource& source, CharIndex offset);

/// How a found link text may be opened.
enum class LinkTargetKind : std::uint8_t {
    Wiki,
    /// An http or https address, for the browser.
    Web,
    /// A path without a scheme, relative to the document or absolute.
    Path,
    /// Any other scheme ("javascript:", "file:", handlers of other programs): not opened.
    Refused,
};

/// Tells a link text's kind. Only http and https leave the editor; a destination with any
/// other scheme is refused rather than handed to the desktop's opener.
LinkTargetKind link_target_kind(std::string_view link_text);

} // namespace quorv::editor
