/*
 * Lays out and paints the buttons at the right end of a header row, and decides from paths and
 * links which actions apply. The layout cuts rectangles off the row it is given, leaving the
 * caller the remaining width. A button that is hidden or does not fit gets an empty rectangle,
 * which the painter skips.
 */
#include "quorv-app/tabs/header_buttons.h"

#include "quorv-app/view/icons.h"
#include "quorv-app/view/shapes.h"
#include "quorv-backend/target.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/document/document.h"

#include <algorithm>
#include <array>

namespace quorv::app {

namespace {

constexpr float k_button = 28;
constexpr float k_gap = 4;
constexpr float k_switch = 92;

// Folders are cut off first, so a dot in "b.d/file" is no extension. A leading dot does not count
// either: ".bashrc" gives an empty string, "a.HTML" gives "html".
std::string lower_extension(std::string_view path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return core::ascii_lower(name.substr(dot + 1));
}

} // namespace

HeaderButtons header_buttons_take(Rect& row, const HeaderButtonShown& shown)
{
    HeaderButtons out;
    const float y = row.y + (row.height - k_button) / 2;
    // Takes from the right edge and shrinks the row, gap included: a full switch in a 300 wide row
    // covers 208 to 300 and leaves 204. At half visibility width and gap are halved, so neighbours
    // slide smoothly.
    auto take = [&](float visibility, float unit, float minimum) {
        if (visibility <= 0 || row.width < minimum)
            return Rect{};
        const float width = unit * visibility;
        const Rect rect{row.right() - width, y, width, k_button};
        row.width -= width + k_gap * visibility;
        return rect;
    };
    // Order is priority, as each minimum is tested against what is left: in a row of 184 the
    // switch leaves 88, too little for the two buttons after it.
    out.move_to_panel = take(shown.move_to_panel ? 1.0F : 0.0F, k_button, 84);
    out.preview_switch = take(std::min(shown.preview, 1.0F), k_switch, 184);
    out.open_in_browser = take(std::min(shown.browser, 1.0F), k_button, 112);
    out.run_file = take(std::min(shown.run, 1.0F), k_button, 112);
    return out;
}

std::optional<std::string> document_html_path(const editor::Document& doc)
{
    if (!doc.path || doc.special_title || backend::path_is_remote(*doc.path))
        return std::nullopt;
    const std::string extension = lower_extension(*doc.path);
    if (extension != "html" && extension != "htm" && extension != "xhtml")
        return std::nullopt;
    return doc.path;
}

bool file_is_runnable(std::string_view path, bool starts_with_shebang)
{
    if (starts_with_shebang)
        return true;
    // The size must equal the number of entries: a spare slot would be an empty string and match
    // files without an extension.
    static constexpr std::array<std::string_view, 18> interpreted = {
        "py", "sh", "bash", "zsh", "fish", "js", "mjs", "cjs", "ts",
        "rb", "pl", "php",  "lua", "r",    "jl", "tcl", "ps1", "nu"};
    const std::string extension = lower_extension(path);
    return std::find(interpreted.begin(), interpreted.end(), extension) != interpreted.end();
}

bool is_preview_action_link(std::span<const std::string> links, std::size_t index)
{
    if (index >= links.size())
        return false;
    // Here a spare slot would be an empty prefix, which matches every link.
    static constexpr std::array<std::string_view, 7> prefixes = {
        "copy:", "details:", "expand", "fold:", "run", "table:", "task:"};
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return links[index].starts_with(prefix); });
}

void paint_header_button(vorn::render::Canvas& canvas, const Theme& theme, const Rect& rect,
                         float visibility, bool hovered, std::uint16_t icon, float icon_size)
{
    if (rect.width <= 0 || visibility <= 0)
        return;
    if (hovered) {
        const Rgba hover = theme.card_raise_1;
        fill_rounded(canvas, rect, with_alpha(hover, hover.a * visibility), 6);
    }
    const Rgba colour = hovered ? theme.text : theme.text_muted;
    // The icon grows from 0.6 of its size as it fades in; at visibility 0.5 it is drawn at 0.8.
    draw_icon(canvas, icon, with_alpha(colour, colour.a * visibility), rect,
              rect.x + rect.width / 2, rect.y + rect.height / 2,
              icon_size * (0.6F + 0.4F * visibility), 0, 1.25F);
}

} // namespace quorv::app
