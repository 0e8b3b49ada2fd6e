#pragma once

#include "vorn-render/text/font_source.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::render {

/// Whether fontconfig is usable: the library opened and its initialisation succeeded. The
/// first call decides, once per process.
bool fc_init_once();

/// Makes fontconfig unusable for this process when it has not been opened yet (for the dump
/// tool and tests of machines without it). Returns false when it was already decided.
bool fc_forbid();

/// The best match for family + suffix ("monospace", ":lang=ja").
std::optional<FontSource> fc_match_family(std::string_view family, std::string_view suffix);
inline std::optional<FontSource> fc_match_sans_serif(std::string_view suffix)
{
    return fc_match_family("sans-serif", suffix);
}

/// At most the first `limit` fonts of fontconfig's sorted answer for a pattern text, without
/// those that have no usable file.
std::vector<FontSource> fc_sort_fonts(const std::string& pattern_text, std::size_t limit);

enum class FcSkip {
    No,
    Yes,
};
std::vector<FontSource> fc_sort_sans_serif(std::string_view suffix, FcSkip skip);
std::vector<FontSource> fc_sort_monospace(std::string_view suffix, FcSkip skip);

/// The font fontconfig matches for a family with bold and italic wishes, and the family names
/// of the match.
struct FcFamilyMatch {
    FontSource source;
    std::vector<std::string> families;
};
std::optional<FcFamilyMatch> fc_match_family_pattern(std::string_view family, bool bold,
                                                     bool italic);

/// The families fontconfig's configuration substitutes for the family pattern (only the
/// configuration step); none when the substitution fails.
std::optional<std::vector<std::string>> fc_substituted_families(std::string_view family, bool bold,
                                                                bool italic);

/// Paths of every font fontconfig knows (regular files only).
std::vector<std::string> fc_installed_font_files();

/// The first of at most 8 sorted sans-serif fonts whose character set holds `c`.
std::optional<FontSource> fc_font_for_char(char32_t c);

/// A face's render query: family, fontconfig weight and slant, pixel size, and the wishes the
/// font system's preferences add.
struct FcRenderQuery {
    std::string family;
    int weight = 80;
    int slant = 0;
    double pixel_size = 0;
    std::optional<bool> antialias;
    std::optional<int> rgba;
    std::optional<bool> hinting;
};

struct FcRenderAnswer;

/// fontconfig's rendering answer for the face (antialias, hinting, hintstyle, rgba, lcdfilter);
/// none when fontconfig is unusable or the query cannot be made or matched.
std::optional<FcRenderAnswer> fc_render_settings(const FcRenderQuery& query);

/// The extension test for collections: "ttc" or "otc" in any ASCII case.
bool is_collection_path(std::string_view path);

} // namespace vorn::render
