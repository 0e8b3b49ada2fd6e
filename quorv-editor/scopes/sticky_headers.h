#pragma once

#include "quorv-core/editing/language.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-editor/layout/block_header.h"

#include <cstdint>
#include <utility>
#include <vector>

// Sticky scope headers: the header lines of the scopes enclosing the first line a view shows,
// pinned above the text. Code walks up from the top line collecting each shallower line's
// header; Markdown keeps the stack of open headings. A view memoises its results and passes the
// nearest one above as a seed, so scrolling costs only the lines between the old and new top.
namespace quorv::editor {

/// A header found by the upward walk: its line and the indentation of the line that led to it.
struct StickyRecord {
    std::uint64_t header_line = 0;
    std::uint64_t indent = 0;

    friend bool operator==(const StickyRecord&, const StickyRecord&) = default;
};

/// An open Markdown heading.
struct StickyHeading {
    std::uint8_t level = 0;
    std::uint64_t line = 0;

    friend bool operator==(const StickyHeading&, const StickyHeading&) = default;
};

/// The memo of one sticky computation for a top line.
struct StickyEntry {
    /// Code: records in top-down order.
    std::vector<StickyRecord> records;
    /// Markdown: the headings open above the top line, outermost first.
    std::vector<StickyHeading> headings;
    std::uint64_t top_line = 0;
    /// The indentation the code walk started from.
    std::uint64_t top_indent = 0;
    /// Markdown: the top line lies inside a fenced block.
    bool inside_fence = false;
    /// One past the last line the entry was made from (its seed's lines included): the entry
    /// holds for any later text whose lines before this one are unchanged.
    std::uint64_t read_end = 0;
};

/// Scans for the headers above `top_line`, taking over what `seed` (an entry for a top line
/// not after it, or null) already knows. Large-text lines are read up to 40,008 bytes; the walk
/// goes at most 10,000 lines up.
StickyEntry doc_sticky_scan_headers(const core::DocText& text, const core::EditLanguage& language,
                                    std::uint64_t top_line, std::uint64_t tab_width,
                                    const LineFlag& continuation, const StickyEntry* seed);

/// The header lines to show for the entry, top-down.
std::vector<std::uint64_t> doc_sticky_header_lines(const core::DocText& text,
                                                   const core::EditLanguage& language,
                                                   const StickyEntry& entry, std::uint64_t top_line,
                                                   std::uint64_t tab_width,
                                                   const LineFlag& continuation);

/// A view's sticky entries, valid for one text version and tab width, sorted by top line.
struct StickyMemo {
    std::uint64_t version = 0;
    std::uint64_t tab_width = 0;
    std::vector<StickyEntry> entries;
    /// The header lines given for top lines in this version: a frame asks for the same top
    /// lines once per painted rectangle.
    std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> answers;
};

/// Most entries a memo keeps.
inline constexpr std::size_t k_sticky_memo_entries = 64;

/// Orders entries by top line (insertion sort: the list is sorted but for its last entry).
void sticky_entries_sort(std::vector<StickyEntry>& entries);

/// The header lines for a top line through the memo: for another version, entries made from
/// lines at or after `first_changed_line` (the first line changed since the memo's version; 0
/// when unknown) are dropped, all of them for another tab width; the nearest entry above seeds
/// the scan, and the new entry joins the memo.
std::vector<std::uint64_t>
doc_sticky_headers(StickyMemo& memo, const core::DocText& text, std::uint64_t version,
                   std::uint64_t first_changed_line, const core::EditLanguage& language,
                   std::uint64_t top_line, std::uint64_t tab_width, const LineFlag& continuation);

} // namespace quorv::editor
