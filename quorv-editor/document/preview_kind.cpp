/*
 * Decides which rendered form a document can show, works out its current view mode and switches
 * between modes. The mode is not stored as such: it is read back from image_preview, previewing,
 * table_view and live_mode, so a switch has to leave these fields in a combination that reads back
 * as the wanted mode. Both the reading and the switching ask for the preview kind first.
 */
#include "quorv-editor/document/preview_kind.h"

#include "quorv-editor/document/document.h"

namespace quorv::editor {

std::optional<PreviewKind> preview_kind_for_language(std::string_view language)
{
    if (language == "svg")
        return PreviewKind::Svg;
    if (language == "markdown")
        return PreviewKind::Markdown;
    if (language == "csv" || language == "tsv")
        return PreviewKind::Table;
    if (language == "latex")
        return PreviewKind::Latex;
    if (language == "mermaid")
        return PreviewKind::Mermaid;
    return std::nullopt;
}

std::optional<PreviewKind> doc_preview_kind(const Document& doc)
{
    if (doc.unsupported || doc.special_title)
        return std::nullopt;
    const std::optional<PreviewKind> kind = preview_kind_for_language(doc.language.id);
    if (kind && *kind != PreviewKind::Table && doc.text.is_large())
        return std::nullopt;
    return kind;
}

bool doc_preview_available(const Document& doc)
{
    return doc_preview_kind(doc).has_value();
}

ViewMode doc_preview_mode(const Document& doc)
{
    if (!doc_preview_kind(doc))
        return ViewMode::Source;
    if (doc.image_preview || doc.previewing)
        return ViewMode::Preview;
    // A table view exists in Live and in Preview mode alike; live_mode tells the two apart.
    if (doc.table_view)
        return doc.live_mode ? ViewMode::Live : ViewMode::Preview;
    return doc.live_mode ? ViewMode::Live : ViewMode::Source;
}

bool doc_set_view_mode(Document& doc, ViewMode mode)
{
    const std::optional<PreviewKind> kind = doc_preview_kind(doc);
    if (!kind)
        return false;
    // Leaving a preview puts back the read-only flag saved on entry. A live table saved none, so
    // it is left out, or an old flag would come back. This must run before table_view and
    // live_mode are overwritten below, since the condition reads both.
    if (doc.image_preview || doc.previewing || (doc.table_view && !doc.live_mode)) {
        doc.image_preview.reset();
        doc.previewing = false;
        doc.read_only = doc.read_only_before_preview;
    }
    doc.table_view.reset();
    doc.live_mode = mode == ViewMode::Live;
    auto new_table = [&] {
        auto table = std::make_unique<TableViewState>();
        table->version = doc.version;
        return table;
    };
    if (mode == ViewMode::Live) {
        if (*kind == PreviewKind::Table)
            doc.table_view = new_table();
    } else if (mode == ViewMode::Preview) {
        // When one preview replaces another, the flag was restored above, so this saves the user's
        // own value and not the one the preview had set.
        doc.read_only_before_preview = doc.read_only;
        // Markdown keeps read_only as it was; the other kinds set it.
        if (*kind == PreviewKind::Markdown) {
            doc.previewing = true;
        } else {
            doc.read_only = true;
            if (*kind == PreviewKind::Latex || *kind == PreviewKind::Mermaid)
                doc.previewing = true;
            else if (*kind == PreviewKind::Table)
                doc.table_view = new_table();
            else
                doc.image_preview = RenderState{};
        }
    }
    return true;
}

bool doc_has_text_view(const Document& doc)
{
    const bool special = doc.unsupported || doc.image_preview ||
                         (doc.table_view && !doc.live_mode) || doc.previewing || doc.hex_view ||
                         doc.diff_view || doc.log_view || doc.output_view || doc.terminal_tab;
    // A document with previewing set has a text view whatever the other fields say, whereas an
    // image preview or a table in Preview mode has none.
    return !special || doc.previewing;
}

} // namespace quorv::editor
