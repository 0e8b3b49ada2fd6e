#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorv::editor {

class ShellEnvironment;

/// Where a program is looked for.
struct ToolPlace {
    enum class Kind : std::uint8_t {
        Local = 0,
        Wsl = 1,
        Remote = 2,
    };
    Kind kind = Kind::Local;
    /// The distribution for `Wsl`, the target for `Remote`, empty for `Local`.
    std::string name;

    /// Distribution names are compared without ASCII case, remote targets exactly.
    bool same_place(const ToolPlace& other) const;
};

/// What a probe found for a program at a place.
struct ToolPlaceResult {
    enum class Kind : std::uint8_t {
        Found,
        Missing,
        /// A probe has started and not answered.
        Pending,
    };
    Kind kind = Kind::Pending;
    std::string path;
};

struct ToolPlaceEntry {
    ToolPlace place;
    std::string tool;
    ToolPlaceResult result;
};

enum class ToolStatus : std::uint8_t {
    Missing = 0,
    Installed = 1,
    Undecided = 2,
};

/// The answers a probe stores, and the generation it compares with the one it started under:
/// an answer found under an older environment is dropped.
struct ToolPlaces {
    std::vector<ToolPlaceEntry> entries;
    std::uint64_t generation = 0;
};

/// Which programs a window has where. Shared by the window and its probe jobs.
class ToolAvailability {
public:
    explicit ToolAvailability(std::shared_ptr<ShellEnvironment> shell)
        : m_shell(std::move(shell))
    {
    }

    ShellEnvironment& shell() const { return *m_shell; }

    /// Runs `fn` on the answers under their lock; keep it short.
    template <typename Fn>
    auto with_places(Fn fn)
    {
        std::lock_guard guard(m_places_lock);
        return fn(m_places);
    }

    /// Local programs the lookup did not find: (name, path found later by other means).
    template <typename Fn>
    auto with_local_missing(Fn fn)
    {
        std::lock_guard guard(m_missing_lock);
        return fn(m_local_missing);
    }

private:
    std::shared_ptr<ShellEnvironment> m_shell;
    std::mutex m_places_lock;
    ToolPlaces m_places;
    std::mutex m_missing_lock;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_local_missing;
};

/// Whether a program is installed at a place: on this machine from the executables index
/// (undecided before the login environment has been read), elsewhere from the stored answers.
ToolStatus tool_installed(ToolAvailability& availability, const ToolPlace& place,
                          std::string_view tool);

/// The index of the entry for (place, tool), if any.
std::optional<std::size_t> tool_place_find(const ToolPlaces& places, const ToolPlace& place,
                                           std::string_view tool);

/// Sets the result of the entry for (place, tool), adding one when there is none.
void tool_place_store(ToolPlaces& places, const ToolPlace& place, std::string_view tool,
                      ToolPlaceResult result);

/// A program looked up in the executables index.
struct IndexLookup {
    enum class Kind : std::uint8_t {
        Found,
        NotFound,
        /// No index yet: the login environment has not been read.
        NotReady,
    };
    Kind kind = Kind::NotReady;
    std::string path;
};

/// Finds a program with the index: folders whose name hashes rule it out cost nothing, every
/// other folder is checked on the file system (so a hash collision never gives a wrong answer).
IndexLookup which_in_path_index(ShellEnvironment& env, std::string_view tool);

} // namespace quorv::editor
