#pragma once

#include "vorn-render/text/face.h"
#include "vorn-render/text/font_source.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::render {

/// The name without the ASCII white space around it.
std::string family_name_trim(std::string_view name);
/// White space removed and full Unicode lower case: "DejaVu Sans" and "dejavusans" agree.
std::string family_key_folded(std::string_view name);
/// ASCII lower case without spaces, "-" and "_": "DejaVu-Sans_Mono" gives "dejavusansmono".
std::string family_key_compact(std::string_view name);
bool is_generic_family_name(std::string_view name);

/// Style score of a face, smaller is better: italic flag, style class, distance from 400.
struct StyleScore {
    std::uint8_t italic = 0;
    std::uint8_t style_class = 2;
    std::uint16_t weight_distance = 0;
    friend auto operator<=>(const StyleScore&, const StyleScore&) = default;
};
StyleScore face_style_score(const FaceHandle& face);

struct FontTraits {
    bool bold = false;
    bool italic = false;
};

std::optional<FontSource> family_resolve(std::string_view name);
/// fontconfig's answer for a family, accepted only when it can be shown to belong to the name.
std::optional<FontSource> family_resolve_fontconfig(std::string_view name, bool bold, bool italic);
std::optional<std::pair<FontSource, FontTraits>> family_resolve_styled(std::string_view name,
                                                                       bool bold, bool italic);
std::optional<FontSource> family_resolve_directories(std::string_view name);
std::optional<FontSource> installed_family_lookup(std::string_view name);
std::optional<FontTraits> font_source_traits(const FontSource& source);
/// Files that may hold the italic companion of a face, best first.
std::vector<FontSource> italic_companion_sources(const FontSource& source, const FaceHandle& face);

/// One installed family: its name, best face, whether it is fixed pitch.
struct InstalledFamily {
    std::string family;
    FontSource source;
    bool monospace = false;
    StyleScore score;
};
/// Every installed family, built once per process on first use.
const std::vector<InstalledFamily>& installed_family_index();

/// The font directories searched without fontconfig, in order.
std::vector<std::string> font_directories();

} // namespace vorn::render
