#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/view/animation.h"
#include "quorv-app/view/status_strip.h"
#include "quorv-core/guarded.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorn::render {
struct Canvas;
} // namespace vorn::render

namespace quorv::editor {
struct Document;
struct HexView;
} // namespace quorv::editor

namespace quorv::app {

struct WindowState;

/// Hit ids of the status bar's elements that this painter draws besides the strip's items.
namespace status_hit {
inline constexpr std::uint8_t position = 0;
inline constexpr std::uint8_t indentation = 1;
inline constexpr std::uint8_t line_ending = 2;
inline constexpr std::uint8_t encoding = 3;
inline constexpr std::uint8_t language = 4;
inline constexpr std::uint8_t branch = 7;
inline constexpr std::uint8_t settings = 13;
inline constexpr std::uint8_t lock = 15;
} // namespace status_hit

/// The repository head a folder belongs to, as the status bar shows it.
struct StatusGitHead {
    /// The branch name; for a detached head the commit's short hash.
    std::string name;
    bool detached = false;
};

/// What a background read of the repository head leaves for the painter: the folder it was
/// asked for and the head found there (none outside a repository).
struct StatusGitProbe {
    std::string folder;
    std::optional<StatusGitHead> head;
};

/// What the status bar keeps between frames besides the strip's records.
struct StatusBarState {
    /// The clickable elements of the last paint.
    std::vector<StatusHit> hits;
    /// The git section's label, kept while the section fades out, and its slide spring.
    std::string git_label;
    SpringAnim git_section;
    float git_section_resting = 0;
    /// The folder whose repository head was read last (or is being read), and its head.
    std::optional<std::string> git_folder;
    std::optional<StatusGitHead> git_head;
    /// A read in flight: its result arrives here.
    std::shared_ptr<Guarded<std::optional<StatusGitProbe>>> git_pending;
    /// The status message was cut to fit: its box shows the whole text as a tooltip.
    std::optional<Rect> message_tooltip_area;
};

/// The caret's place as the position item shows it: "line:column", both from 1.
std::string status_position_label(const editor::Document& doc);

/// The position item's text: the position alone, or with the selected characters and lines,
/// or the number of selections.
std::string status_selection_text(const editor::Document& doc);

/// The hex view's position item: the caret's offset in hexadecimal ("0x1F"), with the number
/// of selected bytes when more than one is selected.
std::string status_hex_text(const editor::HexView& hex);

/// "Spaces: 4" or "Tab Size: 4".
std::string indent_status_label(bool spaces, std::uint64_t width, std::uint64_t tab_size);

/// The editor group's items for the active tab: position, line ending, encoding, indentation
/// and language; for a hex view its offset and encoding. Empty when no plain text tab has
/// finished loading.
std::vector<StatusItem> status_editor_items(const WindowState& window);

/// The branch item's text: the branch name, or the short hash in parentheses for a detached
/// head; empty outside a repository.
std::string status_git_label(const StatusGitHead* head);

/// The one-line message at the bar's left: a pending two-key sequence ("… was pressed"), else
/// the status notice text; none when neither applies.
std::optional<std::string> status_line_message(const WindowState& window);

/// Reads the head of the repository holding `folder` (the folder or a parent with a ".git"
/// folder, or a ".git" file naming the real one). Small capped reads of regular files only;
/// none outside a repository or when a file cannot be read. Blocking: call it from a job.
std::optional<StatusGitHead> read_repository_head(const std::string& folder);

/// Paints the status bar along the window's bottom strip and records its clickable elements.
/// Starts a background read of the repository head when the folder of the active document
/// (or the workspace) changes.
void paint_status_bar(WindowState& window, vorn::render::Canvas& canvas);

} // namespace quorv::app
