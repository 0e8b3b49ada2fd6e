#pragma once

#include "quorv-core/editing/history.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::app {

struct WindowState;

enum class NoticeKind : std::uint8_t {
    Information = 0,
    Success = 1,
    Warning = 2,
    Error = 3,
};

/// Notices with the same group replace each other; `notice_no_group` merges only with an
/// equal notice.
inline constexpr std::uint8_t notice_no_group = 255;
/// The remote connection notices.
inline constexpr std::uint8_t notice_group_connecting = 0;
/// The notice that offers to open a project file.
inline constexpr std::uint8_t notice_group_project_file = 2;
/// Short confirmations shown as toasts when the status bar is hidden.
inline constexpr std::uint8_t notice_group_short = 3;

/// What a notice's button does.
struct NoticeAction {
    enum class Kind : std::uint8_t {
        OpenProject,
        /// Writes the document (id in `value`) through the elevated writer.
        SaveAsAdministrator,
    };
    Kind kind = Kind::OpenProject;
    /// The button's text, already localised.
    std::string label;
    /// The path or value the action works on.
    std::string value;

    friend bool operator==(const NoticeAction&, const NoticeAction&) = default;
};

/// One toast of the window's notice stack. Texts are localised when the notice is made.
struct Notice {
    std::string text;
    std::optional<std::string> detail;
    std::optional<NoticeAction> action;
    /// None: the notice stays until dismissed.
    std::optional<std::chrono::milliseconds> display;
    NoticeKind kind = NoticeKind::Information;
    std::uint8_t group = notice_no_group;

    /// Set by `push_notice`.
    std::uint64_t id = 0;
    std::optional<core::MonoTime> deadline;
    /// When its dismissal animation ends; set while it is being dismissed.
    std::optional<core::MonoTime> dismissed_at;
    /// The pointer rested on the stack while the notice was shown.
    bool seen = false;
    /// How far right of its place the notice is drawn (a swipe, in logical pixels).
    float slide = 0;
};

/// The horizontal drag of one notice, started by a press on it.
struct NoticeDrag {
    bool active = false;
    std::uint64_t id = 0;
    /// Where the press was, and the drag's offset from it (logical pixels).
    float press_x = 0;
    float offset = 0;
    /// The last move, for the speed at release (pixels per second).
    float last_x = 0;
    core::MonoTime last_at{};
    float speed = 0;
};

/// A message shown in the status bar until its expiry.
struct StatusMessage {
    std::string text;
    core::MonoTime expiry;
};

struct Notices {
    std::vector<Notice> stack;
    std::optional<StatusMessage> status;
    std::uint64_t next_id = 1;
    /// The pointer is over the stack (or drags one of its notices): every notice stays.
    bool hovered = false;
    /// The end of the short grace after the pointer left the stack.
    std::optional<core::MonoTime> grace_deadline;
    NoticeDrag drag;
};

/// How long the stack stays held after the pointer left it.
inline constexpr std::chrono::milliseconds notice_hover_grace{120};
/// While held, no notice closes sooner than this from now.
inline constexpr std::chrono::milliseconds notice_hold_time{2000};
/// A swipe further right than this throws the notice away; a fast one (over
/// `notice_throw_speed` pixels per second) needs only `notice_flick_offset`.
inline constexpr float notice_throw_offset = 72;
inline constexpr float notice_throw_speed = 400;
inline constexpr float notice_flick_offset = 20;

/// Adds a notice to the window's stack: it replaces the notice of its group, or refreshes an
/// equal notice without a group, or is appended. Its deadline is set from its display time.
void push_notice(WindowState& window, Notice notice);

/// Reports a short outcome: in the status bar when it is shown (for 70 ms per ASCII character
/// and 200 ms per other character, between 4 and 10 s), otherwise as a 5-s toast of the short
/// group. `text` is already localised.
void show_notice(WindowState& window, std::string text);

/// The status-bar display time of a text.
std::chrono::milliseconds status_display_time(std::string_view text);

/// Starts the 110-ms dismissal of the first notice of the group that is not already going.
void dismiss_notice_group(WindowState& window, std::uint8_t group);

/// Removes the notices whose display time is up or whose dismissal has ended. True when one
/// went.
bool sweep_notices(WindowState& window);

/// Removes the live notice with the id at once and hands it back (the caller runs its action);
/// none when no live notice has it.
std::optional<Notice> notice_stack_remove_by_id(WindowState& window, std::uint64_t id);

/// Re-reads whether the pointer is over the stack: over one of its elements, or dragging a
/// notice, holds it at once; leaving it starts the grace period.
void notice_hover_update(WindowState& window);

/// Holds the stack or lets it go; entering it marks every notice seen.
void notice_set_hovered(WindowState& window, bool hovered);

/// The press on a notice is released after a horizontal drag: far or fast enough to the
/// right, the notice is thrown out and dismissed; otherwise it slides back.
void notice_swipe_release(WindowState& window, std::uint64_t id, float speed);

/// The idle step's care of the stack: while held, notices get at least two more seconds; the
/// grace ends; expired notices start closing. Returns the earliest moment it must run again.
std::optional<core::MonoTime> notice_idle_step(WindowState& window, core::MonoTime now);

enum class DiffTitleKind : std::uint8_t {
    Plain = 0,
    Changes = 1,
    Staged = 2,
};

/// The localised title of a diff tab of a file.
std::string diff_title(std::string_view path, DiffTitleKind kind);

} // namespace quorv::app
