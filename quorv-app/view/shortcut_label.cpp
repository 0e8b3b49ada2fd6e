/*
 * Picks the binding that stands for a command's shortcut, and joins or splits a label and its
 * shortcut at a tab. split_shortcut_hint cuts at the first tab, so a label given to
 * text_with_shortcut must not hold one itself.
 */
#include "quorv-app/view/shortcut_label.h"

namespace quorv::app {

namespace {

bool is_mouse_button_chord(std::uint8_t kind)
{
    return kind == 19 || kind == 20 || kind == 21;
}

} // namespace

std::optional<std::size_t> shortcut_binding_index(std::span<const BindingSummary> bindings,
                                                  std::uint16_t command)
{
    std::optional<std::size_t> any;
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        if (bindings[i].command != command)
            continue;
        if (!is_mouse_button_chord(bindings[i].first_chord_kind))
            return i;
        // Kept as a fallback while the search goes on, since a later binding without a mouse
        // button wins.
        if (!any)
            any = i;
    }
    return any;
}

std::string text_with_shortcut(std::string_view text, std::optional<std::string_view> shortcut)
{
    std::string out(text);
    if (shortcut && !shortcut->empty()) {
        out += '\t';
        out += *shortcut;
    }
    return out;
}

std::pair<std::string_view, std::string_view> split_shortcut_hint(std::string_view text)
{
    const std::size_t tab = text.find('\t');
    if (tab == std::string_view::npos)
        return {text, {}};
    return {text.substr(0, tab), text.substr(tab + 1)};
}

} // namespace quorv::app
