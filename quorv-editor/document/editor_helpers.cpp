/*
 * Turns rope positions into UTF-16 offsets, walks folders up to a root, decodes text for a scanner
 * and waits for child processes. Children travel from reap() through the inbox channel to one
 * thread in run(), which polls them and ends each in finish(), directly or by way of
 * kill_and_wait(). The thread starts on demand; the destructor sends a stop handoff, joins the
 * thread and then ends whatever is still queued.
 */
#include "quorv-editor/document/editor_helpers.h"

#include "quorv-core/text/utf8.h"
#include "quorv-core/thread.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/wait.h>

namespace quorv::editor {

namespace {

// Compares whole path components, so "/a/bc" is not below "/a/b". A path equal to the root uses up
// both ranges and is not below it either.
bool is_below(const std::filesystem::path& path, const std::filesystem::path& root)
{
    auto mismatch = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return mismatch.first == root.end() && mismatch.second != path.end();
}

} // namespace

std::uint64_t text_utf16_offset_crlf_once(const core::Rope& text, CharIndex p)
{
    std::uint64_t units = text.char_to_utf16(p).value();
    std::uint64_t pairs = 0;
    core::RopeChunks chunks = text.chunks_in_bytes(ByteOffset(0), text.char_to_byte(p));
    // Kept across chunks, so a CR ending one chunk and an LF opening the next still count as a
    // pair. For "a\r\nb" and p = 4 the result is 4 - 1 = 3.
    bool after_cr = false;
    while (std::optional<std::string_view> chunk = chunks.next()) {
        for (char c : *chunk) {
            if (c == '\n' && after_cr)
                ++pairs;
            after_cr = c == '\r';
        }
    }
    return units - pairs;
}

std::vector<std::filesystem::path> path_ancestors_within(const std::filesystem::path& start,
                                                         const std::filesystem::path& root)
{
    std::vector<std::filesystem::path> out;
    std::filesystem::path candidate = start;
    while (is_below(candidate, root)) {
        out.push_back(candidate);
        std::filesystem::path parent = candidate.parent_path();
        // The parent of "/" is "/" itself, so with an empty root the loop would not end without
        // this test.
        if (parent == candidate || parent.empty())
            break;
        candidate = parent;
    }
    return out;
}

CharScanner char_scanner_new(std::string_view text)
{
    std::u32string chars;
    // Each character takes at least one byte, so the byte count is enough room.
    chars.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();)
        chars.push_back(core::utf8_decode(text, pos));
    return CharScanner(std::move(chars));
}

CharScanner char_scanner_new(const CharSource& source)
{
    return CharScanner(source);
}

ChildReaper::ChildReaper(std::chrono::milliseconds grace,
                         std::optional<Channel<ReapedChild>> reports)
    : m_grace(grace)
    , m_reports(std::move(reports))
{
}

ChildReaper::~ChildReaper()
{
    {
        std::lock_guard lock(m_start_mutex);
        if (m_thread.joinable()) {
            // run() does not take this mutex, so joining while holding it cannot deadlock.
            m_inbox.send(Handoff{.child = {}, .deadline = {}, .stop = true});
            m_thread.join();
        }
    }
    // Children queued while no thread could be started are ended here.
    for (Handoff& handoff : m_inbox.drain()) {
        if (!handoff.stop)
            kill_and_wait(handoff.child);
    }
}

void ChildReaper::reap(backend::SpawnedChild child)
{
    // A child waiting for input that will never come sees its end now.
    child.stdin_pipe.reset();
    // Queued before the thread is ensured, so a failed start still leaves the child in the inbox.
    // The grace period runs from here, time in the queue included.
    m_inbox.send(Handoff{.child = std::move(child),
                         .deadline = std::chrono::steady_clock::now() + m_grace,
                         .stop = false});
    ensure_thread();
}

void ChildReaper::ensure_thread()
{
    // The lock keeps two callers from starting two threads. A failed start leaves m_thread
    // unjoinable, so the next reap() tries again.
    std::lock_guard lock(m_start_mutex);
    if (m_thread.joinable())
        return;
    Result<std::jthread> thread = spawn_thread("quorv-reaper", [this] { run(); });
    if (thread.ok())
        m_thread = std::move(thread).value();
}

void ChildReaper::run()
{
    std::vector<Handoff> pending;
    bool stopping = false;
    while (!stopping) {
        // Idle, the thread sleeps until a child arrives; with children running it looks at
        // them every poll interval.
        const std::chrono::milliseconds wait =
            pending.empty() ? std::chrono::milliseconds(std::chrono::hours(1)) : poll_interval;
        std::vector<Handoff> arrived;
        if (std::optional<Handoff> first = m_inbox.receive_for(wait))
            arrived.push_back(std::move(*first));
        for (Handoff& more : m_inbox.drain())
            arrived.push_back(std::move(more));
        for (Handoff& handoff : arrived) {
            // A stop does not cut the pass short: the sweep below still runs and, with the flag
            // set, finishes or kills each pending child before the loop ends.
            if (handoff.stop)
                stopping = true;
            else
                pending.push_back(std::move(handoff));
        }

        const auto now = std::chrono::steady_clock::now();
        std::erase_if(pending, [&](Handoff& entry) {
            int status = 0;
            const pid_t got = ::waitpid(entry.child.pid, &status, WNOHANG);
            if (got == entry.child.pid) {
                finish(entry.child, status, false);
                return true;
            }
            if (got < 0 && errno != EINTR) {
                // Reaped by someone else (or never ours): nothing is left to wait for.
                finish(entry.child, std::nullopt, false);
                return true;
            }
            if (stopping || now >= entry.deadline) {
                kill_and_wait(entry.child);
                return true;
            }
            return false;
        });
    }
}

void ChildReaper::kill_and_wait(backend::SpawnedChild& child)
{
    int status = 0;
    // A child that has already ended is collected here and reported as not killed. The signal
    // comes only after this check, since a pid that was already waited for may belong to another
    // process.
    pid_t got = ::waitpid(child.pid, &status, WNOHANG);
    if (got == child.pid) {
        finish(child, status, false);
        return;
    }
    if (got < 0 && errno != EINTR) {
        finish(child, std::nullopt, false);
        return;
    }
    ::kill(child.pid, SIGKILL);
    while ((got = ::waitpid(child.pid, &status, 0)) < 0 && errno == EINTR) {
    }
    finish(child, got == child.pid ? std::optional<int>(status) : std::nullopt, true);
}

void ChildReaper::finish(backend::SpawnedChild& child, std::optional<int> status, bool killed)
{
    child.stdin_pipe.reset();
    child.stdout_pipe.reset();
    child.stderr_pipe.reset();
    if (m_reports)
        m_reports->send(ReapedChild{.pid = child.pid, .wait_status = status, .killed = killed});
}

void reap_child_in_background(backend::SpawnedChild child)
{
    // Destroyed at process exit, which stops and joins its thread.
    static ChildReaper reaper;
    reaper.reap(std::move(child));
}

} // namespace quorv::editor
