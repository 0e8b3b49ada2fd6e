/*
 * Finds the configured fonts that cannot be loaded and words a notice about them. A family list is
 * split at its commas and looked up name by name until one fails; the items hold one such name per
 * setting, and the notice joins them. The item step gets its lookup as a function, so it can run
 * without the system's fonts.
 */
#include "quorv-app/app/font_check.h"

#include "quorv-i18n/localization.h"
#include "vorn-render/text/candidates.h"

#include <utility>

namespace quorv::app {

namespace {

/// The entries of a family list, trimmed, empty ones left out.
std::vector<std::string_view> split_families(std::string_view families)
{
    // The entries are views into the caller's text, which must outlive them. The list " A, ,B"
    // gives "A" and "B".
    std::vector<std::string_view> out;
    while (!families.empty()) {
        const std::size_t comma = families.find(',');
        std::string_view entry = families.substr(0, comma);
        while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t'))
            entry.remove_prefix(1);
        while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t'))
            entry.remove_suffix(1);
        if (!entry.empty())
            out.push_back(entry);
        // Without a comma this was the last entry. Going on would loop forever, since npos + 1
        // wraps to 0 and removes nothing.
        if (comma == std::string_view::npos)
            break;
        families.remove_prefix(comma + 1);
    }
    return out;
}

} // namespace

std::optional<std::string> font_family_missing(std::string_view families)
{
    for (std::string_view family : split_families(families)) {
        if (!vorn::render::configured_font_resolve(vorn::render::ConfiguredFont::from_text(family)))
            return std::string(family);
    }
    return std::nullopt;
}

std::vector<std::string> font_check_items(const ConfiguredFonts& fonts,
                                          const FontFamilyMissing& missing)
{
    // A terminal list equal to the editor's is the same font: named once.
    const bool terminal_own = fonts.terminal && fonts.terminal != fonts.editor;
    // The lists were compared as plain text, so "A,B" and "A, B" count as different and both are
    // checked. A null pointer marks a terminal list that is left out.
    const std::pair<std::string_view, const std::optional<std::string>*> keys[] = {
        {"editor.font", &fonts.editor},
        {"ui.font", &fonts.ui},
        {"terminal.font", terminal_own ? &fonts.terminal : nullptr},
        {"markdown.font", &fonts.markdown},
    };
    std::vector<std::string> items;
    for (const auto& [key, value] : keys) {
        if (value == nullptr || !*value)
            continue;
        // The callback gets the whole list and returns one name, so a setting with two missing
        // families still yields one item.
        if (std::optional<std::string> family = missing(**value)) {
            items.push_back(i18n::format_localized_message_current(
                "workspace-font-missing-item", {{"key", std::string(key)}, {"name", *family}}));
        }
    }
    return items;
}

std::optional<std::string> font_missing_notice(const std::vector<std::string>& items)
{
    if (items.empty())
        return std::nullopt;
    const std::string separator = i18n::format_localized_message_current("common-list-separator");
    std::string joined;
    for (const std::string& item : items) {
        if (!joined.empty())
            joined += separator;
        joined += item;
    }
    return i18n::format_localized_message_current("workspace-font-missing", {{"fonts", joined}});
}

} // namespace quorv::app
