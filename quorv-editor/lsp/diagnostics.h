#pragma once

#include "quorv-core/text/doc_text.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Language-server diagnostics of a document, kept sorted, with their start and end offsets in
// two key trees that shift whole subtrees at once, so that neither a query nor an edit visits
// every diagnostic.
namespace quorv::editor {

/// Sorted char offsets at the leaves of a complete binary tree; inner nodes hold the (lo, hi)
/// of their subtree. Shifts are lazy: a node behind an edit is moved alone and its children's
/// true pairs follow from it (see `key_tree_value`).
struct KeyTree {
    /// 2 * S nodes; node 1 is the root, leaf i is node S + i.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> nodes;

    std::size_t leaf_count() const { return nodes.size() / 2; }
};

/// Leaf i of the rank tree is the end rank of item i; inner nodes hold the maximum below.
struct RankTree {
    std::vector<std::uint64_t> nodes;
};

std::uint64_t key_tree_value(const KeyTree& tree, std::size_t leaf);
/// Keys below `value` (at or below it when inclusive).
std::size_t key_tree_count_below(const KeyTree& tree, std::uint64_t value, bool inclusive);
/// Moves the keys across a change that replaced [s, e) by text of e - s + d chars: keys
/// before s stay, keys at or behind e move by d, keys inside collapse to s.
void key_tree_rebase(KeyTree& tree, std::size_t node, std::uint64_t s, std::uint64_t e,
                     std::int64_t d);
/// The leftmost position in [first, end) whose rank is at least `threshold`.
std::optional<std::size_t> rank_tree_first_at_least(const RankTree& tree, std::size_t node,
                                                    std::size_t leaf_lo, std::size_t leaf_hi,
                                                    std::size_t first, std::size_t end,
                                                    std::uint64_t threshold);

struct StoredDiagnostic {
    std::string message;
    std::optional<std::string> source;
    std::optional<std::string> code;
    /// Start line, start character, end line, end character in the server's encoding.
    std::uint64_t protocol_range[4] = {0, 0, 0, 0};
    bool unnecessary = false;
    bool deprecated = false;
    /// 1 error, 2 warning, 3 information, 4 hint, 255 absent (counted as an error).
    std::uint8_t severity = 255;
    std::uint64_t end_rank = 0;
    std::uint64_t server_id = 0;

    std::uint8_t effective_severity() const { return severity == 255 ? 1 : severity; }
};

/// A diagnostic converted to char offsets, ready to be stored.
struct ConvertedDiagnostic {
    StoredDiagnostic diagnostic;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

/// A diagnostic as the protocol decoded it.
struct LspDiagnostic {
    std::string message;
    std::optional<std::string> source;
    std::optional<std::string> code;
    std::uint64_t start_line = 0;
    std::uint64_t start_character = 0;
    std::uint64_t end_line = 0;
    std::uint64_t end_character = 0;
    bool unnecessary = false;
    bool deprecated = false;
    std::uint8_t severity = 255;
};

/// A diagnostic a query returns.
struct DiagnosticHit {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    const StoredDiagnostic* diagnostic = nullptr;
};

class DiagnosticQuery;

class DiagnosticStore {
public:
    /// Replaces what `server` published before; false (and nothing changed) only when the
    /// list is empty and the server had nothing here.
    bool set_for_server(std::uint64_t server, std::vector<ConvertedDiagnostic> diagnostics);
    /// The diagnostics touching [a, b) ([a, b] when inclusive), in start order: those that
    /// start before a and end after it, and those that start in the range.
    DiagnosticQuery query(std::uint64_t a, std::uint64_t b, bool inclusive) const;
    void rebase(std::uint64_t s, std::uint64_t e, std::int64_t d);
    void clear();

    std::size_t size() const { return m_items.size(); }
    const StoredDiagnostic& item(std::size_t i) const { return m_items[i]; }
    std::uint64_t start_of(std::size_t i) const { return key_tree_value(m_starts, i); }
    std::uint64_t end_of(std::size_t i) const
    {
        return key_tree_value(m_ends, m_items[i].end_rank);
    }

private:
    friend class DiagnosticQuery;
    std::vector<StoredDiagnostic> m_items;
    KeyTree m_starts;
    KeyTree m_ends;
    RankTree m_ranks;
};

/// Iterates the results of a range query; `skip` costs the same searches as stepping.
class DiagnosticQuery {
public:
    DiagnosticQuery() = default;
    DiagnosticQuery(const DiagnosticStore* store, std::size_t first_inside, std::size_t limit,
                    std::uint64_t threshold)
        : m_store(store)
        , m_first_inside(first_inside)
        , m_limit(limit)
        , m_threshold(threshold)
    {
    }
    std::optional<DiagnosticHit> next();
    void skip(std::size_t n);
    std::vector<DiagnosticHit> collect();

private:
    std::optional<std::size_t> next_position();

    const DiagnosticStore* m_store = nullptr;
    std::size_t m_position = 0;
    std::size_t m_first_inside = 0;
    std::size_t m_limit = 0;
    std::uint64_t m_threshold = 0;
};

/// Turns a protocol position into a char offset of the text, or none.
using LspPositionToOffset =
    std::function<std::optional<std::uint64_t>(std::uint64_t line, std::uint64_t character)>;

/// Converts ranges; diagnostics whose ends cannot be converted or run backwards are dropped.
std::vector<ConvertedDiagnostic>
diagnostics_from_protocol(const LspPositionToOffset& to_offset,
                          const std::vector<LspDiagnostic>& diagnostics, std::uint64_t server);

/// The diagnostics of lines [first, end) of a rope text; the last line's range includes the
/// text's end.
DiagnosticQuery diagnostics_on_lines(const DiagnosticStore& store, const core::DocText& text,
                                     std::uint64_t first, std::uint64_t end);

} // namespace quorv::editor
