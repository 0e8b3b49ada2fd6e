#pragma once

#include "quorv-core/editing/carriers.h"
#include "quorv-core/editing/document.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-editor/lsp/diagnostics.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// Inlay hints of a document, with a per-line index of where hints sit and how wide they are,
// and the language-server state of a document that keeps hints and diagnostics with its text.
namespace quorv::editor {

/// One part of a hint's label; a resolve request may fill in its tooltip.
struct HintLabelPart {
    std::string text;
    std::optional<std::string> tooltip;

    friend bool operator==(const HintLabelPart&, const HintLabelPart&) = default;
};

struct StoredHint {
    /// The label parts joined.
    std::string label;
    /// The label as the server sent it in parts; empty when it came as one text.
    std::vector<HintLabelPart> parts;
    /// Filled in by a resolve request.
    std::optional<std::string> tooltip;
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

/// A document's language-server state, attached as a position carrier: before every change of
/// the text, diagnostics follow the clamp rule and hints inside the removed text go (the index
/// is stale until rebuilt). It also gives layout the inline hints of a line.
class DocLspState final
    : public core::PositionCarrier
    , public core::InlineHints {
public:
    core::CarrierStage stage() const override { return core::CarrierStage::Positions; }
    core::CarrierNeeds needs(const core::Document& doc) const override;
    void before_change(core::Document& doc, const core::CarriedChange& change) override;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> line_hints(LineIndex line) const override;
    /// Diagnostics and hints of the old text are forgotten; a large text carries none, so the
    /// answer is false (drop the state) for it.
    bool text_replaced(core::Document& doc, const core::DocText& new_text) override;

    DiagnosticStore diagnostics;
    HintStore hints;
};

/// The document's language-server state, when one is attached.
DocLspState* find_lsp_state(core::Document& doc);
const DocLspState* find_lsp_state(const core::Document& doc);
/// Attaches a language-server state, replacing the one attached before.
DocLspState& doc_attach_lsp_state(core::Document& doc, std::unique_ptr<DocLspState> state);

} // namespace quorv::editor
