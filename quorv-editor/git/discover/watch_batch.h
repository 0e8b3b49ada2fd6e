#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace quorv::editor {

/// What a watcher reports.
struct WatchEvent {
    enum class Kind : std::uint8_t {
        /// Nothing to record.
        Ignored,
        Changed,
        /// The watcher cannot tell what changed.
        Rescan,
        /// The watcher stopped working.
        Failed,
    };
    Kind kind = Kind::Ignored;
    /// The changed path, for `Changed`.
    std::filesystem::path path;
};

/// Tells whether a component of a path below the watched folder is excluded; `is_last` is
/// true for the path's own name (tested as a file name), false for its folders.
using WatchExclusion = std::function<bool(std::string_view name, bool is_last)>;

/// The folder names left out when a workspace registers no rules of its own.
bool watch_default_exclusion(std::string_view name, bool is_last);

struct WatchPathHash {
    std::size_t operator()(const std::filesystem::path& path) const noexcept
    {
        return std::filesystem::hash_value(path);
    }
};

/// The changes of one watched folder collected until the window takes them.
struct WatchBatchContent {
    /// Changes at or below this path are dropped.
    std::optional<std::filesystem::path> ignored_prefix;
    bool full_rescan = false;
    /// A path that changes the repository state (HEAD, index, references) changed.
    bool git_changed = false;
    /// ... and it was a ".git" entry itself.
    bool git_folder_changed = false;
    bool watch_failed = false;
    /// The window was woken for this batch.
    bool notified = false;
    std::unordered_set<std::filesystem::path, WatchPathHash> changed_paths;
};

/// Shared by the watcher threads and the event loop; every field under one mutex.
class WatchBatch {
public:
    /// Records the event; true when the caller must now wake the window (once per batch).
    bool add(const std::filesystem::path& root, const WatchEvent& event);
    /// Hands the batch to the window and starts a new one (the prefix and rules stay).
    WatchBatchContent take();
    void set_ignored_prefix(std::optional<std::filesystem::path> prefix);
    void set_exclusion(WatchExclusion exclusion);

private:
    std::mutex m_mutex;
    WatchBatchContent m_content;
    WatchExclusion m_exclusion = watch_default_exclusion;
};

/// The most changed paths one batch collects before it asks for a full rescan instead.
inline constexpr std::size_t watch_batch_path_limit = 4096;

/// `batch.add(root, event)`.
bool watch_batch_add(WatchBatch& batch, const std::filesystem::path& root, const WatchEvent& event);

/// Whether a change of the path changes what git reports for its repository: ".git" itself,
/// HEAD, index, packed-refs, references (not their lock files) and worktree heads.
bool git_state_path(const std::filesystem::path& path);

/// Whether the path lies below the root in a folder (or is a file) the rules exclude.
bool watch_path_excluded(const std::filesystem::path& root, const std::filesystem::path& path,
                         const WatchExclusion& exclusion);

} // namespace quorv::editor
