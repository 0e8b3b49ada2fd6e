#pragma once

#include "vorn-render/text/font_source.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorn::render {

/// Generic family keywords of the font settings.
enum class GenericFamily : std::uint8_t {
    Serif = 0,
    SansSerif = 1,
    Monospace = 2,
    Cursive = 3,
    Fantasy = 4,
    SystemUi = 5,
};

/// One configured font: a family name, a font file, font bytes in memory or a generic family.
struct ConfiguredFont {
    struct Family {
        std::string name;
    };
    struct File {
        std::string path;
    };
    struct Memory {
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    };
    std::variant<Family, File, Memory, GenericFamily> value;

    /// A configured family text: a generic keyword ("monospace", "ui-serif" ...) or a name.
    static ConfiguredFont from_text(std::string_view text);
};

/// The family names tried, in order, for a generic family.
std::vector<std::string_view> generic_family_expansion(GenericFamily family);

std::optional<FontSource> configured_font_resolve(const ConfiguredFont& font);
/// The first 16 entries, resolved, without unresolvable ones and duplicates.
std::vector<FontSource> configured_fonts_resolve(const std::vector<ConfiguredFont>& fonts);

/// A script whose text needs a font of its own, found lazily by pattern and character.
struct ScriptFallback {
    std::vector<FontSource> candidates;
    std::string pattern;
    char32_t representative = 0;
};

/// Candidate lists of every role and the script fallbacks.
struct FontCandidates {
    std::vector<FontSource> editor_primary;
    std::vector<FontSource> ui_primary;
    std::vector<FontSource> math;
    std::vector<FontSource> editor_remainder;
    std::vector<FontSource> ui_remainder;
    std::vector<ScriptFallback> script_fallbacks;
    std::size_t shared_script_index = 3;
};

FontCandidates font_candidates_unix(const std::vector<FontSource>& editor_configured,
                                    const std::vector<FontSource>& ui_configured,
                                    const std::optional<std::string>& language_tag);

/// The CJK language of the fallback pattern: the tag, else the locale variables, else zh-cn.
std::string cjk_language(const std::optional<std::string>& language_tag);

} // namespace vorn::render
