/*
 * Opens fontconfig at run time and answers font questions through it: the file for a family, a
 * sorted fallback list, a font that has a given character, the installed files, and rendering
 * settings. The queries first ask fc() for the function table; when it is null they return an
 * empty result, so the program can go on without the library. A typical query builds a pattern,
 * applies the substitutions, lets fontconfig match or sort, and turns the answer into a
 * FontSource. Opening and initialising happen once per process and are not retried, so fc_forbid
 * has to come before the first query.
 */
#include "vorn-render/text/fontconfig.h"

#include "quorv-core/text/utf8.h"
#include "vorn-render/text/raster.h"

#include <atomic>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <mutex>
#include <sys/stat.h>

namespace vorn::render {

namespace {

/// The fontconfig functions we call, looked up by name in the library opened at run time.
struct FcTable {
    // decltype takes the exact signature from the header without using the function, so the
    // program needs no link-time dependency on the library.
    decltype(&FcInit) init;
    decltype(&FcNameParse) name_parse;
    decltype(&FcConfigSubstitute) config_substitute;
    decltype(&FcDefaultSubstitute) default_substitute;
    decltype(&FcFontMatch) font_match;
    decltype(&FcFontSort) font_sort;
    decltype(&FcFontList) font_list;
    decltype(&FcFontSetDestroy) font_set_destroy;
    decltype(&FcPatternCreate) pattern_create;
    decltype(&FcPatternAddString) pattern_add_string;
    decltype(&FcPatternAddInteger) pattern_add_integer;
    decltype(&FcPatternAddDouble) pattern_add_double;
    decltype(&FcPatternAddBool) pattern_add_bool;
    decltype(&FcPatternAddCharSet) pattern_add_charset;
    decltype(&FcPatternGetString) pattern_get_string;
    decltype(&FcPatternGetInteger) pattern_get_integer;
    decltype(&FcPatternGetBool) pattern_get_bool;
    decltype(&FcPatternGetCharSet) pattern_get_charset;
    decltype(&FcPatternReference) pattern_reference;
    decltype(&FcPatternDestroy) pattern_destroy;
    decltype(&FcCharSetCreate) charset_create;
    decltype(&FcCharSetAddChar) charset_add_char;
    decltype(&FcCharSetHasChar) charset_has_char;
    decltype(&FcCharSetDestroy) charset_destroy;
};

// Read once, when fc_table first runs; setting it after that does not close a library already
// opened.
std::atomic<bool> s_forbidden{false};

template <typename F>
bool look_up(void* library, const char* name, F& out)
{
    // The cast takes its type from the field passed in, and the compiler cannot check it against
    // the name. Name and field must therefore be changed together.
    void* symbol = dlsym(library, name);
    out = reinterpret_cast<F>(symbol);
    return symbol != nullptr;
}

/// The table, or null when the library or one of its functions is missing. Opened once.
const FcTable* fc_table()
{
    static std::once_flag once;
    static const FcTable* table = nullptr;
    static FcTable storage{};
    std::call_once(once, [] {
        // Returning here still completes the call_once, so the table stays null for the rest of
        // the process.
        if (s_forbidden.load())
            return;
        // RTLD_NOW makes unresolved symbols fail here rather than at a later call, and RTLD_LOCAL
        // keeps the library's symbols out of the lookups of other libraries.
        void* library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        FcTable& t = storage;
        // The chain stops at the first missing function and leaves the later fields null. That is
        // why storage is published through table only after the whole chain has succeeded.
        bool ok = look_up(library, "FcInit", t.init) &&
                  look_up(library, "FcNameParse", t.name_parse) &&
                  look_up(library, "FcConfigSubstitute", t.config_substitute) &&
                  look_up(library, "FcDefaultSubstitute", t.default_substitute) &&
                  look_up(library, "FcFontMatch", t.font_match) &&
                  look_up(library, "FcFontSort", t.font_sort) &&
                  look_up(library, "FcFontList", t.font_list) &&
                  look_up(library, "FcFontSetDestroy", t.font_set_destroy) &&
                  look_up(library, "FcPatternCreate", t.pattern_create) &&
                  look_up(library, "FcPatternAddString", t.pattern_add_string) &&
                  look_up(library, "FcPatternAddInteger", t.pattern_add_integer) &&
                  look_up(library, "FcPatternAddDouble", t.pattern_add_double) &&
                  look_up(library, "FcPatternAddBool", t.pattern_add_bool) &&
                  look_up(library, "FcPatternAddCharSet", t.pattern_add_charset) &&
                  look_up(library, "FcPatternGetString", t.pattern_get_string) &&
                  look_up(library, "FcPatternGetInteger", t.pattern_get_integer) &&
                  look_up(library, "FcPatternGetBool", t.pattern_get_bool) &&
                  look_up(library, "FcPatternGetCharSet", t.pattern_get_charset) &&
                  look_up(library, "FcPatternReference", t.pattern_reference) &&
                  look_up(library, "FcPatternDestroy", t.pattern_destroy) &&
                  look_up(library, "FcCharSetCreate", t.charset_create) &&
                  look_up(library, "FcCharSetAddChar", t.charset_add_char) &&
                  look_up(library, "FcCharSetHasChar", t.charset_has_char) &&
                  look_up(library, "FcCharSetDestroy", t.charset_destroy);
        // The library stays open for the process: fontconfig keeps global state.
        if (ok)
            table = &storage;
    });
    // No lock is needed for this read: call_once returns only after the initialising call has
    // finished, and its writes are visible to the threads that waited.
    return table;
}

/// The table when fontconfig is usable (opened and initialised), else null.
const FcTable* fc()
{
    const FcTable* table = fc_table();
    if (table == nullptr)
        return nullptr;
    static std::once_flag once;
    static bool initialised = false;
    // A failed FcInit is remembered as well, so later calls return null at once instead of trying
    // again.
    std::call_once(once, [&] { initialised = table->init() == FcTrue; });
    return initialised ? table : nullptr;
}

struct PatternDeleter {
    // The destroy function is known only at run time, so the deleter carries the table. unique_ptr
    // does not call it for a null pointer, so failed fontconfig calls can be wrapped directly.
    const FcTable* t;
    void operator()(FcPattern* p) const { t->pattern_destroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

struct FontSetDeleter {
    const FcTable* t;
    void operator()(FcFontSet* s) const { t->font_set_destroy(s); }
};
using FontSetPtr = std::unique_ptr<FcFontSet, FontSetDeleter>;

PatternPtr parse(const FcTable* t, const std::string& text)
{
    // The text is read in fontconfig's name syntax, where ':' starts a property and '-' a size.
    // Text that cannot be parsed gives a null pointer, which callers must check.
    return PatternPtr(t->name_parse(reinterpret_cast<const FcChar8*>(text.c_str())), {t});
}

bool substitute(const FcTable* t, FcPattern* pattern)
{
    // The null configuration means the current one. The configured rules run first; the defaults
    // then fill in what is still unset. Matching and sorting expect both steps to be done.
    if (t->config_substitute(nullptr, pattern, FcMatchPattern) != FcTrue)
        return false;
    t->default_substitute(pattern);
    return true;
}

bool is_regular_file(const char* path)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file counts; an entry whose file has
    // since been removed does not.
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::string> font_file(const FcTable* t, FcPattern* font)
{
    FcChar8* file = nullptr;
    if (t->pattern_get_string(font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
        return std::nullopt;
    auto path = reinterpret_cast<const char*>(file);
    if (!is_regular_file(path))
        return std::nullopt;
    // The string fontconfig returned belongs to the pattern, so it is copied before the pattern
    // can be destroyed.
    return std::string(path);
}

std::optional<FontSource> font_source(const FcTable* t, FcPattern* font)
{
    auto path = font_file(t, font);
    if (!path)
        return std::nullopt;
    FontSource source;
    source.path = *path;
    FcChar8* name = nullptr;
    // The PostScript name is optional: if it is missing, empty or not valid UTF-8, the source is
    // still returned without it.
    if (t->pattern_get_string(font, FC_POSTSCRIPT_NAME, 0, &name) == FcResultMatch &&
        name != nullptr) {
        std::string text(reinterpret_cast<const char*>(name));
        if (!text.empty() && quorv::core::utf8_is_valid(text))
            source.postscript_name = std::move(text);
    }
    int index = 0;
    if (is_collection_path(source.path) &&
        t->pattern_get_integer(font, FC_INDEX, 0, &index) == FcResultMatch)
        source.face_index = static_cast<std::uint32_t>(index) & 0xFFFFu;
    return source;
}

std::vector<std::string> family_names(const FcTable* t, FcPattern* pattern)
{
    std::vector<std::string> names;
    // A pattern can hold several family values; asking for an index past the last one ends the
    // loop.
    for (int i = 0;; ++i) {
        FcChar8* family = nullptr;
        if (t->pattern_get_string(pattern, FC_FAMILY, i, &family) != FcResultMatch ||
            family == nullptr)
            break;
        names.emplace_back(reinterpret_cast<const char*>(family));
    }
    return names;
}

// Adds the family as a plain value instead of parsing it, so a '-' or ':' in the name has no
// special meaning. Weight and slant are left open unless asked for, and a failed addition yields
// null rather than a half-built pattern.
PatternPtr family_pattern(const FcTable* t, std::string_view family, bool bold, bool italic)
{
    PatternPtr pattern(t->pattern_create(), {t});
    if (!pattern)
        return pattern;
    std::string name(family);
    bool ok = t->pattern_add_string(pattern.get(), FC_FAMILY,
                                    reinterpret_cast<const FcChar8*>(name.c_str())) == FcTrue;
    if (ok && bold)
        ok = t->pattern_add_integer(pattern.get(), FC_WEIGHT, FC_WEIGHT_BOLD) == FcTrue;
    if (ok && italic)
        ok = t->pattern_add_integer(pattern.get(), FC_SLANT, FC_SLANT_ITALIC) == FcTrue;
    if (!ok)
        pattern.reset();
    return pattern;
}

} // namespace

bool is_collection_path(std::string_view path)
{
    // The directories are cut off first so that their dots do not count: "/fonts.ttc/readme" is no
    // collection, while "/fonts/A.TTC" is. A name such as ".ttc" has its dot at 0 and no
    // extension.
    std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    std::string ext(name.substr(dot + 1));
    for (char& ch : ext)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return ext == "ttc" || ext == "otc";
}

bool fc_forbid()
{
    s_forbidden.store(true);
    // Asking for the table uses up the one chance to open it. The result is false when the library
    // was already open, so the caller learns that it came too late.
    return fc_table() == nullptr;
}

bool fc_init_once()
{
    return fc() != nullptr;
}

std::optional<FontSource> fc_match_family(std::string_view family, std::string_view suffix)
{
    const FcTable* t = fc();
    if (t == nullptr)
        return std::nullopt;
    // The suffix continues the name in fontconfig's syntax, so "DejaVu Sans" with ":bold" is
    // parsed as "DejaVu Sans:bold".
    PatternPtr pattern = parse(t, std::string(family) + std::string(suffix));
    if (!pattern || !substitute(t, pattern.get()))
        return std::nullopt;
    FcResult result = FcResultNoMatch;
    // fontconfig answers with the nearest font it has, so a match does not prove that the
    // requested family is installed.
    PatternPtr match(t->font_match(nullptr, pattern.get(), &result), {t});
    if (!match)
        return std::nullopt;
    return font_source(t, match.get());
}

std::vector<FontSource> fc_sort_fonts(const std::string& pattern_text, std::size_t limit)
{
    std::vector<FontSource> sources;
    const FcTable* t = fc();
    if (t == nullptr)
        return sources;
    PatternPtr pattern = parse(t, pattern_text);
    if (!pattern || !substitute(t, pattern.get()))
        return sources;
    FcResult result = FcResultNoMatch;
    // FcTrue asks for trimming: fonts that add no characters beyond those of the fonts before them
    // are left out.
    FontSetPtr set(t->font_sort(nullptr, pattern.get(), FcTrue, nullptr, &result), {t});
    if (!set)
        return sources;
    // The limit counts fonts looked at, not fonts returned: with a limit of 8 and two files gone,
    // the result has 6 entries.
    for (int i = 0; i < set->nfont && static_cast<std::size_t>(i) < limit; ++i) {
        FcPattern* font = set->fonts[i];
        // The set owns its patterns; this extra reference is given back right after use, and the
        // two calls must stay paired.
        t->pattern_reference(font);
        auto source = font_source(t, font);
        t->pattern_destroy(font);
        if (source)
            sources.push_back(std::move(*source));
    }
    return sources;
}

std::vector<FontSource> fc_sort_sans_serif(std::string_view suffix, FcSkip skip)
{
    // Returns before fontconfig is touched, so skipping does not even open the library.
    if (skip == FcSkip::Yes)
        return {};
    return fc_sort_fonts("sans-serif" + std::string(suffix), 8);
}

std::vector<FontSource> fc_sort_monospace(std::string_view suffix, FcSkip skip)
{
    if (skip == FcSkip::Yes)
        return {};
    return fc_sort_fonts("monospace" + std::string(suffix), 8);
}

std::optional<FcFamilyMatch> fc_match_family_pattern(std::string_view family, bool bold,
                                                     bool italic)
{
    const FcTable* t = fc();
    if (t == nullptr)
        return std::nullopt;
    PatternPtr pattern = family_pattern(t, family, bold, italic);
    if (!pattern || !substitute(t, pattern.get()))
        return std::nullopt;
    FcResult result = FcResultNoMatch;
    PatternPtr match(t->font_match(nullptr, pattern.get(), &result), {t});
    if (!match)
        return std::nullopt;
    auto source = font_source(t, match.get());
    if (!source)
        return std::nullopt;
    // The names come from the matched font, not from the request, so they show whether another
    // family was put in its place.
    return FcFamilyMatch{std::move(*source), family_names(t, match.get())};
}

std::optional<std::vector<std::string>> fc_substituted_families(std::string_view family, bool bold,
                                                                bool italic)
{
    const FcTable* t = fc();
    if (t == nullptr)
        return std::nullopt;
    PatternPtr pattern = family_pattern(t, family, bold, italic);
    // Only the configured rules are applied, with no matching afterwards. The list is thus the
    // requested family with its substitutes, which need not be installed.
    if (!pattern || t->config_substitute(nullptr, pattern.get(), FcMatchPattern) != FcTrue)
        return std::nullopt;
    return family_names(t, pattern.get());
}

std::vector<std::string> fc_installed_font_files()
{
    std::vector<std::string> files;
    const FcTable* t = fc();
    if (t == nullptr)
        return files;
    // An empty pattern sets no conditions, so it matches every font. Entries are faces, so a
    // collection's path can appear several times in the result.
    PatternPtr pattern(t->pattern_create(), {t});
    if (!pattern)
        return files;
    FontSetPtr set(t->font_list(nullptr, pattern.get(), nullptr), {t});
    if (!set)
        return files;
    for (int i = 0; i < set->nfont; ++i) {
        if (auto path = font_file(t, set->fonts[i]))
            files.push_back(std::move(*path));
    }
    return files;
}

std::optional<FontSource> fc_font_for_char(char32_t c)
{
    const FcTable* t = fc();
    if (t == nullptr)
        return std::nullopt;
    PatternPtr pattern = parse(t, "sans-serif");
    if (!pattern)
        return std::nullopt;
    FcCharSet* set = t->charset_create();
    if (set == nullptr)
        return std::nullopt;
    t->charset_add_char(set, c);
    t->pattern_add_charset(pattern.get(), FC_CHARSET, set);
    // The pattern holds its own reference to the character set, so ours can be released at once.
    t->charset_destroy(set);
    if (!substitute(t, pattern.get()))
        return std::nullopt;
    FcResult result = FcResultNoMatch;
    FontSetPtr sorted(t->font_sort(nullptr, pattern.get(), FcTrue, nullptr, &result), {t});
    if (!sorted)
        return std::nullopt;
    for (int i = 0; i < sorted->nfont && i < 8; ++i) {
        FcPattern* font = sorted->fonts[i];
        FcCharSet* chars = nullptr;
        // The character set in the pattern influences the order but guarantees nothing, so each
        // candidate's own coverage is checked. Fonts without the character or without a usable
        // file are passed over, within the first 8.
        if (t->pattern_get_charset(font, FC_CHARSET, 0, &chars) != FcResultMatch ||
            t->charset_has_char(chars, c) != FcTrue)
            continue;
        t->pattern_reference(font);
        auto source = font_source(t, font);
        t->pattern_destroy(font);
        if (source)
            return source;
    }
    return std::nullopt;
}

} // namespace vorn::render

// fontconfig keeps its parsed configuration in a form the leak checker cannot follow and
// frees it only in FcFini, which must not run while other threads may still query it. Its
// start-up allocations are therefore not leaks of ours. Likewise libdbus keeps a buffer of the
// session bus connection the window system library opens, released only when the bus library
// itself shuts down.
extern "C" const char* __lsan_default_suppressions()
{
    // The leak checker finds this function by its fixed C name; each line of the string suppresses
    // leaks whose call stack matches that library.
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

namespace vorn::render {

std::optional<FcRenderAnswer> fc_render_settings(const FcRenderQuery& query)
{
    const FcTable* t = fc();
    // The name is passed on as a C string, which would end at an embedded null character and so
    // ask for a different, shorter family.
    if (t == nullptr || query.family.empty() || query.family.find('\0') != std::string::npos)
        return std::nullopt;
    PatternPtr pattern(t->pattern_create(), {t});
    if (!pattern)
        return std::nullopt;
    FcPattern* p = pattern.get();
    bool ok = t->pattern_add_string(p, FC_FAMILY,
                                    reinterpret_cast<const FcChar8*>(query.family.c_str())) &&
              t->pattern_add_integer(p, FC_WEIGHT, query.weight) &&
              t->pattern_add_integer(p, FC_SLANT, query.slant) &&
              t->pattern_add_double(p, FC_PIXEL_SIZE, query.pixel_size);
    // Options the caller left unset are not added, which leaves the decision to the
    // configuration's rules.
    if (ok && query.antialias)
        ok = t->pattern_add_bool(p, FC_ANTIALIAS, *query.antialias ? FcTrue : FcFalse);
    if (ok && query.rgba)
        ok = t->pattern_add_integer(p, FC_RGBA, *query.rgba);
    if (ok && query.hinting)
        ok = t->pattern_add_bool(p, FC_HINTING, *query.hinting ? FcTrue : FcFalse);
    if (!ok || !substitute(t, p))
        return std::nullopt;
    FcResult result = FcResultNoMatch;
    // The settings are read from the match and not from our pattern, because matching also applies
    // the configuration's rules for the chosen font.
    PatternPtr match(t->font_match(nullptr, p, &result), {t});
    if (!match)
        return std::nullopt;
    FcRenderAnswer answer;
    // b and value are reused between the reads, so each is copied only after a successful lookup;
    // a property the match lacks leaves the answer's field at its initial value.
    FcBool b = FcFalse;
    if (t->pattern_get_bool(match.get(), FC_ANTIALIAS, 0, &b) == FcResultMatch)
        answer.antialias = b != FcFalse;
    if (t->pattern_get_bool(match.get(), FC_HINTING, 0, &b) == FcResultMatch)
        answer.hinting = b != FcFalse;
    int value = 0;
    if (t->pattern_get_integer(match.get(), FC_HINT_STYLE, 0, &value) == FcResultMatch)
        answer.hintstyle = value;
    if (t->pattern_get_integer(match.get(), FC_RGBA, 0, &value) == FcResultMatch)
        answer.rgba = value;
    if (t->pattern_get_integer(match.get(), FC_LCD_FILTER, 0, &value) == FcResultMatch)
        answer.lcdfilter = value;
    return answer;
}

} // namespace vorn::render
