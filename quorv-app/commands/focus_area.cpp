#include "quorv-app/commands/focus_area.h"

#include "quorv-app/app/tree_scans.h"
#include "quorv-app/fields/field_commands.h"
#include "quorv-app/text_field/text_field.h"
#include "quorv-core/assert.h"
#include "quorv-editor/document/preview_kind.h"

#include <array>
#include <cstddef>
#include <string>

namespace quorv::app {

namespace {

using enum AreaField;

// One row per area in number order. Where earlier descriptions of an area disagreed, the row
// follows the part of the program that owns the area: the terminal's rename field is 13, the
// tool panel list (find-in-files results) is 17, the settings page without keys is 19, the
// commit panel with its message field is 22, and the git log list takes the editor's bindings.
constexpr std::array<FocusAreaInfo, 29> focus_area_table{{
    {FocusArea::Editor, InputSurface::Editor, None},
    {FocusArea::FileTree, InputSurface::FileTree, None},
    {FocusArea::TreeFindField, InputSurface::Other, WhileOpen},
    {FocusArea::FindField, InputSurface::FindBar, Always},
    {FocusArea::ReplaceField, InputSurface::ReplaceField, Always},
    {FocusArea::Prompt, InputSurface::Other, WhileOpen},
    {FocusArea::SearchQueryField, InputSurface::SearchView, Always},
    {FocusArea::SearchReplaceField, InputSurface::SearchView, Always},
    {FocusArea::SearchIncludeField, InputSurface::SearchView, Always},
    {FocusArea::SearchExcludeField, InputSurface::SearchView, Always},
    {FocusArea::SearchResults, InputSurface::SearchView, None},
    {FocusArea::Terminal, InputSurface::Terminal, None},
    {FocusArea::TerminalFindField, InputSurface::Terminal, WhileOpen},
    {FocusArea::TerminalRenameField, InputSurface::Terminal, WhileOpen},
    {FocusArea::PickerQuery, InputSurface::Other, Always},
    {FocusArea::FindInFilesQuery, InputSurface::SearchView, Always},
    {FocusArea::FindInFilesFilter, InputSurface::SearchView, Always},
    {FocusArea::ToolList, InputSurface::Other, None},
    {FocusArea::SettingsTextField, InputSurface::Other, WhileOpen},
    {FocusArea::SettingsPage, InputSurface::Other, None},
    {FocusArea::ShortcutSearchField, InputSurface::Other, Always},
    {FocusArea::SettingsSearchField, InputSurface::Other, Always},
    {FocusArea::CommitPanel, InputSurface::Other, Always},
    {FocusArea::ChangesList, InputSurface::ChangesList, None},
    {FocusArea::Outline, InputSurface::Other, None},
    {FocusArea::GitLogFilter, InputSurface::Other, Always},
    {FocusArea::GitLogSecondFilter, InputSurface::Other, Always},
    {FocusArea::GitLogList, InputSurface::Editor, None},
    {FocusArea::FormField, InputSurface::Other, Always},
}};

constexpr bool table_in_number_order()
{
    for (std::size_t i = 0; i < focus_area_table.size(); ++i) {
        if (static_cast<std::size_t>(focus_area_table[i].area) != i)
            return false;
    }
    return true;
}
static_assert(table_in_number_order());

/// The active document is shown as its rendered Markdown, live or as a preview.
bool markdown_preview_active(const WindowState& window)
{
    const std::optional<std::size_t> index = active_tab_index(window);
    if (!index)
        return false;
    const editor::Document& doc = window.docs.docs[*index];
    return editor::doc_preview_kind(doc) == editor::PreviewKind::Markdown &&
           editor::doc_preview_mode(doc) != editor::ViewMode::Source;
}

} // namespace

const FocusAreaInfo& focus_area_info(FocusArea area)
{
    const auto number = static_cast<std::size_t>(area);
    QUORV_ASSERT(number < focus_area_table.size(), "focus area out of range");
    return focus_area_table[number];
}

std::optional<FocusArea> focus_area_from_number(std::uint8_t number)
{
    if (number >= focus_area_table.size())
        return std::nullopt;
    return focus_area_table[number].area;
}

bool focus_area_takes_field_text(FocusArea area)
{
    return focus_area_info(area).field != None;
}

InputSurface focus_input_surface(const WindowState& window)
{
    if (window.focus == FocusArea::Editor && markdown_preview_active(window))
        return InputSurface::MarkdownPreview;
    return focus_area_info(window.focus).surface;
}

TextField* focused_text_field(WindowState& window)
{
    switch (window.focus) {
    case FocusArea::Prompt:
        return window.prompt.field ? &*window.prompt.field : nullptr;
    case FocusArea::FindField:
        return &window.find_query;
    case FocusArea::ReplaceField:
        return &window.find_replace;
    case FocusArea::PickerQuery:
        return window.picker ? &window.picker->query : nullptr;
    default:
        // The other areas' fields belong to views that hold none yet.
        return nullptr;
    }
}

bool field_area_key(WindowState& window, TextField& field, const KeyInput& key)
{
    const std::string before = field.text;
    if (!text_field_key(field, key))
        return false;
    if (field.text != before)
        field_edited_followup(window);
    mark_redraw(window);
    return true;
}

} // namespace quorv::app
