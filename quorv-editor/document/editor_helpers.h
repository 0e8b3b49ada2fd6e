#pragma once

#include "quorv-backend/remote/child.h"
#include "quorv-core/channel.h"
#include "quorv-core/text/rope.h"
#include "quorv-core/units.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace quorv::editor {

/// UTF-16 units of the first `p` chars (at most the text's length), each CR LF pair counted
/// once: the offsets language servers are told for a selection.
std::uint64_t text_utf16_offset_crlf_once(const core::Rope& text, CharIndex p);

/// The start path and its parents while they lie below `root` (not equal to it), nearest
/// first; empty for a start outside the root or equal to it.
std::vector<std::filesystem::path> path_ancestors_within(const std::filesystem::path& start,
                                                         const std::filesystem::path& root);

/// Characters owned elsewhere that a scanner reads without copying them.
struct CharSource {
    std::u32string_view chars;
};

/// The state a key-path parser of JSON, YAML and TOML documents moves through its source. What
/// the look-ahead slots and counters hold past their start belongs to that parser.
class CharScanner {
public:
    explicit CharScanner(std::u32string owned)
        : m_source(std::move(owned))
    {
    }
    explicit CharScanner(CharSource borrowed)
        : m_source(borrowed)
    {
    }

    /// The characters scanned: the scanner's own copy, or the borrowed source.
    std::u32string_view chars() const
    {
        if (const std::u32string* owned = std::get_if<std::u32string>(&m_source))
            return *owned;
        return std::get<CharSource>(m_source).chars;
    }

    std::size_t position = 0;
    std::array<std::optional<char32_t>, 2> lookahead{};
    std::uint64_t line = 0;
    std::uint64_t column = 0;

private:
    // Held by value so that a copied or moved scanner never points into another one's chars.
    std::variant<std::u32string, CharSource> m_source;
};

/// A scanner over its own copy of the text's characters (malformed UTF-8 reads as U+FFFD), at
/// position 0 with empty look-ahead and zero counters.
CharScanner char_scanner_new(std::string_view text);
/// A scanner over a borrowed source, which must outlive it.
CharScanner char_scanner_new(const CharSource& source);

/// How a reaped child ended: the raw wait status, or none when another waiter reaped it first.
struct ReapedChild {
    pid_t pid = -1;
    std::optional<int> wait_status;
    /// True when the child outlived its grace period and was killed.
    bool killed = false;
};

/// Waits for dropped child processes on one joined "quorv-reaper" thread, so that the side
/// dropping a child never blocks and no zombie is left behind. A child gets `grace` to exit
/// after its input is closed; then it is killed. Destroying the reaper kills the children still
/// running, waits for them and joins the thread.
class ChildReaper {
public:
    static constexpr std::chrono::milliseconds default_grace{2000};
    static constexpr std::chrono::milliseconds poll_interval{20};

    /// `reports`, when given, receives one `ReapedChild` per child once it is waited for.
    explicit ChildReaper(std::chrono::milliseconds grace = default_grace,
                         std::optional<Channel<ReapedChild>> reports = std::nullopt);
    ~ChildReaper();
    ChildReaper(const ChildReaper&) = delete;
    ChildReaper& operator=(const ChildReaper&) = delete;

    /// Closes the child's input and hands it to the reaper thread; never blocks. When the thread
    /// cannot be started the child waits in the queue for a later start or for the destructor.
    void reap(backend::SpawnedChild child);

private:
    struct Handoff {
        backend::SpawnedChild child;
        /// When the child is killed if it is still running.
        std::chrono::steady_clock::time_point deadline;
        bool stop = false;
    };

    void ensure_thread();
    void run();
    void finish(backend::SpawnedChild& child, std::optional<int> status, bool killed);
    void kill_and_wait(backend::SpawnedChild& child);

    std::chrono::milliseconds m_grace;
    std::optional<Channel<ReapedChild>> m_reports;
    Channel<Handoff> m_inbox;
    std::mutex m_start_mutex;
    std::jthread m_thread;
};

/// Hands a dropped, possibly still running local child to the process-wide reaper: its input is
/// closed, it gets two seconds to exit, then it is killed; its pipes are closed once it is
/// reaped. The caller never blocks. The reaper thread is stopped and joined at process exit.
void reap_child_in_background(backend::SpawnedChild child);

} // namespace quorv::editor
