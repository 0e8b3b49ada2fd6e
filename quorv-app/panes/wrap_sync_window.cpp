/*
 * Keeps each document's soft-wrap layout matched to its pane, and moves the layout of large texts
 * off the event loop. window_sync_wrap gathers sizes and settings, lets editor_sync_wrap decide
 * what changes, and starts a job when that asks for one. The job sends its rows into a channel;
 * handle_wrap_layout_ready drains it and applies them by document id. Both sides meet in the
 * window's WindowWrapSync, which is created on first use.
 */
#include "quorv-app/panes/wrap_sync_window.h"

#include "quorv-app/app/handler_table.h"
#include "quorv-app/app/job_runner.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/panes/fold_clicks.h"
#include "quorv-editor/panes/document_set.h"

#include <algorithm>

namespace quorv::app {

namespace {

WindowWrapSync& wrap_state(WindowState& window)
{
    if (!window.frame.wrap_sync)
        window.frame.wrap_sync = std::make_shared<WindowWrapSync>();
    return *window.frame.wrap_sync;
}

// Finds the entry by a linear search on the id and adds a default one when there is none. The
// reference points into sync.docs, so it holds only until an entry is added or erased; callers
// look it up afresh for each use.
editor::DocWrapSync& doc_state(WindowWrapSync& sync, std::uint64_t doc_id)
{
    auto it = std::find_if(sync.docs.begin(), sync.docs.end(),
                           [&](const auto& entry) { return entry.first == doc_id; });
    if (it == sync.docs.end()) {
        sync.docs.emplace_back(doc_id, editor::DocWrapSync{});
        return sync.docs.back().second;
    }
    return it->second;
}

} // namespace

void window_sync_wrap(WindowState& window, editor::Document& doc,
                      const editor::TextAreaRects& rects, const editor::EditorMetrics& metrics,
                      const editor::EditorViewOptions& options)
{
    if (doc.load_pending)
        return;
    WindowWrapSync& sync = wrap_state(window);
    editor::WrapSyncInput input;
    input.text_width = rects.text.w;
    input.text_height = rects.text.h;
    input.char_width = metrics.char_width;
    input.line_height = metrics.line_height;
    input.line_numbers = options.line_numbers != editor::LineNumberMode::Off;
    input.word_wrap = window.config->editor_word_wrap.value_or(false);
    input.whole_lines = window.config->editor_whole_lines.value_or(false);
    // Limits the width to 1 through 16: 0 becomes 1 and 40 becomes 16.
    input.tab_width =
        std::clamp<std::uint64_t>(editor::doc_tab_width(doc, options.default_tab_width), 1, 16);
    editor::WrapSyncStep step = editor::editor_sync_wrap(doc, doc_state(sync, doc.id), input);
    if (step.rows_changed) {
        // A fold slide's picture of the old rows no longer matches them.
        if (window.frame.folds)
            window.frame.folds->change.reset();
        mark_redraw(window);
    }
    if (!step.job)
        return;
    // The whole layout of a large text takes seconds: it is made on a thread of its own.
    auto body = [job = std::move(*step.job), results = sync.results, id = doc.id]() mutable {
        InlineExecutor executor;
        results.send({id, editor::large_wrap_rows_parallel(std::move(job), executor)});
    };
    // The message carries only its kind. The rows travel in the channel, which the body holds by
    // value along with the document id, so the thread need not touch the window.
    run_window_job(window, JobPlace::OwnThread, std::move(body),
                   AppMessage(AppMessageKind::WrapLayoutReady));
}

void handle_wrap_layout_ready(WindowState& window)
{
    if (!window.frame.wrap_sync)
        return;
    WindowWrapSync& sync = *window.frame.wrap_sync;
    for (WrapResultSlot& slot : sync.results.drain()) {
        const std::optional<std::size_t> index = editor::docs_find_id(window.docs, slot.first);
        if (!index) {
            // No open document has this id any longer, so its sync state goes too and the rows are
            // dropped.
            std::erase_if(sync.docs, [&](const auto& entry) { return entry.first == slot.first; });
            continue;
        }
        // A stale result clears the running job; the next frame's sync starts the wanted one.
        (void)editor::wrap_apply_result(window.docs.docs[*index], doc_state(sync, slot.first),
                                        std::move(slot.second));
    }
    mark_redraw(window);
}

void register_wrap_sync_handlers(HandlerTable& table)
{
    table.set_central_handler(
        AppMessageKind::WrapLayoutReady,
        [](WindowState& window, AppMessage&) { handle_wrap_layout_ready(window); });
}

} // namespace quorv::app
