#pragma once

#include "quorv-core/editing/document.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-editor/document/diagnostics.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// Inlay hints of a document, with a per-line index of where hints sit and how wide they are,
// and the language-server state of a document that keeps hints and diagnostics with its text.
namespace quorv::editor {

struct StoredHint {
    /// The label parts joined.
    std::string label;
    bool padding_left = false;
    bool padding_right = false;
    std::uint64_t anchor = 0;
    std::uint64_t server_id = 0;
    /// Display width of the label plus one per padding side.
    std::uint64_t width = 0;
    std::uint64_t state_word = 0;
};

/// Display width of a hint label: tabs 0, printable ASCII 1, others by the char-width rule,
/// plus the paddings.
std::uint64_t hint_label_width(std::string_view label, bool padding_left, bool padding_right);

struct HintStore {
    /// Sorted by (anchor, server id).
    std::vector<StoredHint> hints;
    /// (line, column) of each hint.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> positions;
    std::vector<std::uint64_t> inline_lines;
    /// (column, total width) per entry of `inline_lines`.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> inline_groups;
    /// The index no longer matches the hints; queries answer empty until a rebuild.
    bool stale = false;
    /// Several edits are being applied; the index is rebuilt once afterwards.
    bool batch = false;
};

std::span<const std::pair<std::uint64_t, std::uint64_t>> inline_hints_at(const HintStore& store,
                                                                         std::uint64_t line);
/// Indexes into `hints` of the hints on lines [first, end).
std::pair<std::size_t, std::size_t> hints_on_lines(const HintStore& store, std::uint64_t first,
                                                   std::uint64_t end);
void hints_rebuild_index(HintStore& store, const core::DocText& text);
/// Removes one server's hints (all with none) and answers the lines [first, end) they held.
std::optional<std::pair<std::uint64_t, std::uint64_t>>
hints_remove(HintStore& store, const core::DocText& text, std::optional<std::uint64_t> server);
void hints_sort(std::vector<StoredHint>& hints);

/// A document's language-server state: diagnostics and hints follow every change.
class DocLspState final : public core::DocumentLspState {
public:
    void before_change(const core::DocText& text, CharIndex start, CharIndex removed,
                       std::string_view inserted) override;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> line_hints(LineIndex line) const override;
    /// Diagnostics and hints of the old text are forgotten; a large text carries none, so the
    /// state is dropped for it.
    bool reset_for_new_text(const core::DocText& text) override;

    DiagnosticStore diagnostics;
    HintStore hints;
};

} // namespace quorv::editor
