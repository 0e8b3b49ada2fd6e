/*
 * Turns a font family name into a font file and face, through fontconfig when it starts and
 * through the font directories otherwise. A fontconfig answer is accepted only when the request is
 * generic, the matched font bears the name, or the configuration adds a fitting substitute for it.
 * Without fontconfig, file names narrow the search and the faces inside decide it. Both routes
 * compare normalized keys and can end in a shared index of installed families. The directory
 * listing and that index are built once, on first use, and not refreshed; directory lookups are
 * remembered too, misses included.
 */
#include "vorn-render/text/family.h"

#include "quorv-core/guarded.h"
#include "quorv-core/text/utf8.h"
#include "vorn-render/text/fontconfig.h"
#include "vorn-render/text/unicode.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace vorn::render {

using quorv::core::utf8_decode;

namespace {

// Stands for a family that is not installed. Whatever the configuration adds for it is taken as
// added for any name, so it says nothing about a particular request.
constexpr std::string_view probe_family = "vorn fontconfig probe 2f6d9a";

// Ignores case, so "A.TTF" passes. A dot that belongs to a directory does not count: in
// "/fonts.d/readme" the last dot is followed by a slash, so there is no extension.
bool has_font_extension(const std::string& path)
{
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return false;
    std::string ext = path.substr(dot + 1);
    for (char& ch : ext)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return ext == "ttf" || ext == "otf" || ext == "ttc" || ext == "otc";
}

/// Calls fn(data, face, index, face_count) for every face that opens in the font file at
/// `path`; a file without a font extension, or one that cannot be read, gives none.
template <typename Fn>
void for_each_file_face(const std::string& path, const Fn& fn)
{
    if (!has_font_extension(path))
        return;
    FontDataRef data = font_data_load(path);
    if (!data)
        return;
    std::uint32_t faces = font_face_count(data->bytes());
    for (std::uint32_t i = 0; i < faces; ++i) {
        if (FaceRef face = face_from_data(data, i))
            fn(data, face, i, faces);
    }
}

bool is_regular_file(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

struct DirectoryEntry {
    std::string key;
    std::string path;
};

// Collects files of all types without opening them; extensions are checked later by
// for_each_file_face. A directory that cannot be read is skipped silently, and entries gathered
// before a failure are kept.
void walk_directory(const std::filesystem::path& dir, int depth, std::vector<DirectoryEntry>& out)
{
    std::error_code error;
    std::filesystem::directory_iterator it(dir, error);
    if (error)
        return;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            return;
        const auto& path = it->path();
        std::error_code type_error;
        if (std::filesystem::is_directory(path, type_error)) {
            // Depth starts at 0, so directories down to depth 4 are read. is_directory follows
            // symbolic links, and this limit also ends a loop made of them.
            if (depth + 1 <= 4)
                walk_directory(path, depth + 1, out);
            continue;
        }
        std::string name = path.filename().string();
        if (!quorv::core::utf8_is_valid(name))
            continue;
        std::size_t dot = name.rfind('.');
        std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
        out.push_back({family_key_compact(stem), path.string()});
    }
}

const std::vector<DirectoryEntry>& font_directory_index()
{
    static std::once_flag once;
    static std::vector<DirectoryEntry> index;
    std::call_once(once, [] {
        for (const std::string& dir : font_directories())
            walk_directory(dir, 0, index);
        // Compares paths by component, not as text, so "a/b" sorts before "a-b/c" although '-'
        // precedes '/' as a character. The fixed order matters: on equal rank the lookups keep the
        // first file.
        std::sort(index.begin(), index.end(), [](const auto& a, const auto& b) {
            return std::filesystem::path(a.path) < std::filesystem::path(b.path);
        });
    });
    return index;
}

// A stored empty value means that the search ran and found nothing, so misses are not searched
// again either.
quorv::Guarded<std::map<std::string, std::optional<FontSource>>>& directory_family_cache()
{
    static quorv::Guarded<std::map<std::string, std::optional<FontSource>>> cache;
    return cache;
}

bool folded_in(const std::string& key, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        if (family_key_folded(name) == key)
            return true;
    }
    return false;
}

/// The families the configuration adds for `name` and not for a family that cannot exist.
std::optional<std::vector<std::string>> probe_difference(std::string_view name, bool bold,
                                                         bool italic)
{
    auto requested = fc_substituted_families(name, bold, italic);
    auto probe = fc_substituted_families(probe_family, bold, italic);
    if (!requested || !probe)
        return std::nullopt;
    std::string name_key = family_key_folded(name);
    std::string probe_key = family_key_folded(probe_family);
    std::vector<std::string> probe_keys;
    for (const std::string& entry : *probe) {
        std::string key = family_key_folded(entry);
        if (key != probe_key)
            probe_keys.push_back(std::move(key));
    }
    // Each probe entry cancels one requested entry, not all with its key. For "Foo", take
    // requested [Foo, Sans, Alias, Alias] and probe [probe name, Sans, Alias]: Foo is the name
    // itself, Sans and the first Alias are cancelled, and the second Alias remains.
    std::vector<bool> consumed(probe_keys.size(), false);
    std::vector<std::string> difference;
    for (const std::string& entry : *requested) {
        std::string key = family_key_folded(entry);
        if (key == name_key)
            continue;
        bool dropped = false;
        for (std::size_t i = 0; i < probe_keys.size(); ++i) {
            if (!consumed[i] && probe_keys[i] == key) {
                consumed[i] = true;
                dropped = true;
                break;
            }
        }
        if (!dropped)
            difference.push_back(entry);
    }
    return difference;
}

struct DirectoryBest {
    FontSource source;
    std::tuple<int, StyleScore> rank;
};

} // namespace

std::vector<std::string> font_directories()
{
    std::vector<std::string> dirs = {"/usr/share/fonts", "/usr/local/share/fonts"};
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (data_home != nullptr)
        dirs.push_back((std::filesystem::path(data_home) / "fonts").string());
    else if (home != nullptr)
        dirs.push_back((std::filesystem::path(home) / ".local/share/fonts").string());
    if (home != nullptr)
        dirs.push_back((std::filesystem::path(home) / ".fonts").string());
    return dirs;
}

std::string family_name_trim(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return std::string(text.substr(begin, end - begin));
}

// Removes white space anywhere in the name and lowers case by Unicode rules, so "Foo Sans" becomes
// "foosans". Hyphens stay: "sans-serif" and "sans serif" have different keys. The root locale
// keeps the result independent of the user's language; Turkish rules would turn "I" into a dotless
// letter.
std::string family_key_folded(std::string_view name)
{
    std::string without_space;
    std::size_t pos = 0;
    while (pos < name.size()) {
        std::size_t start = pos;
        char32_t c = utf8_decode(name, pos);
        if (!is_white_space(c))
            without_space.append(name.substr(start, pos - start));
    }
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(without_space);
    text.toLower(icu::Locale::getRoot());
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Looser than the folded key: spaces, hyphens and underscores go, so that file names and family
// names can meet, as "Foo_Sans-Bold" and "Foo Sans Bold" do in "foosansbold". It works byte by
// byte and does no Unicode case mapping.
std::string family_key_compact(std::string_view name)
{
    std::string out;
    for (char ch : name) {
        if (ch == ' ' || ch == '-' || ch == '_')
            continue;
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
    }
    return out;
}

bool is_generic_family_name(std::string_view name)
{
    static constexpr std::string_view generics[] = {
        "serif", "sans-serif", "monospace", "cursive",    "fantasy", "system-ui", "emoji",
        "math",  "fangsong",   "sans",      "sans serif", "mono",    "system ui"};
    std::string key = family_key_folded(name);
    for (std::string_view generic : generics) {
        if (family_key_folded(generic) == key)
            return true;
    }
    return false;
}

StyleScore face_style_score(const FaceHandle& face)
{
    StyleScore score;
    score.italic = face.slope() == FaceSlope::Normal ? 0 : 1;
    std::optional<std::string> text = face_name_string(face, 17);
    // A typographic family (16) that differs from the legacy family (1) suggests that the legacy
    // name carries part of the style. With "Foo" in 16, "Foo Light" in 1 and "Regular" in 2,
    // reading name 2 would class a light face as regular, so the style class keeps its default.
    bool distinct_typographic = false;
    if (!text) {
        auto typographic = face_name_string(face, 16);
        auto family = face_name_string(face, 1);
        if (typographic &&
            (!family || family_key_compact(*typographic) != family_key_compact(*family)))
            distinct_typographic = true;
        else
            text = face_name_string(face, 2);
    }
    if (!distinct_typographic && text) {
        std::string key = family_key_compact(*text);
        if (key == "regular")
            score.style_class = 0;
        else if (key == "book" || key == "roman" || key == "normal" || key == "standard")
            score.style_class = 1;
    }
    long weight = std::lround(static_cast<double>(face.weight()));
    // Distance from regular in either direction: weights 700 and 100 both give 300.
    score.weight_distance = static_cast<std::uint16_t>(std::labs(weight - 400));
    return score;
}

std::optional<FontSource> family_resolve_fontconfig(std::string_view raw_name, bool bold,
                                                    bool italic)
{
    std::string name = family_name_trim(raw_name);
    if (name.empty() || !fc_init_once())
        return std::nullopt;
    // Fontconfig can answer an unknown family with a fallback font, so having a match does not yet
    // mean that the family exists.
    auto match = fc_match_family_pattern(name, bold, italic);
    if (!match)
        return std::nullopt;
    if (is_generic_family_name(name))
        return match->source;
    std::string key = family_key_folded(name);
    if (folded_in(key, match->families))
        return match->source;
    auto difference = probe_difference(name, bold, italic);
    if (!difference)
        return std::nullopt;
    // These are the entries the configuration adds for this name in particular. The match counts
    // when one of them is generic or is a family the matched font bears; otherwise the font is
    // taken for an unrelated fallback.
    for (const std::string& entry : *difference) {
        if (is_generic_family_name(entry) || folded_in(family_key_folded(entry), match->families))
            return match->source;
    }
    return std::nullopt;
}

std::optional<FontSource> family_resolve(std::string_view name)
{
    if (auto source = family_resolve_fontconfig(name, false, false))
        return source;
    if (fc_init_once())
        return installed_family_lookup(name);
    if (auto source = family_resolve_directories(name))
        return source;
    return installed_family_lookup(name);
}

std::optional<FontSource> installed_family_lookup(std::string_view name)
{
    std::string key = family_key_compact(name);
    for (const InstalledFamily& entry : installed_family_index()) {
        if (family_key_compact(entry.family) == key)
            return entry.source;
    }
    return std::nullopt;
}

// Holds one entry for each compact family key, with its lowest-scored face. The font files are
// opened during the first call, and other threads calling meanwhile wait for it; afterwards the
// vector no longer changes and is read without a lock.
const std::vector<InstalledFamily>& installed_family_index()
{
    static std::once_flag once;
    static std::vector<InstalledFamily> index;
    std::call_once(once, [] {
        std::vector<std::string> files;
        if (fc_init_once()) {
            files = fc_installed_font_files();
            std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
                return std::filesystem::path(a) < std::filesystem::path(b);
            });
            files.erase(std::unique(files.begin(), files.end(),
                                    [](const auto& a, const auto& b) { return same_path(a, b); }),
                        files.end());
        } else {
            for (const auto& entry : font_directory_index())
                files.push_back(entry.path);
        }
        // Positions in `index`, valid while entries are only appended or replaced in place; the
        // sort below comes after their last use.
        std::map<std::string, std::size_t> by_key;
        for (const std::string& file : files) {
            for_each_file_face(file, [&](const FontDataRef& data, const FaceRef& face,
                                         std::uint32_t i, std::uint32_t faces) {
                auto family = face_family_name(*face);
                if (!family || family->starts_with("."))
                    return;
                auto postscript = face_name_string(*face, 6);
                // The source carries this name for later opening, so a face whose file does not
                // open under it is left out.
                if (postscript && !face_open_in_data(data, postscript, std::nullopt))
                    return;
                InstalledFamily entry;
                entry.family = *family;
                entry.source.path = file;
                entry.source.postscript_name = postscript;
                if (faces > 1)
                    entry.source.face_index = i;
                entry.score = face_style_score(*face);
                std::uint16_t i_glyph = face->glyph_for('i');
                std::uint16_t w_glyph = face->glyph_for('W');
                // Fonts without the flag still count when the narrow 'i' and the wide 'W' have the
                // same advance. Glyph 0 means unmapped, and without that test a font lacking both
                // letters would compare one glyph with itself.
                entry.monospace =
                    face->declares_fixed_pitch() ||
                    (i_glyph != 0 && w_glyph != 0 && face->advance_units(i_glyph) != 0 &&
                     face->advance_units(i_glyph) == face->advance_units(w_glyph));
                std::string key = family_key_compact(entry.family);
                auto found = by_key.find(key);
                if (found == by_key.end()) {
                    // The size is read before push_back and so is the new entry's position. A
                    // later face replaces the entry only with a strictly lower score, so on a tie
                    // the first path wins.
                    by_key.emplace(key, index.size());
                    index.push_back(std::move(entry));
                } else if (entry.score < index[found->second].score) {
                    index[found->second] = std::move(entry);
                }
            });
        }
        auto lower = [](const std::string& text) {
            icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
            u.toLower(icu::Locale::getRoot());
            std::string out;
            u.toUTF8String(out);
            return out;
        };
        std::stable_sort(index.begin(), index.end(), [&](const auto& a, const auto& b) {
            return std::pair(lower(a.family), a.family) < std::pair(lower(b.family), b.family);
        });
    });
    return index;
}

std::optional<FontSource> family_resolve_directories(std::string_view name)
{
    std::string key = family_key_compact(name);
    auto cached = directory_family_cache().with_lock(
        [&](auto& cache) -> std::optional<std::optional<FontSource>> {
            auto found = cache.find(key);
            if (found == cache.end())
                return std::nullopt;
            return found->second;
        });
    if (cached)
        return *cached;
    std::optional<DirectoryBest> best;
    for (const auto& entry : font_directory_index()) {
        // A prefix test, so "Foo Sans" also lets "FooSansMono-Regular" in; the family name inside
        // each face then weighs in through the rank.
        if (!entry.key.starts_with(key))
            continue;
        for_each_file_face(entry.path, [&](const FontDataRef&, const FaceRef& face, std::uint32_t i,
                                           std::uint32_t faces) {
            auto family = face_family_name(*face);
            // A different family only ranks lower and is not refused. A search for "Foo Bold"
            // depends on this: Foo-Bold.ttf may name its family just "Foo", and still wins when
            // nothing fits exactly.
            int differs = (!family || family_key_compact(*family) != key) ? 1 : 0;
            std::tuple<int, StyleScore> rank{differs, face_style_score(*face)};
            if (best && !(rank < best->rank))
                return;
            DirectoryBest candidate;
            candidate.source.path = entry.path;
            if (faces > 1) {
                candidate.source.postscript_name = face_name_string(*face, 6);
                candidate.source.face_index = i;
            }
            candidate.rank = rank;
            best = std::move(candidate);
        });
    }
    std::optional<FontSource> result;
    if (best)
        result = best->source;
    // The lock is not held while fonts are opened, so two threads may search for the same key at
    // once; emplace keeps the result stored first.
    directory_family_cache().with_lock([&](auto& cache) { cache.emplace(key, result); });
    return result;
}

std::optional<FontTraits> font_source_traits(const FontSource& source)
{
    FontDataRef data = font_data_load(source.path);
    auto choice = face_open_in_data(data, source.postscript_name, source.face_index);
    if (!choice)
        return std::nullopt;
    const FaceHandle& face = *choice->face;
    FontTraits traits;
    // These values describe the face itself; the coordinates of a named instance override them
    // below. An instance with wght 700 counts as bold even when the face's own weight is 400, the
    // limit being 600.
    traits.bold = face.weight() >= 600;
    traits.italic = face.slope() != FaceSlope::Normal;
    if (!choice->instance_user_coords.empty()) {
        const auto& axes = face.axes();
        for (std::size_t i = 0; i < axes.size() && i < choice->instance_user_coords.size(); ++i) {
            float value = choice->instance_user_coords[i];
            if (axes[i].tag == make_tag("wght"))
                traits.bold = value >= 600;
            else if (axes[i].tag == make_tag("ital") || axes[i].tag == make_tag("slnt"))
                traits.italic = value != 0;
        }
    }
    return traits;
}

// The traits are those of the face found, not those asked for: a bold request answered by a
// regular file returns bold as false.
std::optional<std::pair<FontSource, FontTraits>> family_resolve_styled(std::string_view name,
                                                                       bool bold, bool italic)
{
    auto with_traits =
        [](std::optional<FontSource> source) -> std::optional<std::pair<FontSource, FontTraits>> {
        if (!source)
            return std::nullopt;
        auto traits = font_source_traits(*source).value_or(FontTraits{});
        return std::pair{std::move(*source), traits};
    };
    if (auto source = family_resolve_fontconfig(name, bold, italic))
        return with_traits(std::move(source));
    if (fc_init_once())
        return std::nullopt;
    std::optional<FontSource> source;
    std::string plain(name);
    // Style words are added to the name because the search goes by file names: "Foo" in bold
    // italic becomes the key "foobolditalic", which fits Foo-BoldItalic.ttf. The plain family
    // follows when the styled search finds nothing.
    if (bold && italic)
        source = family_resolve_directories(plain + " Bold Italic");
    else if (bold)
        source = family_resolve_directories(plain + " Bold");
    else if (italic)
        source = family_resolve_directories(plain + " Italic");
    if (!source)
        source = family_resolve_directories(plain);
    return with_traits(std::move(source));
}

// Returns candidates in order of preference: a name in the same collection, else existing files
// beside this one, else an italic found by family name. The first of these steps that gives
// something ends the search.
std::vector<FontSource> italic_companion_sources(const FontSource& source, const FaceHandle& face)
{
    std::vector<FontSource> result;
    std::filesystem::path path(source.path);
    std::string file = path.filename().string();
    std::size_t dot = file.rfind('.');
    std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : file.substr(dot + 1);
    std::string lower_ext = family_key_compact(ext);
    bool done = false;
    if (lower_ext == "ttc") {
        auto name = source.postscript_name ? source.postscript_name : face_name_string(face, 6);
        if (name) {
            // "Foo-Regular" loses its 8-character suffix and becomes "Foo-Italic"; a name without
            // the suffix, such as "Foo", gives the same.
            std::string base = *name;
            if (base.ends_with("-Regular"))
                base.resize(base.size() - 8);
            result.push_back(FontSource{source.path, base + "-Italic", std::nullopt});
            return result;
        }
        // A collection with no PostScript name skips the sibling files and goes straight to the
        // family lookup.
        done = true;
    }
    if (!done) {
        std::vector<std::string> stems;
        if (stem.find("Regular") != std::string::npos) {
            std::string replaced;
            std::size_t at = 0;
            for (std::size_t hit; (hit = stem.find("Regular", at)) != std::string::npos;) {
                replaced += stem.substr(at, hit - at) + "Italic";
                at = hit + 7;
            }
            stems.push_back(replaced + stem.substr(at));
        }
        // Variable fonts often list their axes in brackets, and the style word goes before them:
        // "Foo[wght]" gives "Foo-Italic[wght]".
        if (std::size_t bracket = stem.find('['); bracket != std::string::npos)
            stems.push_back(stem.substr(0, bracket) + "-Italic" + stem.substr(bracket));
        for (const char* suffix : {"Italic", "-Italic", "-Oblique", "i"})
            stems.push_back(stem + suffix);
        for (const std::string& candidate : stems) {
            std::filesystem::path candidate_path =
                path.parent_path() / (ext.empty() ? candidate : candidate + "." + ext);
            if (is_regular_file(candidate_path.string()))
                result.push_back(FontSource{candidate_path.string(), std::nullopt, std::nullopt});
        }
        if (!result.empty())
            return result;
    }
    // The lookup may answer with an upright font, so the traits of the result are checked before
    // it is offered.
    if (auto family = face_name_string(face, 1)) {
        if (auto styled = family_resolve_styled(*family, false, true);
            styled && styled->second.italic)
            result.push_back(styled->first);
    }
    return result;
}

} // namespace vorn::render
