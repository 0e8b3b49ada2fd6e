#pragma once

#include "quorv-app/status_bar/status_bar_state.h"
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
