/*
 * Stores a document's inlay hints and answers, per line, where they sit and how wide they are. The
 * hints are sorted first, then hints_rebuild_index derives the lines and columns that the binary
 * searches rely on. An edit moves only the anchors and marks the index stale, and from then on the
 * queries answer empty until the index is rebuilt from the changed text. DocLspState ties this to
 * the document, moving diagnostics and hints together ahead of a change.
 */
#include "quorv-editor/lsp/inlay_hints.h"

#include "quorv-core/text/width.h"

#include <algorithm>

namespace quorv::editor {

std::uint64_t hint_label_width(std::string_view label, bool padding_left, bool padding_right)
{
    std::uint64_t width = (padding_left ? 1 : 0) + (padding_right ? 1 : 0);
    std::optional<char32_t> before_last;
    std::optional<char32_t> last;
    std::size_t at = 0;
    while (at < label.size()) {
        const auto lead = static_cast<unsigned char>(label[at]);
        std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        n = std::min(n, label.size() - at);
        // The mask keeps the payload bits of the lead byte: for E6 BC A2, n is 3, the mask 0x0F,
        // and the bytes join to 0x6F22. A label cut off mid-character uses the bytes that are
        // left.
        char32_t c = n == 1 ? lead : lead & (0x7F >> n);
        for (std::size_t i = 1; i < n; ++i)
            c = (c << 6) | (static_cast<unsigned char>(label[at + i]) & 0x3F);
        at += n;
        if (c == '\t')
            width += 0;
        else if (c >= 0x20 && c < 0x7F)
            width += 1;
        else
            width += core::char_width_in_sequence(before_last, last, c);
        // Updated for tabs and ASCII as well, since the width of a later character may depend on
        // the two before it.
        before_last = last;
        last = c;
    }
    return width;
}

std::span<const std::pair<std::uint64_t, std::uint64_t>> inline_hints_at(const HintStore& store,
                                                                         std::uint64_t line)
{
    if (store.stale)
        return {};
    auto lo = std::lower_bound(store.inline_lines.begin(), store.inline_lines.end(), line);
    auto hi = std::upper_bound(lo, store.inline_lines.end(), line);
    // inline_lines and inline_groups grow in step, so an index into one serves the other; a line
    // without hints gives a span of length 0.
    const auto first = static_cast<std::size_t>(lo - store.inline_lines.begin());
    return std::span(store.inline_groups).subspan(first, static_cast<std::size_t>(hi - lo));
}

std::pair<std::size_t, std::size_t> hints_on_lines(const HintStore& store, std::uint64_t first,
                                                   std::uint64_t end)
{
    if (store.stale)
        return {0, 0};
    const auto by_line = [](const auto& position, std::uint64_t line) {
        return position.first < line;
    };
    auto lo = std::lower_bound(store.positions.begin(), store.positions.end(), first, by_line);
    auto hi = std::lower_bound(lo, store.positions.end(), std::max(first, end), by_line);
    return {static_cast<std::size_t>(lo - store.positions.begin()),
            static_cast<std::size_t>(hi - store.positions.begin())};
}

void hints_rebuild_index(HintStore& store, const core::DocText& text)
{
    store.stale = false;
    store.positions.clear();
    store.inline_lines.clear();
    store.inline_groups.clear();
    if (store.hints.empty())
        return;
    const std::uint64_t n = core::text_len_chars(text).value();
    // A hint at exactly n stays, on the last line. Dropping the rest before the loop keeps
    // positions parallel to hints.
    std::erase_if(store.hints, [&](const StoredHint& hint) { return hint.anchor > n; });
    for (const StoredHint& hint : store.hints) {
        const std::uint64_t line = core::text_char_to_line(text, CharIndex(hint.anchor)).value();
        const std::uint64_t column =
            hint.anchor - core::text_line_to_char(text, LineIndex(line)).value();
        store.positions.emplace_back(line, column);
        // Relies on the sort order: hints at one anchor are neighbours, so widths 4 and 2 at the
        // same column add up to one group of 6.
        if (!store.inline_lines.empty() && store.inline_lines.back() == line &&
            store.inline_groups.back().first == column) {
            store.inline_groups.back().second += hint.width;
        } else {
            store.inline_lines.push_back(line);
            store.inline_groups.emplace_back(column, hint.width);
        }
    }
}

std::optional<std::pair<std::uint64_t, std::uint64_t>>
hints_remove(HintStore& store, const core::DocText& text, std::optional<std::uint64_t> server)
{
    const auto matches = [&](const StoredHint& hint) {
        return !server || hint.server_id == *server;
    };
    std::optional<std::uint64_t> lowest;
    std::uint64_t highest = 0;
    for (std::size_t i = 0; i < store.hints.size() && i < store.positions.size(); ++i) {
        if (!matches(store.hints[i]))
            continue;
        // The lines are collected before the erase, because the rebuild below forgets where the
        // removed hints sat.
        const std::uint64_t line = store.positions[i].first;
        lowest = std::min(lowest.value_or(line), line);
        highest = std::max(highest, line);
    }
    if (!lowest)
        return std::nullopt;
    std::erase_if(store.hints, matches);
    hints_rebuild_index(store, text);
    return std::pair{*lowest, highest + 1};
}

void hints_sort(std::vector<StoredHint>& hints)
{
    // Stable, so hints of one server at one anchor keep the order they were given in.
    std::stable_sort(hints.begin(), hints.end(), [](const StoredHint& a, const StoredHint& b) {
        return std::pair(a.anchor, a.server_id) < std::pair(b.anchor, b.server_id);
    });
}

core::CarrierNeeds DocLspState::needs(const core::Document&) const
{
    return core::CarrierNeeds::Carry;
}

void DocLspState::before_change(core::Document&, const core::CarriedChange& change)
{
    const std::uint64_t s = change.start;
    const std::uint64_t e = change.end;
    // Counts characters, not bytes: replacing 5 characters with "hi" gives d = -3.
    const std::int64_t d = static_cast<std::int64_t>(core::utf8_count_chars(change.inserted)) -
                           static_cast<std::int64_t>(e - s);
    if (e == s && change.inserted.empty())
        return;
    diagnostics.rebase(s, e, d);
    if (!hints.hints.empty() || !hints.positions.empty()) {
        // With a pure insertion s equals e, so none is removed, and a hint at the insertion point
        // moves behind the new text.
        std::erase_if(hints.hints,
                      [&](const StoredHint& hint) { return hint.anchor >= s && hint.anchor < e; });
        for (StoredHint& hint : hints.hints) {
            if (hint.anchor >= e)
                hint.anchor =
                    static_cast<std::uint64_t>(static_cast<std::int64_t>(hint.anchor) + d);
        }
        // The index cannot be rebuilt here, as the document still holds the old text.
        hints.stale = true;
    }
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> DocLspState::line_hints(LineIndex line) const
{
    std::span<const std::pair<std::uint64_t, std::uint64_t>> groups =
        inline_hints_at(hints, line.value());
    return {groups.begin(), groups.end()};
}

bool DocLspState::text_replaced(core::Document&, const core::DocText& new_text)
{
    diagnostics.clear();
    hints = HintStore{};
    return !new_text.is_large();
}

DocLspState* find_lsp_state(core::Document& doc)
{
    return doc.carriers.find<DocLspState>();
}

const DocLspState* find_lsp_state(const core::Document& doc)
{
    return doc.carriers.find<DocLspState>();
}

DocLspState& doc_attach_lsp_state(core::Document& doc, std::unique_ptr<DocLspState> state)
{
    return doc.carriers.put(std::move(state));
}

} // namespace quorv::editor
