/*
 * Gathers a document's indentation settings, lets indent_size_change choose between tabs and
 * spaces, and stores the limited width in one of two override fields.
 */
#include "quorv-core/text/indent_setting.h"

#include "quorv-core/text/indent.h"

namespace quorv::core {

void doc_set_indent_size(Document& doc, std::uint64_t width)
{
    IndentStyleInputs inputs;
    // A setting that is absent stays unset in inputs, so the next source can decide.
    if (doc.indent_override)
        inputs.override_tabs = doc.indent_override->kind == IndentKind::Tabs;
    if (doc.detected_indent)
        inputs.detected_tabs = doc.detected_indent->kind == IndentKind::Tabs;
    inputs.language_indent = doc.language.indent_unit;
    if (const std::optional<IndentKind> style = doc.editorconfig.indent_style)
        inputs.editorconfig_style_tabs = *style == IndentKind::Tabs;
    inputs.editorconfig_size_set =
        doc.editorconfig.indent_size.number.has_value() || doc.editorconfig.indent_size.tab;
    const IndentSizeChange change = indent_size_change(inputs, width);
    // The tab branch leaves indent_override untouched; the other replaces it, so the next call
    // chooses spaces too.
    if (change.target == IndentSizeChange::Target::TabWidth)
        doc.tab_width_override = change.width;
    else
        doc.indent_override = Indentation{IndentKind::Spaces, change.width};
}

} // namespace quorv::core
