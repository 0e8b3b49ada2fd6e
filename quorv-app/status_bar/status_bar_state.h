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

} // namespace quorv::app
