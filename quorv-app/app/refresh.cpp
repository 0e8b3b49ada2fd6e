/*
 * Brings the state that depends on the active tab, the focus and the configuration up to date.
 * Recent tabs, the project notice, the picker, the prompt and the pending chord are handled first;
 * the geometry and the loading of other panes' tabs follow only once there is a renderer. Closing
 * an outdated picker starts a nested refresh from the top, and the outer one then stops. The steps
 * compare with stored state before they act, which is what lets callers refresh repeatedly.
 */
#include "quorv-app/app/refresh.h"

#include "quorv-app/app/document_load.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/path_display.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/app/pane_split_layout.h"
#include "quorv-backend/target.h"
#include "quorv-i18n/localization.h"

#include <algorithm>
#include <cctype>

namespace quorv::app {

namespace {

constexpr std::size_t k_recent_tabs = 100;

// The document type is the document set's; `auto` keeps this file out of its definition.
const auto* active_document(const WindowState& window)
{
    const std::optional<std::size_t> index = active_tab_index(window);
    return index ? &window.docs.docs[*index] : nullptr;
}

void update_recent_tabs(WindowState& window)
{
    // The order is frozen while the tab switcher is open, so tabs activated meanwhile do not move
    // in the list.
    if (window.tab_switcher)
        return;
    std::vector<std::uint64_t>& recent = window.recent_tabs;
    // Only the first open_count documents count as open; ids of others leave the list. The minimum
    // keeps the iterator below within the vector.
    const std::size_t open = std::min(window.docs.open_count, window.docs.docs.size());
    std::erase_if(recent, [&](std::uint64_t id) {
        return std::none_of(window.docs.docs.begin(), window.docs.docs.begin() + open,
                            [id](const auto& doc) { return doc.id == id; });
    });
    // Erasing before inserting keeps each id once, newest first: activating a, b and a again gives
    // a, b.
    if (const auto* active = active_document(window)) {
        std::erase(recent, active->id);
        recent.insert(recent.begin(), active->id);
    }
    if (recent.size() > k_recent_tabs)
        recent.resize(k_recent_tabs);
}

bool qualifies_as_project_notice(const WindowState& window, const std::string& path)
{
    if (!project_file_kind(path))
        return false;
    return !window.workspace_project_file ||
           !editor::path_equal(*window.workspace_project_file, path);
}

// The remembered path decides whether a notice is pushed, so further refreshes on the same tab
// push nothing. Leaving the project file clears the path, and coming back announces it again.
void update_project_notice(WindowState& window)
{
    const auto* active = active_document(window);
    const std::optional<std::string> path =
        active != nullptr && active->path && qualifies_as_project_notice(window, *active->path)
            ? active->path
            : std::nullopt;
    if (!path) {
        if (window.project_notice_path) {
            window.project_notice_path.reset();
            dismiss_notice_group(window, notice_group_project_file);
        }
        return;
    }
    if (window.project_notice_path == path)
        return;
    window.project_notice_path = path;
    Notice notice;
    notice.text = i18n::format_localized_message_current("workspace-project-file-opened",
                                                         {{"name", path_display_name(*path)}});
    notice.action = NoticeAction{
        NoticeAction::Kind::OpenProject,
        i18n::format_localized_message_current("workspace-notice-open-project"), *path};
    // The shared group lets a notice for another project file replace this one instead of joining
    // it on the stack.
    notice.group = notice_group_project_file;
    push_notice(window, std::move(notice));
}

/// False when the open picker no longer fits the state and was closed (which refreshed).
bool keep_picker_valid(WindowState& window)
{
    if (!window.layout_inputs.picker.open)
        return true;
    const auto* active = active_document(window);
    const std::optional<std::uint64_t> active_id =
        active != nullptr ? std::optional(active->id) : std::nullopt;
    // Both sides are optional, so a picker opened without an active tab stays valid as long as
    // there is none.
    if (window.picker_tab == active_id && window.focus == FocusArea::PickerQuery)
        return true;
    // The picker must be closed before the nested refresh: that call then returns at the first
    // check here, so the recursion goes one level deep.
    window.layout_inputs.picker = PickerShape{};
    window.picker_tab.reset();
    window.picker.reset();
    // Focus that has already moved elsewhere stays where it is.
    if (window.focus == FocusArea::PickerQuery)
        window.focus = FocusArea::Editor;
    refresh_window_state(window);
    return false;
}

void update_geometry(WindowState& window)
{
    LayoutInputs& inputs = window.layout_inputs;
    const auto* active = active_document(window);
    inputs.active_tab = active != nullptr;
    inputs.status_bar = window.config->editor_status_bar.value_or(true);
    window.status_bar_shown = inputs.status_bar;
    // Stays zero without an active document. With one, the width depends on its line count, so
    // edits can change the layout.
    inputs.gutter_width = 0;
    if (active != nullptr) {
        const GutterMetrics& gutter = window.gutter;
        inputs.gutter_width =
            editor_gutter_width(core::text_len_lines(active->text), gutter.char_width,
                                gutter.line_numbers, gutter.marker_columns, gutter.change_bar);
    }
    // This replaces the whole layout, including rectangles moved into the current pane earlier, so
    // the panes must be laid out again right after it.
    window.layout = compute_window_layout(inputs);
    layout_window_panes(window);
}

/// Every other pane shows its tab's text too, so that tab gets loaded.
void load_other_pane_tabs(WindowState& window)
{
    for (const editor::PaneTabs& pane : window.docs.pane_tabs) {
        if (pane.pane == window.docs.current_pane || !pane.active)
            continue;
        // An id without a document is skipped, and so is a tab that already has a load generation;
        // without that check every refresh would start its load again.
        const std::optional<std::size_t> index = editor::docs_find_id(window.docs, *pane.active);
        if (index && !window.loads.generations.contains(*pane.active))
            start_document_load(window, *index);
    }
}

} // namespace

std::optional<ProjectFileKind> project_file_kind(std::string_view path)
{
    // Looks at the last component only, so a dot in a directory name, as in "/p.ipr/x", does not
    // count as an extension.
    const std::string name = path_display_name(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return std::nullopt;
    std::string extension = name.substr(dot + 1);
    // std::tolower is undefined for negative values, which a plain char can hold for non-ASCII
    // bytes, hence the unsigned parameter.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "quorv-project")
        return ProjectFileKind::Quorv;
    if (extension == "code-workspace")
        return ProjectFileKind::CodeWorkspace;
    if (extension == "sublime-project")
        return ProjectFileKind::SublimeProject;
    if (extension == "ipr" && !backend::path_is_remote(std::string(path)))
        return ProjectFileKind::IntellijProject;
    return std::nullopt;
}

void refresh_window_state(WindowState& window)
{
    update_recent_tabs(window);
    update_project_notice(window);
    // The nested refresh has already done the remaining steps with the picker closed.
    if (!keep_picker_valid(window))
        return;
    if (window.prompt.field && window.focus != FocusArea::Prompt)
        window.prompt.field.reset();
    // A chord begun in one area must not be completed in another. The redraw is requested only
    // when a chord is dropped, so a refresh that changes nothing here causes no repaint.
    if (window.pending_chord && window.pending_chord->area != window.focus) {
        window.pending_chord.reset();
        mark_redraw(window);
    }
    if (!window.has_renderer)
        return;
    update_geometry(window);
    load_other_pane_tabs(window);
}

} // namespace quorv::app
