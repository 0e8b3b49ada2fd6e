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
};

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

enum class DiffTitleKind : std::uint8_t {
    Plain = 0,
    Changes = 1,
    Staged = 2,
};

/// The localised title of a diff tab of a file.
std::string diff_title(std::string_view path, DiffTitleKind kind);

} // namespace quorv::app
