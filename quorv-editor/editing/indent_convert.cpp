/*
 * Rewrites leading blanks as tabs or as spaces through edits that can be applied one after
 * another. A helper decides from the blanks alone whether a line changes, and the edit list is
 * built without touching the document. The conversion call then applies that list as a single
 * history entry with the selection carried over. The indentation choice is set last, whether or
 * not the text changed, so a document with nothing to convert still takes on the new style.
 */
#include "quorv-editor/editing/indent_convert.h"

#include "quorv-core/editing/operation.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/text/indent.h"

#include <algorithm>
#include <string>

namespace quorv::editor {

namespace {

/// The new indentation of a line whose indentation is `lead`, or none when it stays.
std::optional<std::string> converted_lead(std::string_view lead, bool to_tabs, std::uint64_t width)
{
    std::uint64_t spaces = 0;
    bool tab = false;
    bool tab_after_space = false;
    for (const char c : lead) {
        if (c == ' ') {
            ++spaces;
        } else {
            tab = true;
            tab_after_space = tab_after_space || spaces > 0;
        }
    }
    const std::uint64_t columns = core::leading_blanks_width(lead, width);
    if (to_tabs) {
        // With width 4, six spaces span 6 columns and give one tab and two spaces. A space
        // followed by a tab spans 4 columns and gives one tab, although it holds fewer than 4
        // spaces.
        if (spaces < width && !tab_after_space)
            return std::nullopt;
        std::string out(columns / width, '\t');
        out.append(columns % width, ' ');
        return out == lead ? std::nullopt : std::optional<std::string>(std::move(out));
    }
    if (!tab)
        return std::nullopt;
    return std::string(columns, ' ');
}

} // namespace

std::vector<core::Edit> indent_convert_edits(const core::DocText& text, bool to_tabs,
                                             std::uint64_t width)
{
    // Zero would otherwise be a divisor when columns are split into tabs.
    width = std::max<std::uint64_t>(width, 1);
    std::vector<core::Edit> edits;
    // Net length change of the edits so far. At width 4 a first line of four spaces and one letter
    // shrinks by 3, so the next line, which began at char 6, is edited at 3.
    std::int64_t shift = 0;
    const std::size_t lines = core::text_len_lines(text);
    for (std::size_t i = 0; i < lines; ++i) {
        const std::string content = core::text_line_to_string(text, LineIndex(i));
        const std::size_t end = content.find_first_not_of(" \t");
        const std::string_view lead =
            std::string_view(content).substr(0, end == std::string::npos ? content.size() : end);
        std::optional<std::string> replaced = converted_lead(lead, to_tabs, width);
        if (!replaced)
            continue;
        // Blanks are one byte each, so the byte counts are char counts here.
        const auto start = static_cast<std::int64_t>(
                               core::text_line_to_char(text, LineIndex(i)).value()) +
                           shift;
        shift += static_cast<std::int64_t>(replaced->size()) -
                 static_cast<std::int64_t>(lead.size());
        edits.push_back({std::string(lead), std::move(*replaced),
                         CharIndex(static_cast<std::uint64_t>(start))});
    }
    return edits;
}

void doc_indent_using(core::Document& doc, bool tabs, std::uint64_t width)
{
    width = std::clamp<std::uint64_t>(width, 1, 16);
    if (tabs) {
        doc.tab_width_override = width;
        doc.indent_override = core::Indentation{core::IndentKind::Tabs, width};
    } else {
        // Spaces stop at 8 where tabs may reach 16, and the tab width override is left as it was.
        doc.indent_override =
            core::Indentation{core::IndentKind::Spaces, std::min<std::uint64_t>(width, 8)};
    }
}

bool doc_convert_indentation(core::Document& doc, bool to_tabs, std::uint64_t width)
{
    std::vector<core::Edit> edits = indent_convert_edits(doc.text, to_tabs, width);
    const bool changed = !edits.empty();
    if (changed) {
        // Has to come before the next line, which moves the edits away.
        const core::SelRange after = core::rebase_selection_over_edits(doc.selection, edits);
        core::HistoryEntry entry = core::entry_from_edits(doc, std::move(edits), after);
        entry.time = core::doc_now(doc);
        core::doc_apply_transaction(doc, std::move(entry), core::ForceMerge::No);
    }
    doc_indent_using(doc, to_tabs, width);
    return changed;
}

} // namespace quorv::editor
