#pragma once

#include "quorv-core/wake_handle.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::editor {

/// Where a reader of the log stands after a read.
struct GitOutputRead {
    std::string text;
    /// The absolute end position: bytes ever trimmed plus the current length.
    std::uint64_t end = 0;
    /// The text is the whole log (the reader's position was trimmed away or invalid) rather
    /// than what followed the position.
    bool full = false;
};

/// The text of logged git runs (command lines, live output, exit states), trimmed from the
/// front past its size limit, and the windows to wake when it grows. Thread-safe: the log's
/// text and its listeners have separate mutexes, and listeners are woken after the text's
/// mutex is released.
class GitOutputLog {
public:
    static constexpr std::size_t default_limit = 13'107'200;

    explicit GitOutputLog(std::size_t limit = default_limit)
        : m_limit(limit)
    {
    }
    GitOutputLog(const GitOutputLog&) = delete;
    GitOutputLog& operator=(const GitOutputLog&) = delete;

    /// Appends the text (nothing for an empty one), trims whole lines from the front past the
    /// limit, then wakes every listener; a listener whose window is gone is dropped.
    void append(std::string_view text);
    /// "\n" when the log holds anything, so that entries are set apart by an empty line.
    std::string separator() const;
    /// A copy of the text and its end position.
    GitOutputRead snapshot() const;
    /// What follows an absolute position, or the whole log when the position is 0, trimmed
    /// away, past the end or inside a character.
    GitOutputRead read_since(std::uint64_t position) const;
    std::uint64_t trimmed() const;
    /// Wakes `handle` after every append, until a wake-up fails.
    void add_listener(WakeHandle handle);
    std::size_t listener_count() const;

private:
    std::size_t m_limit;
    mutable std::mutex m_text_mutex;
    std::string m_text;
    std::uint64_t m_trimmed = 0;
    mutable std::mutex m_listener_mutex;
    std::vector<WakeHandle> m_listeners;
};

/// The log of this process, shown in the "Git Output" document of every window.
GitOutputLog& git_output_log();

/// Replaces everything before the last "@" of every URL's authority with "***", so that user
/// names, passwords and tokens never reach the log.
std::string redact_url_credentials(std::string_view text);

/// The first line of git's output that is not blank, trimmed, after progress is collapsed;
/// "" when there is none.
std::string text_first_nonempty_line(std::string_view bytes);

/// The header of a logged run: the repository, then "$ git" and the arguments (redacted).
std::string git_output_header(std::string_view repository, const std::vector<std::string>& args);

/// "Exit code: N" for a normal exit, "No exit code" otherwise, in the interface language.
std::string git_output_exit_text(bool exited_normally, int code);

/// One logged run: output that arrives in chunks is logged line by line (a carriage return ends
/// a line too, so each progress update is one line), at most 64 KiB of it.
class GitOutputEntry {
public:
    static constexpr std::uint64_t live_budget = 65'536;

    /// Logs the separator and the header at once.
    GitOutputEntry(GitOutputLog& log, std::string_view repository,
                   const std::vector<std::string>& args);

    /// A chunk of standard output or standard error, from the runner's reader.
    void append(std::string_view chunk);
    /// Closes the entry: the rest of the live output, or (when nothing streamed) the end of
    /// the final output, then the exit line.
    void finish(bool exited_normally, int code, std::string_view final_output);

private:
    std::string prepare_chunk(std::string_view bytes);

    GitOutputLog& m_log;
    std::mutex m_mutex;
    std::string m_pending;
    std::uint64_t m_budget = live_budget;
    bool m_streamed = false;
};

/// Logs a run that was refused before git started: header, the message and "No exit code".
void git_output_log_refused(GitOutputLog& log, std::string_view repository,
                            const std::vector<std::string>& args, std::string_view message);

} // namespace quorv::editor
