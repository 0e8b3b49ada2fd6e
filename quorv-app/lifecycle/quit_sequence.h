#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// Quitting with several windows: each window asks its own questions (unsaved documents), one
// window at a time, the focused window last; a question left unanswered or declined in any
// window cancels the whole quit. The sequence is a small state machine over `QuitHost`, which
// the shell implements over its windows and tests implement over fakes.

namespace quorv::app {

/// (document id, version) of each document whose changes exist only in memory.
using DocumentVersions = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

/// What the quit sequence asks of the windows.
class QuitHost {
public:
    virtual ~QuitHost() = default;
    /// The numbers of the windows, in list order.
    virtual std::vector<std::uint32_t> window_numbers() const = 0;
    virtual std::optional<std::uint32_t> focused_window() const = 0;
    virtual bool window_exists(std::uint32_t number) const = 0;
    /// The window agreed to end the program.
    virtual bool agreed(std::uint32_t number) const = 0;
    virtual void clear_agreement(std::uint32_t number) = 0;
    /// A question of the window is open; `quit_question` tells whether it belongs to a quit
    /// (rather than to an earlier close of the window).
    virtual bool question_open(std::uint32_t number) const = 0;
    virtual bool quit_question(std::uint32_t number) const = 0;
    /// Continues the quit in the window: it asks its questions, or agrees at once.
    virtual void quit_continue(std::uint32_t number) = 0;
    virtual DocumentVersions unprotected_documents(std::uint32_t number) const = 0;
    /// Stops whatever must end before the program does; true once nothing is left running.
    virtual bool stop_services() = 0;
    /// The quit was given up: a restart asked with it is forgotten.
    virtual void quit_cancelled() = 0;
};

/// A quit in progress.
struct PendingQuit {
    /// Windows still to visit; taken from the end, so the focused window (at the front) is
    /// asked last.
    std::vector<std::uint32_t> numbers;
    /// Windows that agreed, with their unprotected documents at that moment.
    std::vector<std::pair<std::uint32_t, DocumentVersions>> agreed;
    std::uint32_t current = 0;
    enum class Step : std::uint8_t {
        /// `current` is asked; a question of the quit left without agreement cancels it.
        Asking,
        /// `current` is busy with a question of another close; it is asked again after.
        AskingAgain,
        /// Nobody is being asked.
        Idle,
    };
    Step step = Step::Idle;
};

/// One step of the quit, run after every handled event: starts a quit once a window agreed,
/// asks the other windows in turn, and reports true when every window agreed and nothing
/// changed since (the loop may end). A window whose documents changed after it agreed is asked
/// again; a declined question cancels the quit (`pending` is then empty again and every
/// window's agreement is cleared).
bool quit_sequence_step(std::optional<PendingQuit>& pending, QuitHost& host);

} // namespace quorv::app
