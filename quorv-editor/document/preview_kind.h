#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorv::editor {

struct Document;

/// The rendered form a language has besides its source text.
enum class PreviewKind : std::uint8_t {
    Svg = 0,
    Markdown = 1,
    Table = 2,
    Latex = 3,
    Mermaid = 4,
};

/// What a previewable tab shows.
enum class ViewMode : std::uint8_t {
    Source = 0,
    /// The editing view of the rendered form (Markdown live editing, table grid).
    Live = 1,
    Preview = 2,
};

/// By the language's exact name: "svg", "markdown", "csv" and "tsv", "latex", "mermaid".
std::optional<PreviewKind> preview_kind_for_language(std::string_view language);
/// None for placeholders and special tabs; only the table kind applies to a large text.
std::optional<PreviewKind> doc_preview_kind(const Document& doc);
bool doc_preview_available(const Document& doc);
ViewMode doc_preview_mode(const Document& doc);
/// Switches the mode, attaching the preview state and making the document read-only where
/// the preview needs it; false when the document has no preview kind.
bool doc_set_view_mode(Document& doc, ViewMode mode);
/// Whether the tab shows the document's text (a rendered text preview counts).
bool doc_has_text_view(const Document& doc);

} // namespace quorv::editor
