/*
 * Turns font settings and fontconfig's answers into ordered lists of font sources for the editor,
 * the interface, math and scripts. Configured text becomes a ConfiguredFont, which is resolved to
 * a source or dropped. font_candidates_unix takes sources already resolved, runs its fontconfig
 * queries side by side through Query and joins the results, with configured fonts ahead of matched
 * ones. Fixed file paths are added only when fontconfig cannot be used.
 */
#include "vorn-render/text/candidates.h"

#include "quorv-core/text/utf8.h"
#include "quorv-core/thread.h"
#include "vorn-render/text/family.h"
#include "vorn-render/text/font_data.h"
#include "vorn-render/text/fontconfig.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sys/stat.h>

namespace vorn::render {

namespace {

std::string lower_ascii(std::string text)
{
    for (char& ch : text)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

std::vector<FontSource> paths(std::initializer_list<const char*> list)
{
    std::vector<FontSource> sources;
    // The files are not looked up here, so a listed path may name nothing on this machine.
    for (const char* path : list)
        sources.push_back(FontSource{path, std::nullopt, std::nullopt});
    return sources;
}

void append(std::vector<FontSource>& to, const std::vector<FontSource>& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

std::vector<FontSource> without(const std::vector<FontSource>& list,
                                const std::optional<FontSource>& removed)
{
    std::vector<FontSource> out;
    for (const FontSource& source : list) {
        if (!removed || !font_source_equal(source, *removed))
            out.push_back(source);
    }
    return out;
}

/// Runs `fn` on a thread of its own when one can be started, else on the caller's thread.
template <typename T, typename Fn>
class Query {
public:
    // The thread holds a copy of fn but writes through `this`, so the object must stay where it is
    // until the thread has ended. When no thread starts, fn has already run by the time the
    // constructor returns.
    explicit Query(Fn fn)
    {
        auto started = quorv::spawn_thread("quorv-font-query", [this, fn] { m_result = fn(); });
        if (started.ok())
            m_thread = std::move(started).value();
        else
            m_result = fn();
    }
    T take()
    {
        // Joining first makes the thread's write to m_result visible here. The result is moved
        // out, so take() is meant for a single call.
        if (m_thread.joinable())
            m_thread.join();
        return std::move(m_result);
    }

private:
    T m_result{};
    // Declared after m_result so that it is destroyed first: its destructor joins, and a thread
    // still running can finish writing to a live result.
    std::jthread m_thread;
};

} // namespace

ConfiguredFont ConfiguredFont::from_text(std::string_view text)
{
    static constexpr std::pair<std::string_view, GenericFamily> keywords[] = {
        {"serif", GenericFamily::Serif},          {"ui-serif", GenericFamily::Serif},
        {"sans-serif", GenericFamily::SansSerif}, {"ui-sans-serif", GenericFamily::SansSerif},
        {"monospace", GenericFamily::Monospace},  {"ui-monospace", GenericFamily::Monospace},
        {"cursive", GenericFamily::Cursive},      {"fantasy", GenericFamily::Fantasy},
        {"system-ui", GenericFamily::SystemUi},
    };
    // Keywords match in any letter case, while a family name keeps its own: UI-Serif gives Serif,
    // and DejaVu Sans stays as written.
    std::string trimmed = family_name_trim(text);
    std::string key = lower_ascii(trimmed);
    for (const auto& [keyword, family] : keywords) {
        if (key == keyword)
            return ConfiguredFont{family};
    }
    return ConfiguredFont{Family{trimmed}};
}

std::vector<std::string_view> generic_family_expansion(GenericFamily family)
{
    // The views point to string literals, so they stay valid after the call. Each list starts with
    // a generic keyword, ahead of concrete families.
    switch (family) {
    case GenericFamily::Serif:
        return {"serif", "DejaVu Serif", "Noto Serif", "Noto Serif CJK SC"};
    case GenericFamily::SansSerif:
        return {"sans-serif", "DejaVu Sans", "Noto Sans", "Noto Sans CJK SC"};
    case GenericFamily::Monospace:
        return {"monospace", "DejaVu Sans Mono", "Noto Sans Mono"};
    case GenericFamily::Cursive:
        return {"cursive", "DejaVu Sans"};
    case GenericFamily::Fantasy:
        return {"fantasy", "DejaVu Sans"};
    case GenericFamily::SystemUi:
        return {"system-ui", "sans-serif", "Roboto", "DejaVu Sans", "Noto Sans"};
    }
    return {};
}

std::optional<FontSource> configured_font_resolve(const ConfiguredFont& font)
{
    if (const auto* family = std::get_if<ConfiguredFont::Family>(&font.value))
        return family_resolve(family_name_trim(family->name));
    if (const auto* file = std::get_if<ConfiguredFont::File>(&font.value)) {
        struct stat info {};
        // stat follows symbolic links, so a link to a regular file passes, while a directory or a
        // missing path gives none.
        if (stat(file->path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return std::nullopt;
        return FontSource{file->path, std::nullopt, std::nullopt};
    }
    if (const auto* memory = std::get_if<ConfiguredFont::Memory>(&font.value)) {
        if (!memory->bytes)
            return std::nullopt;
        return FontSource{memory_font_register(memory->bytes), std::nullopt, std::nullopt};
    }
    // The other three kinds have returned by now, so the variant holds a GenericFamily. The first
    // name that resolves wins.
    for (std::string_view name : generic_family_expansion(std::get<GenericFamily>(font.value))) {
        if (auto source = family_resolve(name))
            return source;
    }
    return std::nullopt;
}

std::vector<FontSource> configured_fonts_resolve(const std::vector<ConfiguredFont>& fonts)
{
    std::vector<FontSource> out;
    // The limit counts entries looked at, not fonts kept: of 20 entries with 3 unresolvable among
    // the first 16, at most 13 remain.
    for (std::size_t i = 0; i < fonts.size() && i < 16; ++i) {
        auto source = configured_font_resolve(fonts[i]);
        if (!source)
            continue;
        // Comparing resolved sources also catches different names that lead to the same font; the
        // earliest position is kept.
        bool seen = std::any_of(out.begin(), out.end(), [&](const FontSource& kept) {
            return font_source_equal(kept, *source);
        });
        if (!seen)
            out.push_back(std::move(*source));
    }
    return out;
}

std::string cjk_language(const std::optional<std::string>& language_tag)
{
    std::string text;
    // A given tag, even an empty one, keeps the locale variables from being read.
    if (language_tag) {
        text = *language_tag;
    } else {
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* value = std::getenv(name);
            if (value != nullptr && *value != '\0' && quorv::core::utf8_is_valid(value)) {
                text = value;
                break;
            }
        }
    }
    // The encoding and modifier are cut off first, so ko_KR.UTF-8@euro becomes ko_KR and then
    // ko-kr. Without either, find_first_of gives npos and the whole text stays.
    text = text.substr(0, text.find_first_of("@."));
    text = lower_ascii(text);
    std::replace(text.begin(), text.end(), '_', '-');
    std::string first = text.substr(0, text.find('-'));
    bool letters = first.size() == 2 && std::isalpha(static_cast<unsigned char>(first[0])) &&
                   std::isalpha(static_cast<unsigned char>(first[1]));
    // A bare zh names no region or script and falls to zh-cn, while zh-tw is returned whole. Other
    // languages, such as en-us, end at zh-cn as well.
    if (letters && (first == "ja" || first == "ko" || (first == "zh" && text.size() > 2)))
        return text;
    return "zh-cn";
}

FontCandidates font_candidates_unix(const std::vector<FontSource>& editor_configured,
                                    const std::vector<FontSource>& ui_configured,
                                    const std::optional<std::string>& language_tag)
{
    std::string suffix = language_tag ? ":lang=" + *language_tag : std::string();
    // A role with configured fonts passes the skip flag to its sort; the match queries take no
    // such flag and run either way.
    FcSkip editor_skip = editor_configured.empty() ? FcSkip::No : FcSkip::Yes;
    FcSkip ui_skip = ui_configured.empty() ? FcSkip::No : FcSkip::Yes;

    // The four queries overlap so that start-up waits for the slowest, not for their sum.
    auto editor_sort_fn = [suffix, editor_skip] {
        return fc_sort_monospace(suffix, editor_skip);
    };
    auto ui_sort_fn = [suffix, ui_skip] {
        return fc_sort_sans_serif(suffix, ui_skip);
    };
    auto ui_match_fn = [suffix] {
        return fc_match_sans_serif(suffix);
    };
    Query<std::vector<FontSource>, decltype(editor_sort_fn)> editor_sort(editor_sort_fn);
    Query<std::vector<FontSource>, decltype(ui_sort_fn)> ui_sort(ui_sort_fn);
    Query<std::optional<FontSource>, decltype(ui_match_fn)> ui_match_query(ui_match_fn);
    // This query runs on the calling thread while the other three may be under way. It comes
    // before the first take(), which waits and would end the overlap.
    std::optional<FontSource> editor_match = fc_match_family("monospace", suffix);
    std::optional<FontSource> ui_match = ui_match_query.take();

    FontCandidates out;
    // The match goes into the primary list, so it is taken out of the remainder.
    out.editor_remainder = without(editor_sort.take(), editor_match);
    out.ui_remainder = without(ui_sort.take(), ui_match);
    if (editor_match)
        out.editor_primary.push_back(*editor_match);
    if (ui_match)
        out.ui_primary.push_back(*ui_match);

    bool usable = fc_init_once();
    if (!usable) {
        append(out.editor_primary,
               paths({"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                      "/usr/share/fonts/TTF/DejaVuSansMono.ttf",
                      "/usr/share/fonts/liberation/LiberationMono-Regular.ttf"}));
        append(out.ui_primary, paths({"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                      "/usr/share/fonts/TTF/DejaVuSans.ttf",
                                      "/usr/share/fonts/noto/NotoSans-Regular.ttf"}));
    }

    static constexpr std::string_view math_families[] = {"STIX Two Math", "Latin Modern Math"};
    // The first family that resolves adds itself and the later ones that resolve, then the break
    // ends the search so that none is added twice. If only the second resolves, it stands alone.
    for (std::size_t i = 0; i < std::size(math_families); ++i) {
        if (auto source = family_resolve_fontconfig(math_families[i], false, false)) {
            out.math.push_back(std::move(*source));
            for (std::size_t k = i + 1; k < std::size(math_families); ++k) {
                if (auto later = family_resolve_fontconfig(math_families[k], false, false))
                    out.math.push_back(std::move(*later));
            }
            break;
        }
    }
    if (!usable)
        append(out.math, paths({"/usr/share/fonts/opentype/stix/STIXTwoMath-Regular.otf",
                                "/usr/share/fonts/opentype/lmodern/latinmodern-math.otf",
                                "/usr/share/fonts/texlive-lm-math/latinmodern-math.otf"}));

    // With fontconfig usable the path list is dropped, and only the pattern and the character
    // remain for a later lookup.
    auto fallback = [&](std::vector<FontSource> list, std::string pattern, char32_t c) {
        return ScriptFallback{usable ? std::vector<FontSource>{} : std::move(list),
                              std::move(pattern), c};
    };
    // A language tag of ja makes this pattern end in lang=ja, and a tag of en makes it end in
    // lang=zh-cn.
    out.script_fallbacks.push_back(
        fallback(paths({"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                        "/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc",
                        "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"}),
                 "sans-serif:lang=" + cjk_language(language_tag), U'\u4E2D'));
    out.script_fallbacks.push_back(
        fallback(paths({"/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf",
                        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                        "/usr/share/fonts/TTF/DejaVuSans.ttf"}),
                 "sans-serif:lang=ar", U'\u0628'));
    out.script_fallbacks.push_back(
        fallback(paths({"/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf",
                        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                        "/usr/share/fonts/TTF/DejaVuSans.ttf"}),
                 "sans-serif:lang=he", U'\u05D0'));
    out.script_fallbacks.push_back(fallback(
        paths({"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"}), "emoji", U'\U0001F600'));

    std::vector<FontSource> editor = editor_configured;
    append(editor, out.editor_primary);
    out.editor_primary = std::move(editor);
    std::vector<FontSource> ui = ui_configured;
    append(ui, out.ui_primary);
    out.ui_primary = std::move(ui);
    // Index 3 is the emoji entry, the fourth one pushed above, so a change to the order of those
    // pushes must change this number too.
    out.shared_script_index = 3;
    return out;
}

} // namespace vorn::render
