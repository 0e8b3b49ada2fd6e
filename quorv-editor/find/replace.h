#pragma once

#include "quorv-core/editing/document.h"
#include "quorv-core/editing/history.h"
#include "quorv-core/result.h"
#include "quorv-core/units.h"
#include "quorv-editor/find/find_scan.h"
#include "quorv-search/matcher.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Replace in a document: the replacement text of each match that is still a match of the
// current query, and one history entry applying them all, last first. Applying the entry and
// the read-only checks before it belong to the commands.
namespace quorv::editor {

/// One range to replace, in chars of the document, and its new text.
struct Replacement {
    CharIndex start;
    CharIndex end;
    std::string text;

    friend bool operator==(const Replacement&, const Replacement&) = default;
};

/// A parsed replacement: literal pieces and capture groups in order.
struct ReplaceTemplate {
    struct Piece {
        std::string literal;
        /// The capture group inserted after the literal; none for a literal alone.
        std::optional<std::uint8_t> group;
    };
    std::vector<Piece> pieces;
};

/// "\\" a backslash, "\n" the line ending, "\t" a tab, "\0" to "\9" that capture group of the
/// match (0 the whole match); any other backslash sequence stays as written.
ReplaceTemplate replace_parse_template(std::string_view replacement, std::string_view line_ending);
/// The template with the groups of a match of `text` filled in (a group that took no part
/// gives nothing); line feeds inside a group become `group_line_feed`.
std::string replace_expand_template(const ReplaceTemplate& tpl, std::string_view text,
                                    const search::MatchGroups& groups,
                                    std::string_view group_line_feed = "\n");

/// The replacements of the requested (start, end) char ranges that are still matches of the
/// state's matcher, in the order of the ranges (which follow the text). Regex queries expand
/// the replacement field as a template, others insert it as it is. Nothing without a matcher,
/// and nothing for a multi-line query on a large text. The caller updates the matcher first.
std::vector<Replacement>
replace_compute(const FindState& state, const core::Document& doc,
                std::span<const std::pair<std::uint64_t, std::uint64_t>> ranges);

/// The replacements of every match of the state's matcher in the document, stored or not, in
/// text order (Replace All beyond the stored matches).
std::vector<Replacement> replace_compute_all(const FindState& state, const core::Document& doc);

/// One entry replacing every range, its edits in descending position so that each start holds
/// when they apply in order, from and to the selection (anchor, head). Fails with
/// "editor-replace-too-long", changing nothing, when a range is over 64 MiB.
Result<core::HistoryEntry> replace_build_entry(const core::Document& doc,
                                               std::span<const Replacement> replacements,
                                               CharIndex anchor, CharIndex head);

} // namespace quorv::editor
