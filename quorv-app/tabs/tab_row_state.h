#pragma once

#include "quorv-app/view/animation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorv::app {

/// A tab growing in after it was opened: its width factor springs from 0 to 1.
struct TabOpenAnim {
    std::uint64_t id = 0;
    SpringAnim spring;
};

/// Where a tab was drawn on the last frame, for the ghost it leaves when it closes.
struct TabPlace {
    std::uint64_t id = 0;
    float x = 0;
    float width = 0;
    std::string title;
    /// The name that picks its file-kind icon.
    std::string icon_name;
    bool hovered = false;
};

/// A closed tab fading out where it was.
struct ClosingTab {
    TabPlace place;
    Transition transition;
};

/// A header button's visibility spring and the value it last aimed at.
struct HeaderButtonMotion {
    AnimatedTarget preview;
    AnimatedTarget browser;
    AnimatedTarget run;
    /// The view mode the preview switch shows; kept while the switch fades out.
    std::uint8_t shown_view_mode = 255;
};

/// What a pane's tab row keeps between frames: the ids seen last, the tabs growing in and
/// fading out, the scroll and the tab last scrolled into view.
struct TabRowMotion {
    std::uint32_t pane = 0;
    /// None before the row's first frame, when nothing animates in.
    std::optional<std::vector<std::uint64_t>> previous;
    std::vector<TabPlace> places;
    std::vector<TabOpenAnim> opening;
    std::vector<ClosingTab> closing;
    std::optional<std::uint64_t> revealed;
    float scroll = 0;
    /// The row's width on the last frame.
    float row_width = 0;
    HeaderButtonMotion buttons;
};

/// The motion record of a pane's row, made on first use.
TabRowMotion& tab_row_motion(std::vector<TabRowMotion>& rows, std::uint32_t pane);

} // namespace quorv::app
