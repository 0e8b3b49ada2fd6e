#include "quorv-app/input/font_size.h"

#include "quorv-app/app/notice.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/editor_commands/caret.h"
#include "quorv-app/settings_write/settings_writer.h"
#include "quorv-app/panes/editor_pane.h"
#include "quorv-i18n/localization.h"

#include <algorithm>
#include <cmath>

namespace quorv::app {

namespace {

/// The size as the notices print it: a whole size without a fraction.
FailureArg size_arg(float size)
{
    if (size == std::floor(size))
        return {"size", static_cast<std::int64_t>(size)};
    return {"size", static_cast<double>(size)};
}

} // namespace

std::optional<float> font_size_after_step(std::optional<float> current, ZoomDirection direction)
{
    const float size = current.value_or(editor_font_size_default);
    switch (direction) {
    case ZoomDirection::In:
        return std::clamp(std::floor(size) + 1, editor_font_size_min, editor_font_size_max);
    case ZoomDirection::Out:
        return std::clamp(std::ceil(size) - 1, editor_font_size_min, editor_font_size_max);
    case ZoomDirection::Reset:
        return std::nullopt;
    }
    return current;
}

bool font_size_step(WindowState& window, ZoomDirection direction)
{
    const std::optional<float> current = window.config->editor_size;
    const std::optional<float> next = font_size_after_step(current, direction);
    if (next == current) {
        // At a limit nothing is written; a reset of an unset size only says the size.
        show_notice(window, direction == ZoomDirection::Reset
                                ? i18n::format_localized_message_current(
                                      "settings-font-size", {size_arg(editor_font_size_default)})
                                : i18n::format_localized_message_current(
                                      "settings-font-size-limit",
                                      {size_arg(editor_font_size(*window.config))}));
        return false;
    }
    const float previous_char_width = editor_font_metrics(window).char_width;
    settings_change_from_keys(window, "editor.size",
                              [next](config::Config& config) { config.editor_size = next; });
    editor_font_apply(window, previous_char_width);
    show_notice(window, i18n::format_localized_message_current(
                            "settings-font-size", {size_arg(editor_font_size(*window.config))}));
    return true;
}

void editor_font_apply(WindowState& window, float previous_char_width)
{
    const EditorFontMetrics font = editor_font_metrics(window);
    window.gutter.char_width = font.char_width;
    if (previous_char_width > 0 && previous_char_width != font.char_width) {
        for (editor::Document& doc : window.docs.docs)
            doc.scroll_x = std::round(doc.scroll_x / previous_char_width * font.char_width);
    }
    refresh_window_state(window);
    editor_clamp_scroll(window);
    mark_redraw(window);
    // Every row moves and changes size: a key that stepped the size must not have its repaint
    // narrowed to the caret's row like a typed letter's.
    window.frame.damage.whole = true;
    tree_start_pending_scans(window);
}

} // namespace quorv::app
