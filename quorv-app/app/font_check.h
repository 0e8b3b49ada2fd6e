#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::app {

/// The font settings a user may have written: each a family list ("Name, monospace"), unset
/// when not configured.
struct ConfiguredFonts {
    std::optional<std::string> editor;
    std::optional<std::string> ui;
    std::optional<std::string> terminal;
    std::optional<std::string> markdown;
};

/// The first family of the list that cannot be loaded; none when every one can.
using FontFamilyMissing = std::function<std::optional<std::string>(std::string_view families)>;

/// Asks the system's fonts: a family that resolves to no font file is missing. Blocks on the
/// font lookup (bounded by the font system's own wait).
std::optional<std::string> font_family_missing(std::string_view families);

/// The localised items ("editor.font “Name”") of the configured fonts that cannot be used,
/// in the order editor, interface, terminal (only when it differs from the editor list),
/// Markdown.
std::vector<std::string> font_check_items(const ConfiguredFonts& fonts,
                                          const FontFamilyMissing& missing);

/// The notice that names the unusable fonts; none when `items` is empty.
std::optional<std::string> font_missing_notice(const std::vector<std::string>& items);

} // namespace quorv::app
