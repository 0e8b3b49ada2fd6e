/*
 * Carries one language server session from launch to its final event, on a thread of its own. It
 * spawns the process locally or remotely, starts the reader, stderr and watch threads, and then
 * runs the writer loop itself, so the writer's return is what begins the wind-down. The threads
 * share LspShared, whose state is read and written under state_mutex, while text for the server
 * passes through the queue. Requests still pending at the end are answered before the exit event
 * is posted.
 */
#include "quorv-backend/target.h"
#include "quorv-core/thread.h"
#include "quorv-lsp/client/client.h"
#include "quorv-lsp/client/session_internal.h"
#include "quorv-lsp/client/texts.h"

#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace quorv::lsp {
namespace {

bool stop_was_requested(LspShared& shared)
{
    std::lock_guard lock(shared.state_mutex);
    return shared.state.stop_requested;
}

// A write to a server that has gone must fail with an error, not end the editor.
void block_broken_pipe_signal()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    // The mask belongs to the calling thread and is inherited by threads it creates later, so this
    // has to run before the session's other threads are spawned.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

/// The threads that outlive a failed start are let go: each ends when its stream closes,
/// which the process group kill brings about.
void let_go(std::jthread& thread)
{
    // A jthread that is still joinable joins in its destructor, which would hold up the caller's
    // return until the thread ended.
    if (thread.joinable())
        thread.detach();
}

std::optional<std::string> start_server(const LspLaunchSpec& spec, LspQueueReceiver& queue,
                                        const std::shared_ptr<LspShared>& shared)
{
    bool remote = backend::remote_path_split(spec.command.working_directory).has_value();
    InitializeParams params;
    // A server may use this id to notice that its client has died. An id from this machine means
    // nothing on a remote one, so it is left unset there.
    if (!remote)
        params.process_id = static_cast<std::uint32_t>(::getpid());
    params.root_uri = spec.root_uri;
    params.root_path = spec.root_path;
    params.initialization_options = spec.initialization_options;
    params.watch_files = spec.watch_files;
    std::string initialize = lsp_initialize_text(params);
    std::string folder = lsp_workspace_folder_text(spec.root_uri, spec.root_path);

    // A stop that comes before the launch ends the session without an error and without a process.
    if (stop_was_requested(*shared))
        return std::nullopt;
    LspCommand command = spec.command;
    // A local server starts in the workspace root when there is one: with root "/w" and configured
    // directory "/h" it runs in "/w". A remote command keeps its own directory, which is what
    // marked it as remote.
    if (!remote)
        command.working_directory =
            spec.root_path.empty() ? command.working_directory : spec.root_path;
    Result<LspStartedProcess> started =
        remote ? lsp_spawn_remote(command) : lsp_spawn_local(command);
    if (!started)
        return started.failure().text();
    // Shared with the threads below, which may outlive this function when let go.
    std::shared_ptr<LspReadStream> output = std::move(started.value().output);
    std::shared_ptr<LspReadStream> error = std::move(started.value().error);
    std::unique_ptr<LspWriteStream> input = std::move(started.value().input);
    std::shared_ptr<LspProcess> process = std::move(started.value().process);
    {
        // The id is published and the stop flag read under one lock, so a stop set during the
        // spawn is seen here, and a later one finds the id in place.
        std::lock_guard lock(shared->state_mutex);
        shared->state.process_id = process->pid();
        if (shared->state.stop_requested)
            return std::nullopt;
    }

    std::optional<LspQueueSender> reader_queue(queue.sender());
    LspQueueSender watch_queue = queue.sender();
    Result<std::jthread> reader = spawn_thread(
        "quorv-lsp-reader",
        [output, context = detail::ReaderContext{shared, std::move(reader_queue), folder}]() {
            detail::reader_thread(*output, context);
        });
    if (!reader)
        return reader.failure().text();
    Result<std::jthread> stderr_reader = spawn_thread(
        "quorv-lsp-stderr", [error, shared] { detail::stderr_thread(*error, shared); });
    if (!stderr_reader) {
        let_go(reader.value());
        return stderr_reader.failure().text();
    }
    // Written by the watch thread and read here only after its join, which orders the two accesses
    // without a lock.
    auto watch_result = std::make_shared<std::optional<std::string>>();
    Result<std::jthread> watch =
        spawn_thread("quorv-lsp-watch", [process, watch_queue, shared, watch_result] {
            *watch_result = detail::watch_thread(*process, watch_queue, shared);
        });
    if (!watch) {
        let_go(reader.value());
        let_go(stderr_reader.value());
        return watch.failure().text();
    }
    // The writer's own sender is not kept: the loop ends once the others have gone.
    std::optional<std::string> written = detail::writer_loop(*input, initialize, queue, shared);
    {
        std::lock_guard lock(shared->state_mutex);
        // This must come before the join below: the watch thread reads the outcome, and would
        // otherwise still find Running.
        shared->state.writer_outcome = written ? WriterOutcome::Failed : WriterOutcome::Clean;
    }
    shared->state_changed.notify_all();
    watch.value().join();
    // The watch thread's text wins over the writer's. When a server dies, its exit signal says
    // more than the failed write that followed.
    std::optional<std::string> result = *watch_result ? *watch_result : written;
    {
        std::unique_lock lock(shared->state_mutex);
        // Standard error may stay open after the server has gone, for instance in a child that
        // inherited it, so the wait is bounded. The mutex is released before the join so that it
        // is not held while waiting for another thread.
        shared->state_changed.wait_for(lock, std::chrono::milliseconds(200),
                                       [&] { return shared->state.stderr_closed; });
        if (shared->state.stderr_closed) {
            lock.unlock();
            stderr_reader.value().join();
        } else {
            lock.unlock();
            let_go(stderr_reader.value());
        }
    }
    // A reader that has not ended (the writer failed first) ends when the killed server's
    // output closes.
    bool reader_ended = false;
    {
        std::lock_guard lock(shared->state_mutex);
        reader_ended = shared->state.reader_ended;
    }
    if (reader_ended)
        reader.value().join();
    else
        let_go(reader.value());
    return result;
}

} // namespace

void lsp_session_thread(LspLaunchSpec spec, LspQueueReceiver queue,
                        std::shared_ptr<LspShared> shared)
{
    block_broken_pipe_signal();
    std::optional<std::string> error = start_server(spec, queue, shared);
    std::unordered_map<std::int32_t, LspPendingEntry> pending;
    {
        // Setting the flag and taking the map in one locked step means nobody holding the mutex
        // can see an exited session with requests still pending.
        std::lock_guard lock(shared->state_mutex);
        shared->state.exited = true;
        pending.swap(shared->state.pending);
    }
    // These answers go out before the exit event, so whoever has seen the exit can rely on the
    // pending requests having ended.
    for (auto& [id, entry] : pending)
        shared->inbox.post(LspResponseEvent{id, std::move(entry.uri), entry.version,
                                            LspOutcome{LspOutcomeKind::ServerEnded, {}, 0, {}}});
    shared->inbox.post(LspExitedEvent{std::move(error)});
}

} // namespace quorv::lsp
