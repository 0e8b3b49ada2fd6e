// Ctrl+S to the file on disk: the time from asking for a save of a 5,000-line file until the
// new file is renamed into place (watched with inotify), with the longest time the event loop
// spends in one step of the save (the request itself, and each result it applies). The peer is
// vim's ":w" of the same file, timed to the same inotify event.
#include "quorv-app/app/app.h"
#include "quorv-app/app/routing.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/save/save_document.h"
#include "quorv-core/editing/operation.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/thread.h"
#include "quorv-editor/panes/document_set.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawnp so that vim runs with this process's environment.
extern char** environ;

namespace quorv::app {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

/// A private folder with the 5,000-line file, removed at the end.
struct BenchFolder {
    BenchFolder()
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a literal.
        char pattern[] = "/tmp/quorv-save-bench-XXXXXX";
        folder = ::mkdtemp(pattern);
        file = folder / "main.cpp";
        // The stream is local to the constructor, so the text is flushed and the file closed
        // before a benchmark opens it.
        std::ofstream out(file);
        for (int i = 0; i < 5000; ++i)
            out << "    int value_" << i << " = compute(" << i << ", \"text of line\");\n";
    }
    ~BenchFolder() { fs::remove_all(folder); }

    fs::path folder;
    fs::path file;
};

/// Wakes for the event loop and for the file's arrival on disk.
class Signals final : public LoopWaker {
public:
    // The flag is set under the lock, so a wake that comes before the loop starts waiting is still
    // seen by the next wait_wake.
    bool wake() override
    {
        {
            const std::lock_guard lock(m_lock);
            m_woken = true;
        }
        m_changed.notify_all();
        return true;
    }

    // Holds one time, not a queue: a second event that comes before wait_arrival takes the first
    // replaces it.
    void arrived(Clock::time_point at)
    {
        {
            const std::lock_guard lock(m_lock);
            m_arrival = at;
        }
        m_changed.notify_all();
    }

    /// Waits (at most 10 s) for a wake-up; false when none came.
    bool wait_wake()
    {
        // Several wakes before this call count as one, so the caller has to apply the queued
        // events after each return rather than expect one wake per event.
        std::unique_lock lock(m_lock);
        const bool woken =
            m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_woken; });
        m_woken = false;
        return woken;
    }

    // Takes the time and leaves the slot empty, so each iteration waits for an event of its own.
    // The result is empty when 10 seconds pass without one.
    std::optional<Clock::time_point> wait_arrival()
    {
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, std::chrono::seconds(10),
                           [this] { return m_arrival.has_value(); });
        return std::exchange(m_arrival, std::nullopt);
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_woken = false;
    std::optional<Clock::time_point> m_arrival;
};

/// Reports every time the file is renamed into its folder or closed after writing.
class DiskWatch {
public:
    // The watch exists before the constructor returns, so the kernel queues changes made right
    // afterwards even if the thread has not run yet. `signals` is held by reference and must
    // outlive this object.
    DiskWatch(const fs::path& folder, std::string name, Signals& signals)
        : m_fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
        , m_name(std::move(name))
    {
        ::inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
        if (::pipe2(m_stop, O_CLOEXEC) != 0)
            m_stop[0] = m_stop[1] = -1;
        // Started last, because run() reads the descriptors and the name set up above.
        m_thread = std::thread([this, &signals] { run(signals); });
    }
    // The byte in the pipe ends the poll in run(). The descriptors are closed after the join,
    // since the thread uses them until it returns.
    ~DiskWatch()
    {
        (void)::write(m_stop[1], "x", 1);
        m_thread.join();
        ::close(m_fd);
        ::close(m_stop[0]);
        ::close(m_stop[1]);
    }

private:
    void run(Signals& signals)
    {
        // The records are read in place through a cast pointer, so the buffer needs the alignment
        // of inotify_event.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            pollfd fds[2]{{m_fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            // The stop pipe is checked before the read, so events still queued at shutdown are
            // dropped.
            if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0)
                return;
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            // Taken once, straight after the read, so that walking a batch of events does not add
            // to the measured time.
            const Clock::time_point now = Clock::now();
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Events without a name have a length of 0. A rename reports the new name here, so
                // a temporary file counts once it is moved onto the watched name.
                if (event->len > 0 && m_name == event->name)
                    signals.arrived(now);
                // Records vary in size: `len` counts the name with its padding and comes on top of
                // the fixed header.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    int m_fd;
    int m_stop[2]{-1, -1};
    std::string m_name;
    std::thread m_thread;
};

double millis(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Each pass edits the document, asks for a save, applies results until no save is pending, then
// reads the arrival time that the watch thread recorded.
void BM_QuorvSaveToDisk(benchmark::State& state)
{
    mark_event_loop_thread();
    // Declared before the app and the watch, so the folder is removed after both are destroyed.
    BenchFolder folder;
    auto signals = std::make_shared<Signals>();
    App app(std::make_shared<AppEventQueue>(signals));
    WindowState& window = app_add_window(app);
    // Saves keep local history as they do for the user.
    window.state_file.path = (folder.folder / "state" / "state.json").string();
    std::ifstream in(folder.file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    editor::Document doc = editor::doc_new(++window.docs.next_id, core::Rope(text));
    doc.path = folder.file.string();
    // The document starts with the file's real time and size, as opening it would give, since each
    // pass checks for a disk conflict.
    const backend::BackendMetadata disk = backend::backend_metadata(folder.file).value();
    doc.disk_mtime = disk.modified;
    doc.disk_size = disk.size;
    const std::uint64_t id = doc.id;
    window.docs.active = editor::docs_insert_open(window.docs, std::move(doc));
    // Created after the folder has written main.cpp, so that first write is not taken for a save.
    DiskWatch watch(folder.folder, "main.cpp", *signals);
    double longest_stall = 0;
    for (auto _ : state) {
        editor::Document& document = window.docs.docs[*editor::docs_find_id(window.docs, id)];
        // The edit gives each save new text to write and happens before the clock starts.
        core::doc_apply_transaction(document, *core::op_insert_text(document, "x", {}),
                                    core::ForceMerge::No);
        const Clock::time_point start = Clock::now();
        (void)save_document(window, id, {});
        longest_stall = std::max(longest_stall, millis(Clock::now() - start));
        // The file can arrive before the last result is applied. The time runs to the arrival
        // stamp, so if the file lands after 4 ms and the loop ends after 6, the pass counts as 4
        // ms.
        while (!window.saving.empty()) {
            if (!signals->wait_wake()) {
                state.SkipWithError("the save did not finish");
                return;
            }
            const Clock::time_point step = Clock::now();
            app_drain_events(app);
            longest_stall = std::max(longest_stall, millis(Clock::now() - step));
        }
        const std::optional<Clock::time_point> arrived = signals->wait_arrival();
        if (!arrived || window.docs.docs[*editor::docs_find_id(window.docs, id)].disk_conflict) {
            state.SkipWithError("the file did not arrive");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(*arrived - start).count());
    }
    // The worst single step over all iterations, not an average.
    state.counters["longest_loop_step_ms"] = longest_stall;
}
BENCHMARK(BM_QuorvSaveToDisk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// One vim process serves all iterations and takes its commands through a pipe, so process creation
// is outside the measured time.
void BM_VimWriteToDisk(benchmark::State& state)
{
    BenchFolder folder;
    auto signals = std::make_shared<Signals>();
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy on descriptor 0 survives the exec, while both original ends close there. Vim
    // therefore holds no write end itself and sees the end of input once this process closes its
    // own.
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string file = folder.file.string();
    // Vim runs without a vimrc, in silent ex mode, where it reads commands from standard input.
    char* argv[] = {const_cast<char*>("vim"),        const_cast<char*>("-Nu"),
                    const_cast<char*>("NONE"),       const_cast<char*>("-es"),
                    const_cast<char*>(file.c_str()), nullptr};
    pid_t vim = 0;
    if (posix_spawnp(&vim, "vim", &actions, nullptr, argv, environ) != 0) {
        state.SkipWithError("vim is not installed");
        return;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    DiskWatch watch(folder.folder, "main.cpp", *signals);
    for (auto _ : state) {
        // The 13 bytes sent next are two ex commands, one inserting an x and one writing the file.
        // The time covers both, while the other benchmark edits before its clock starts.
        const Clock::time_point start = Clock::now();
        (void)::write(input[1], "normal! ix\nw\n", 13);
        const std::optional<Clock::time_point> arrived = signals->wait_arrival();
        if (!arrived) {
            state.SkipWithError("vim did not write");
            // Leaves the loop instead of returning, so that vim is still told to quit and is
            // waited for below.
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(*arrived - start).count());
    }
    (void)::write(input[1], "q!\n", 3);
    ::close(input[1]);
    int status = 0;
    ::waitpid(vim, &status, 0);
}
BENCHMARK(BM_VimWriteToDisk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace
} // namespace quorv::app
