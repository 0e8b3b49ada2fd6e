#pragma once

// The Vim engine of one window and the state all windows share. A typed key goes through the
// command line when one is open, else through the parser, and a complete command is executed
// against the document. Keys replayed from macros, mappings and "." wait in a queue that runs
// under a step and time budget, so a runaway macro cannot freeze the window.

#include "quorv-vim/command/vim_command.h"
#include "quorv-vim/vim/vim_document.h"
#include "quorv-vim/vim/vim_output.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace quorv::vim {

/// Registers, mappings, the last change and the options set with ":set" arrive here as the
/// commands that use them are built; the failed flag is set by ex commands and mapped keys.
struct VimShared {
    std::optional<std::string> last_ex_line;
    bool failed = false;
};

/// The shared state, locked for the whole handling of one key.
std::unique_lock<std::mutex> vim_global_state_lock(VimShared*& shared);

enum class VimQueuedKind : std::uint8_t {
    Plain = 0,  // processed as typed, mappings not applied
    Mapped = 1, // mappings apply
    Stop = 2,   // ends one replay
};

struct VimQueued {
    VimKey key;
    VimQueuedKind kind = VimQueuedKind::Plain;
};

enum class VimCommandLineKind : std::uint8_t {
    None = 0,
    Ex,
    SearchForward,
    SearchBackward,
};

struct VimDesiredColumn {
    bool line_end = false; // the "$" stickiness
    std::uint64_t column = 0;
};

inline constexpr std::uint32_t vim_budget_keys = 1'000'000;
inline constexpr std::chrono::nanoseconds vim_budget_time = std::chrono::seconds(2);

struct VimBudget {
    std::uint32_t left = 0;
    std::optional<std::chrono::steady_clock::time_point> started;
};

struct VimFind {
    VimMotion motion = VimMotion::FindForward;
    char32_t character = 0;
};

struct VimEngine {
    VimDesiredColumn desired;
    std::optional<VimSelection> last_set;
    VimCommandParser parser;
    std::string command_line;
    VimCommandLineKind command_line_kind = VimCommandLineKind::None;
    std::deque<VimQueued> queue;
    VimBudget budget;
    std::optional<VimFind> last_find;
    // Visual state: both ends are inclusive character positions.
    std::size_t visual_anchor = 0;
    std::size_t visual_head = 0;
    std::optional<VisualKind> visual;
    bool failed = false;
    bool aborted = false;
    bool literal_next = false;
    VimMode mode = VimMode::Normal;
};

/// What one call works on, built by the window for each key.
struct VimContext {
    VimDocument& doc;
    VimOutput& out;
    /// First and last (inclusive) Vim lines the view shows, for H, M and L.
    std::size_t view_top = 0;
    std::size_t view_bottom = 0;
};

bool vim_feed_key(VimEngine& engine, VimShared& shared, VimContext& context, const VimKey& key);
bool vim_process_key(VimEngine& engine, VimShared& shared, VimContext& context,
                     const VimKey& key);
bool vim_feed_queued_key(VimEngine& engine, VimShared& shared, VimContext& context,
                         const VimQueued& entry);
void vim_replay_keys(VimEngine& engine, VimShared& shared, VimContext& context, std::size_t keep);
void vim_run_queued_keys(VimEngine& engine, VimShared& shared, VimContext& context);
bool vim_step_budget(VimEngine& engine, VimContext& context);
void vim_close_command_line(VimEngine& engine, VimContext& context, bool restore);

/// The cursor: the head of the visual area, or the character the block caret is on.
std::size_t vim_cursor(const VimEngine& engine, const VimContext& context);

/// Starts handling a typed key: clears the flags a new key clears.
void vim_begin_typed_key(VimEngine& engine, VimShared& shared);

} // namespace quorv::vim
