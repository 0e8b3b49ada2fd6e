/*
 * Turns cleanup settings into text edits and applies them to a document as one history entry. The
 * configuration sources are merged first, then one scan of the text lists what to remove, replace
 * or add, and save_cleanup ties this to the document by working out protected lines and mapping
 * the cursors. Edit starts and cursor positions are character offsets into the text before the
 * cleanup, so cursors can be mapped without applying anything.
 */
#include "quorv-app/save/save_cleanup.h"

#include "quorv-config/config/config.h"
#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/operation.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/text/line_ending_text.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>

namespace quorv::app {

namespace {

bool line_protected(std::span<const LineSpan> spans, std::uint64_t line)
{
    const auto it =
        std::upper_bound(spans.begin(), spans.end(), line,
                         [](std::uint64_t l, const LineSpan& s) { return l < s.first; });
    return it != spans.begin() && line < std::prev(it)->end;
}

/// Where a position of the old text lands after the edits (given in old coordinates, in any
/// order): a position inside a replaced run stays at most at the end of what replaced it.
CharIndex map_through(CharIndex pos, std::span<const core::Edit> edits)
{
    // Each edit is compared with the unshifted position and the shifts are summed, which is why
    // the order of the edits does not matter.
    std::int64_t shift = 0;
    for (const core::Edit& edit : edits) {
        const std::uint64_t removed = core::utf8_char_count(edit.removed);
        const std::uint64_t inserted = core::utf8_char_count(edit.inserted);
        const std::uint64_t start = edit.start.value();
        if (pos.value() >= start + removed) {
            shift += static_cast<std::int64_t>(inserted) - static_cast<std::int64_t>(removed);
        } else if (pos.value() > start) {
            // Trimming inserts nothing, so a position inside the run falls back to its start:
            // start 3, two removed, position 4 shifts by -1 to 3.
            shift += static_cast<std::int64_t>(std::min(pos.value() - start, inserted)) -
                     static_cast<std::int64_t>(pos.value() - start);
        }
    }
    return CharIndex(static_cast<std::uint64_t>(static_cast<std::int64_t>(pos.value()) + shift));
}

core::SelRange map_range(core::SelRange range, std::span<const core::Edit> edits)
{
    return {map_through(range.anchor, edits), map_through(range.head, edits)};
}

} // namespace

CleanupSettings cleanup_settings(const core::EditorConfigSettings& editorconfig,
                                 const config::Config* project, const config::Config& global,
                                 std::string_view language_id)
{
    // The flag tells whether .editorconfig gave the value. A source wins by being set, not by
    // being true, so a project's false hides a global true.
    auto pick = [&](const std::optional<bool>& own, std::optional<bool> config::Config::*key) {
        if (own)
            return std::pair{*own, true};
        if (project != nullptr && project->*key)
            return std::pair{*(project->*key), false};
        return std::pair{(global.*key).value_or(false), false};
    };
    CleanupSettings settings;
    const auto [trim, explicit_trim] = pick(editorconfig.trim_trailing_whitespace,
                                            &config::Config::files_trim_trailing_whitespace);
    // Two trailing spaces are a line break in Markdown, so only an explicit .editorconfig value
    // trims there.
    settings.trim = trim && (explicit_trim || language_id != "markdown");
    settings.final_newline =
        pick(editorconfig.insert_final_newline, &config::Config::files_insert_final_newline).first;
    settings.ending = editorconfig.end_of_line;
    return settings;
}

std::vector<core::Edit> cleanup_edits(std::string_view text, const CleanupSettings& settings,
                                      std::span<const LineSpan> protected_lines,
                                      core::LineEnding current_ending)
{
    std::vector<core::Edit> edits;
    const std::optional<std::string_view> ending =
        settings.ending ? std::optional(core::line_ending_text(*settings.ending)) : std::nullopt;
    // Counts characters for the edit starts, while pos counts bytes for searching; both advance
    // over the old text, including what is trimmed.
    std::uint64_t chars = 0;
    std::uint64_t line = 0;
    std::size_t pos = 0;
    bool ends_with_break = false;
    while (pos < text.size()) {
        const std::size_t stop = text.find_first_of("\r\n", pos);
        const std::size_t content_end = stop == std::string_view::npos ? text.size() : stop;
        const std::string_view content = text.substr(pos, content_end - pos);
        const std::uint64_t content_chars = core::utf8_char_count(content);
        if (settings.trim && !line_protected(protected_lines, line)) {
            const std::size_t kept = content.find_last_not_of(" \t");
            const std::size_t keep = kept == std::string_view::npos ? 0 : kept + 1;
            // Spaces and tabs take one byte each, so the bytes cut equal the characters cut. For
            // "é  " the start is 3 characters minus 2, so 1, though the kept part is 2 bytes long.
            if (keep < content.size())
                edits.push_back({std::string(content.substr(keep)),
                                 {},
                                 CharIndex(chars + content_chars - (content.size() - keep))});
        }
        chars += content_chars;
        if (stop == std::string_view::npos) {
            ends_with_break = false;
            break;
        }
        // CR followed by LF is one break; taken as two it would add a line and shift the protected
        // ones.
        const std::size_t break_len =
            text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n' ? 2 : 1;
        const std::string_view old_break = text.substr(stop, break_len);
        if (ending && *ending != old_break)
            edits.push_back({std::string(old_break), std::string(*ending), CharIndex(chars)});
        chars += break_len;
        pos = stop + break_len;
        ends_with_break = true;
        ++line;
    }
    if (settings.final_newline && !ends_with_break && !text.empty()) {
        // The text may have been emptied by trimming alone; it then stays without a break.
        const bool only_trimmed_away =
            !edits.empty() && text.find_first_not_of(" \t") == std::string_view::npos;
        // Blank text that was not trimmed, because trimming is off or its line is protected, has
        // no edits here and does get its break.
        if (!only_trimmed_away)
            edits.push_back({{},
                             std::string(ending.value_or(core::line_ending_text(current_ending))),
                             CharIndex(chars)});
    }
    std::reverse(edits.begin(), edits.end());
    return edits;
}

void save_cleanup(core::Document& doc, const CleanupSettings& settings, bool quiet)
{
    const core::Rope* rope = doc.text.find_rope();
    if (rope == nullptr || !settings.any())
        return;
    std::vector<LineSpan> spans;
    const std::span<const core::SelRange> extra = core::cursors_extra(doc);
    if (quiet) {
        std::vector<core::SelRange> ranges(extra.begin(), extra.end());
        ranges.push_back(doc.selection);
        std::sort(
            ranges.begin(), ranges.end(),
            [](const core::SelRange& a, const core::SelRange& b) { return a.lower() < b.lower(); });
        for (const core::SelRange& range : ranges) {
            const LineSpan span{core::text_char_to_line(doc.text, range.lower()).value(),
                                core::text_char_to_line(doc.text, range.upper()).value() + 1};
            if (!spans.empty() && span.first <= spans.back().end)
                spans.back().end = std::max(spans.back().end, span.end);
            else
                spans.push_back(span);
        }
    }
    std::vector<core::Edit> edits =
        cleanup_edits(rope->to_string(), settings, spans, doc.line_ending);
    // Set before the empty check, because a one-line text may have no break to edit but still
    // takes the configured ending.
    if (settings.ending)
        doc.line_ending = *settings.ending;
    if (edits.empty())
        return;
    std::vector<core::SelRange> after_extra;
    // Mapped before the edits are moved into the entry and while the document still holds its old
    // cursors.
    for (const core::SelRange& range : extra)
        after_extra.push_back(map_range(range, edits));
    core::HistoryEntry entry = core::entry_from_edits(doc, std::move(edits), doc.selection);
    entry.after_primary = map_range(doc.selection, entry.edits);
    entry.after_extra = std::move(after_extra);
    entry.time = doc.clock->now();
    core::doc_apply_transaction(doc, std::move(entry), core::ForceMerge::No);
}

} // namespace quorv::app
