/*
 * Loads documents in background jobs and applies the results on the window's side. Starting a load
 * registers a generation for the document and queues a job, which sends its result through a
 * channel; the message that follows makes the window drain that channel. A result counts only
 * while its generation is still the registered one, so an older load cannot overwrite a newer one.
 * Callbacks waiting for a document run after the drained results have been applied.
 */
#include "quorv-app/app/document_load.h"

#include "quorv-app/app/handler_table.h"
#include "quorv-app/app/job_runner.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/path_display.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-backend/target.h"
#include "quorv-core/thread.h"
#include "quorv-editor/document/editorconfig.h"
#include "quorv-i18n/localization.h"

#include <algorithm>

namespace quorv::app {

namespace {

/// The file is gone, or a folder on its way is a file: the path leaves the recent lists.
bool is_missing_path(const editor::DocLoadResult& result)
{
    const auto* error = std::get_if<Failure>(&result.content);
    return error != nullptr && backend::io_error_is_missing(*error);
}

// Narrower than the check above: a path blocked by a file in place of a folder counts as missing
// but not as not found, so it is not offered as a new file.
bool is_not_found(const editor::DocLoadResult& result)
{
    const auto* error = std::get_if<Failure>(&result.content);
    return error != nullptr &&
           error->kind<backend::IoErrorKind>() == backend::IoErrorKind::NotFound;
}

void forget_recent(RecentFiles& recent, const std::string& path)
{
    std::erase(recent.paths, path);
    std::erase_if(recent.timed, [&](const auto& entry) { return entry.first == path; });
}

/// Takes the result's entries out of the maps; false for a stale result.
bool take_current(DocumentLoads& loads, const LoadedDocument& loaded)
{
    const std::uint64_t id = loaded.result.document_id;
    auto wanted = loads.generations.find(id);
    // Suppose a document was loaded as generation 4 and again as 5. Result 4 finds 5 registered
    // and leaves the maps untouched; result 5 matches and removes the entries, so nothing could
    // match a second time.
    if (wanted == loads.generations.end() || wanted->second != loaded.generation)
        return false;
    loads.generations.erase(wanted);
    loads.in_flight.erase(id);
    if (loads.awaited == id)
        loads.awaited.reset();
    if (loads.active_tab && loads.active_tab->first == id)
        loads.active_tab.reset();
    return true;
}

void apply_loaded(WindowState& window, LoadedDocument loaded)
{
    if (!take_current(window.loads, loaded))
        return;
    // Copied because the result is moved away below, while the notice still needs the path.
    const std::string path = loaded.result.path;
    bool new_file = false;
    if (is_missing_path(loaded.result)) {
        forget_recent(window.recent, path);
        new_file = loaded.result.allow_missing && is_not_found(loaded.result);
    }
    const auto [applied, index] =
        editor::docs_apply_load_result(window.docs, std::move(loaded.result));
    if (!applied)
        return;
    mark_redraw(window);
    // A document loaded behind another tab needs no refresh of the window's state and shows no
    // notice.
    if (active_tab_index(window) != index)
        return;
    refresh_window_state(window);
    mark_redraw(window);
    if (new_file) {
        show_notice(window, i18n::format_localized_message_current(
                                "editor-new-file", {{"name", path_display_name(path)}}));
    }
}

} // namespace

void start_document_load(WindowState& window, std::size_t index)
{
    std::optional<editor::DocLoadRequest> request =
        editor::doc_load_request(window.docs.docs, index);
    if (!request)
        return;
    DocumentLoads& loads = window.loads;
    const std::uint64_t id = request->document_id;
    // A newer load replaces the older one: stop its reads; its result is stale anyway.
    if (auto old = loads.in_flight.find(id); old != loads.in_flight.end())
        old->second.token.cancel();
    // One counter serves all documents of the window, so a generation is not reused even after its
    // entry was erased.
    const std::uint64_t generation = ++loads.counter;
    loads.generations[id] = generation;
    // The cancel token and the progress are copied here, before the request is moved into the job.
    loads.in_flight[id] = LoadInFlight{request->progress->cancel, request->progress};
    if (active_tab_index(window) == index)
        loads.active_tab = std::pair(id, window.clock->now());

    // The job owns its request, environment and channel handle, so it does not touch the window
    // from its thread.
    auto body = [request = std::move(*request), environment = window.load_environment,
                 results = loads.results, generation] {
        results.send(LoadedDocument{generation, doc_load_for_open(request, environment)});
    };
    // The message carries no result itself; one message may drain the results of several loads,
    // and a later one may then find none.
    run_window_job(window, file_job_place(window), std::move(body),
                   AppMessage(AppMessageKind::DocumentLoaded));
}

// For a remote path off the event loop, the editorconfig lookup runs beside the content read, so
// the load takes about as long as the slower of the two and not their sum. Other requests, and
// those whose helper thread cannot start, do both in sequence here.
editor::DocLoadResult doc_load_for_open(const editor::DocLoadRequest& request,
                                        const editor::LoadEnvironment& environment)
{
    if (request.hex_view || on_event_loop_thread() || !backend::path_is_remote(request.path))
        return editor::doc_load_request_run(request, environment);
    // Declared before the thread that writes it, so that it is destroyed only after that thread
    // was joined.
    editor::EditorConfigSettings editorconfig;
    Result<std::jthread> lookup = spawn_thread(
        "quorv-editorconfig", [&] { editorconfig = editor::editorconfig_for_path(request.path); });
    if (!lookup)
        return editor::doc_load_request_run(request, environment);
    editor::DocLoadResult result = editor::doc_load_request_content(request, environment);
    // The settings may be read only after this join, because the other thread writes them without
    // a lock.
    lookup->join();
    result.editorconfig = std::move(editorconfig);
    return result;
}

// A final line break does not open another line: "a\nb" has one break and counts 2, "a\nb\n" has
// two breaks and also counts 2. Empty text counts 0.
std::uint64_t text_line_count(const core::Rope& text)
{
    if (text.len_chars().value() == 0)
        return 0;
    const std::uint64_t breaks = text.line_breaks();
    const std::optional<char32_t> last = text.char_at(CharIndex(text.len_chars().value() - 1));
    return last == U'\n' || last == U'\r' ? breaks : breaks + 1;
}

void handle_document_loaded(WindowState& window)
{
    for (LoadedDocument& loaded : window.loads.results.drain())
        apply_loaded(window, std::move(loaded));
    // Callbacks of documents that have loaded run now, in the order they were queued; those of
    // documents that are gone are dropped.
    std::vector<WaitingCallback> ready;
    std::erase_if(window.loads.waiting, [&](WaitingCallback& waiting) {
        const std::optional<std::size_t> index =
            editor::docs_find_id(window.docs, waiting.document);
        if (!index)
            return true;
        // Still loading, so the callback stays queued for a later message.
        if (window.docs.docs[*index].load_pending)
            return false;
        // Moved out first; returning true then erases only the emptied entry.
        ready.push_back(std::move(waiting));
        return true;
    });
    // Run after the walk has ended, so that a callback that queues another one does not change the
    // list while it is being erased from.
    for (WaitingCallback& waiting : ready)
        waiting.callback->run(window);
}

void register_document_load_handlers(HandlerTable& table)
{
    table.set_central_handler(AppMessageKind::DocumentLoaded, [](WindowState& window, AppMessage&) {
        handle_document_loaded(window);
    });
}

} // namespace quorv::app
