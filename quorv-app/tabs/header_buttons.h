#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/theme/theme.h"
#include "vorn-render/draw/canvas.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorv::editor {
struct Document;
} // namespace quorv::editor

namespace quorv::app {

/// How far each header button shows (0 hidden .. 1 whole) and whether the active tab can go
/// back to its panel.
struct HeaderButtonShown {
    bool move_to_panel = false;
    float preview = 0;
    float browser = 0;
    float run = 0;
};

/// The header buttons cut from a tab row's right end; absent ones are all zeros.
struct HeaderButtons {
    Rect move_to_panel;
    Rect preview_switch;
    Rect open_in_browser;
    Rect run_file;
};

/// Cuts the header buttons from the right end of `row` leftwards, each only when the row is
/// still wide enough for it: move to panel (28 px, from 84), the preview switch (92 x its
/// visibility, from 184) and the browser and run buttons (28 x visibility, from 112). Each
/// takes its width and a 4-px gap from the row.
HeaderButtons header_buttons_take(Rect& row, const HeaderButtonShown& shown);

/// The path of a saved local HTML file (html, htm or xhtml) the browser button opens.
std::optional<std::string> document_html_path(const editor::Document& doc);

/// Whether a local file can be run as it is: it starts with "#!" or has the extension of an
/// interpreted language.
bool file_is_runnable(std::string_view path, bool starts_with_shebang);

/// Whether a preview link is one of the preview's own actions rather than a place to go: its
/// target begins with "copy:", "details:", "expand", "fold:", "run", "table:" or "task:". False
/// for an index outside the list.
bool is_preview_action_link(std::span<const std::string> links, std::size_t index);

/// A 28 x 28 header button: a hover background and its icon, both fading with `visibility`.
void paint_header_button(vorn::render::Canvas& canvas, const Theme& theme, const Rect& rect,
                         float visibility, bool hovered, std::uint16_t icon, float icon_size);

} // namespace quorv::app
