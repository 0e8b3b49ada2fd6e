/*
 * Works out which modified documents are due for an automatic save and passes them to the quiet
 * document save. The pause rule compares the current list of ids and versions with the one waiting
 * and the one last reported, both kept in `AutoSaveState`, while the tab and focus checks detect
 * that the user has moved elsewhere. `auto_save_documents` looks at each id afresh, so a list that
 * has gone stale does no harm.
 */
#include "quorv-app/lifecycle/auto_save.h"

#include "quorv-app/view/frame_timing.h"
#include "quorv-app/save/save_document.h"
#include "quorv-core/thread.h"
#include "quorv-editor/panes/document_set.h"

#include <algorithm>
#include <memory>

namespace quorv::app {

namespace {

constexpr std::chrono::seconds k_pause{1};

} // namespace

DocumentVersions auto_save_candidates(const WindowState& window)
{
    DocumentVersions candidates;
    for (const editor::Document& document : window.docs.docs) {
        if (document.path && !document.special_title && !document.disk_conflict &&
            document.text.is_rope() && core::doc_is_modified(document))
            candidates.emplace_back(document.id, document.version);
    }
    return candidates;
}

AutoSaveDue auto_save_after_delay(AutoSaveState& state, DocumentVersions candidates,
                                  core::MonoTime now)
{
    AutoSaveDue due;
    // Also ends a wait in progress when the list returns to the one already reported. A fresh
    // state has an empty `reported`, so an empty list stops here.
    if (candidates == state.reported) {
        state.pending.reset();
        state.deadline.reset();
        return due;
    }
    if (state.pending && *state.pending == candidates && state.deadline) {
        if (now >= *state.deadline) {
            for (const auto& [document, version] : candidates)
                due.documents.push_back(document);
            // Recorded at hand-over, before the outcome of the save is known: the same list is not
            // offered again until an id or version changes.
            state.reported = std::move(candidates);
            state.pending.reset();
            state.deadline.reset();
        } else {
            due.deadline = state.deadline;
        }
        return due;
    }
    state.pending = std::move(candidates);
    state.deadline = mono_after(now, k_pause);
    due.deadline = state.deadline;
    return due;
}

std::optional<std::uint64_t> auto_save_tab_left(AutoSaveState& state, const WindowState& window)
{
    const std::optional<std::size_t> active = active_tab_index(window);
    const std::optional<std::uint64_t> now =
        active ? std::optional(window.docs.docs[*active].id) : std::nullopt;
    // Stored before the checks below, so one departure is reported at most once, even if the tab
    // left has been closed.
    const std::optional<std::uint64_t> left = std::exchange(state.previous_tab, now);
    if (!left || left == now || !editor::docs_find_id(window.docs, *left))
        return std::nullopt;
    return left;
}

bool focus_left_editor(std::optional<FocusArea> previous, FocusArea current)
{
    return previous == FocusArea::Editor && current != FocusArea::Editor &&
           current != FocusArea::FindField && current != FocusArea::ReplaceField &&
           current != FocusArea::Prompt;
}

void auto_save_documents(WindowState& window, AutoSaveState& /*state*/,
                         const std::vector<std::uint64_t>& documents)
{
    assert_on_event_loop();
    if (documents.empty() || window.prompt.field || window.frame.modal_open)
        return;
    for (std::uint64_t id : documents) {
        const std::optional<std::size_t> index = editor::docs_find_id(window.docs, id);
        // A document whose save is still running is passed over.
        if (!index || window.saving.contains(id))
            continue;
        const editor::Document& document = window.docs.docs[*index];
        if (!core::doc_is_modified(document))
            window.save_state.deleted_warned.erase(id);
        if (!document.path || !document.text.is_rope() || !core::doc_is_modified(document) ||
            editor::doc_read_only_reason(document))
            continue;
        (void)save_document(window, id, {.quiet = true, .raw = false, .keep_deleted = true});
    }
}

} // namespace quorv::app
