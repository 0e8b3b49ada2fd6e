#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// The program status map: what programs in a terminal report about their state, summarised
// into the one status the editor shows for the terminal.
namespace quorv::pty {

struct Terminal;

/// States in rising priority.
enum class StatusState : std::uint8_t {
    Idle = 0,
    Done = 1,
    Working = 2,
    Error = 3,
    Blocked = 4,
};

/// One program's last report, keyed by its id in the map.
struct StatusEntry {
    std::optional<std::string> app;
    std::optional<std::string> title;
    std::optional<std::string> message;
    std::optional<std::uint8_t> progress;
    std::int8_t kind = -1; // 0 permission, 1 question, 2 auth, -1 none
    StatusState state = StatusState::Idle;
    std::uint64_t sequence = 0;
};

struct StatusSummary {
    std::optional<std::string> app;
    std::optional<std::string> title;
    std::optional<std::string> message;
    std::optional<std::uint8_t> progress;
    std::int8_t kind = -1;
    StatusState state = StatusState::Idle;
    friend bool operator==(const StatusSummary&, const StatusSummary&) = default;
};

/// Ids are byte strings ordered bytewise; "a/b" is a child of "a".
using StatusMap = std::map<std::string, StatusEntry, std::less<>>;

/// The highest-state, most recent entry, with the application text inherited from its nearest
/// ancestor that has one. Empty map: no summary.
std::optional<StatusSummary> status_summary(const StatusMap& map);

/// Stores (or, with no entry, removes) one report and queues a status event when the summary
/// changed. The shell-integration parser calls this for every status update it accepts.
void status_set(Terminal& terminal, const std::string& id, std::optional<StatusEntry> entry);

/// Drops working and blocked entries (a new prompt, or the program ended); queues a status
/// event when that changed the summary.
void status_drop_active(Terminal& terminal);

} // namespace quorv::pty
