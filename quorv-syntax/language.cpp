/*
 * Decides which language a file name, a first line or a code-fence word stands for, and derives
 * editing settings and tokenizers from the chosen entry. Lookups walk the built-in table in order,
 * so the first matching entry wins. User associations live in one locked map and are asked only
 * after the built-in rules for a name found nothing. Plain text is a single object, and functions
 * here detect "nothing found" by comparing addresses with it, so it must not be copied. For a
 * file, a mode declaration beats the name, and the name beats a `#!` line.
 */
#include "quorv-syntax/language.h"

#include "quorv-core/guarded.h"
#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/utf8.h"
#include "quorv-syntax/ascii.h"
#include "welk-hl/language.h"

#include <algorithm>
#include <array>

namespace quorv::syntax {
namespace {

constexpr LanguageDef plain_text{.id = "text", .name = "Plain Text"};

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

SharedGuarded<ExtensionAssociations>& extension_associations()
{
    // The one process-wide map of user associations, behind its read-write lock.
    static SharedGuarded<ExtensionAssociations> associations;
    return associations;
}

/// The text after the last "." lower-cased; none without a ".", or when the last "." is the
/// first or the last character.
std::optional<std::string> extension_key(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return std::nullopt;
    return core::ascii_lower(name.substr(dot + 1));
}

// Accepts digits and dashes, as in "1" or "2024-01-02". Empty text is refused explicitly, since
// all_of is true for an empty range.
bool is_rotation_suffix(std::string_view extension)
{
    return !extension.empty() && std::all_of(extension.begin(), extension.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '-';
    });
}

// Table order settles ties: with two matching entries the earlier one is returned.
const LanguageDef* find_first(auto&& matches)
{
    for (const LanguageDef& language : builtin_languages()) {
        if (matches(language))
            return &language;
    }
    return nullptr;
}

constexpr std::string_view group_1[] = {"c", "cpp", "objective-c", "objective-cpp"};
constexpr std::string_view group_2[] = {"javascript", "typescript", "arkts", "html",
                                        "vue",        "svelte",     "astro", "liquid",
                                        "nunjucks",   "wxml",       "wxs"};
constexpr std::string_view group_3[] = {"css",    "scss",  "sass",   "less",     "html", "vue",
                                        "svelte", "astro", "liquid", "nunjucks", "wxml", "wxss"};
constexpr std::string_view group_4[] = {"java", "kotlin", "scala", "groovy"};
constexpr std::string_view group_5[] = {"shell", "dockerfile", "makefile"};
constexpr std::string_view group_6[] = {"elixir", "erlang"};
constexpr std::string_view group_7[] = {"csharp", "fsharp"};
// An id may sit in several groups, and being related does not carry over from one group to
// another: html shares a group with javascript and another with css, yet javascript and css are
// unrelated.
constexpr std::array<std::span<const std::string_view>, 7> related_groups = {
    group_1, group_2, group_3, group_4, group_5, group_6, group_7};

struct FenceAlias {
    std::string_view alias;
    std::string_view target;
};
// Targets are language ids or names, looked up in the built-in table when the alias is used.
constexpr FenceAlias fence_aliases[] = {
    {"make", "makefile"},   {"objc", "objective-c"}, {"golang", "go"},     {"docker", "dockerfile"},
    {"pwsh", "powershell"}, {"terraform", "hcl"},    {"console", "shell"}, {"octave", "matlab"},
};

// Widens byte by byte, so the text must be ASCII; a multi-byte character would be split into
// several wrong ones.
std::vector<char32_t> chars_of(std::string_view ascii)
{
    return std::vector<char32_t>(ascii.begin(), ascii.end());
}

} // namespace

const LanguageDef& plain_text_language()
{
    return plain_text;
}

const LanguageDef* syntax_builtin_language_by_id(std::string_view id)
{
    // Answered before the table is searched, so that this id yields the one object whose address
    // other functions compare with.
    if (id == "text")
        return &plain_text;
    return find_first([&](const LanguageDef& l) { return l.id == id; });
}

std::optional<NamedLanguage> syntax_builtin_language_by_name(std::string_view text)
{
    const std::span<const LanguageDef> table = builtin_languages();
    // Id and name are tested together per entry, so an earlier entry's name beats a later entry's
    // id.
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (equal_ignoring_ascii_case(table[i].id, text) ||
            equal_ignoring_ascii_case(table[i].name, text))
            return NamedLanguage{&table[i], i};
    }
    return std::nullopt;
}

// Tries whole file names, then extensions, then rotated logs, then name prefixes, each over the
// whole table. A later entry's exact file name thus beats an earlier entry's extension. Null means
// that no built-in rule applies, and only then may a user association decide.
const LanguageDef* syntax_builtin_language_for_file(std::string_view name)
{
    if (const LanguageDef* by_file =
            find_first([&](const LanguageDef& l) { return l.files.contains(name); }))
        return by_file;

    // The text after the last dot: a leading dot counts (".bashrc" gives "bashrc") and a name
    // without a dot is its own extension ("dockerfile").
    const std::size_t dot = name.rfind('.');
    const std::string extension =
        core::ascii_lower(dot == std::string_view::npos ? name : name.substr(dot + 1));
    if (const LanguageDef* by_extension =
            find_first([&](const LanguageDef& l) { return l.extensions.contains(extension); }))
        return by_extension;
    // Rotated logs: app.log.1, app.log.2024-01-02.
    if (dot != std::string_view::npos && is_rotation_suffix(extension)) {
        // For "app.log.1" this leaves "app.log", whose own last part "log" settles it. "data.1"
        // has no earlier dot and goes on to the prefixes.
        const std::string_view before = name.substr(0, dot);
        const std::size_t previous = before.rfind('.');
        if (previous != std::string_view::npos &&
            equal_ignoring_ascii_case(before.substr(previous + 1), "log"))
            return syntax_builtin_language_by_id("log");
    }
    return find_first([&](const LanguageDef& l) {
        for (std::string_view prefix : l.prefixes) {
            if (name.starts_with(prefix))
                return true;
        }
        return false;
    });
}

// Always gives a language, with plain text as the last resort. The built-in rules come first, so
// an association cannot override them.
const LanguageDef& syntax_language_by_name(std::string_view name)
{
    if (const LanguageDef* builtin = syntax_builtin_language_for_file(name))
        return *builtin;
    // Names such as "notes" or ".notes" have no key, so associations do not reach them, although
    // the built-in lookup did try that text as an extension.
    if (const std::optional<std::string> key = extension_key(name)) {
        // Only the pointer leaves the lock. The language it points to must therefore stay alive
        // even if the map is replaced meanwhile.
        const LanguageDef* associated =
            extension_associations().read([&](const ExtensionAssociations& map) {
                const auto it = map.find(*key);
                return it == map.end() ? nullptr : it->second;
            });
        if (associated != nullptr)
            return *associated;
    }
    return plain_text;
}

// The key under which a user association for this name would take effect; none when a built-in
// rule already decides or the name has no usable extension. It uses the same checks and the same
// lower-casing as the lookup by name, so a key stored from here is found there.
std::optional<std::string> syntax_association_key(std::string_view name)
{
    if (syntax_builtin_language_for_file(name) != nullptr)
        return std::nullopt;
    return extension_key(name);
}

namespace {

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) {
        return c == ' ' || c == '\t';
    };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A "-*- C++ -*-" or "-*- mode: python; coding: utf-8 -*-" declaration on a first line: the
// file says what it is, which settles a name that fits several languages (a ".h" header).
const LanguageDef* mode_line_language(std::string_view line)
{
    const std::size_t open = line.find("-*-");
    if (open == std::string_view::npos)
        return nullptr;
    // The search starts behind the opening marker, as otherwise it would find that same marker
    // again.
    const std::size_t close = line.find("-*-", open + 3);
    if (close == std::string_view::npos)
        return nullptr;
    const std::string_view inside = line.substr(open + 3, close - open - 3);
    std::string_view mode;
    if (inside.find(':') == std::string_view::npos) {
        mode = trimmed(inside);
    } else {
        // Walks the entries between semicolons until one named `mode` has a value. For " mode:
        // python; coding: utf-8 " the first entry gives "python" and the loop stops.
        std::size_t at = 0;
        while (at <= inside.size() && mode.empty()) {
            std::size_t end = inside.find(';', at);
            if (end == std::string_view::npos)
                end = inside.size();
            const std::string_view entry = inside.substr(at, end - at);
            const std::size_t colon = entry.find(':');
            if (colon != std::string_view::npos &&
                equal_ignoring_ascii_case(trimmed(entry.substr(0, colon)), "mode"))
                mode = trimmed(entry.substr(colon + 1));
            // When no semicolon was left, this lands one past the size and ends the loop.
            at = end + 1;
        }
    }
    // Bounds the text taken from the file before it is looked up.
    if (mode.empty() || mode.size() > 64)
        return nullptr;
    // Ids and names go before extensions. User associations play no part in a mode declaration.
    if (const std::optional<NamedLanguage> named = syntax_builtin_language_by_name(mode))
        return named->language;
    // Short mode names that are extensions: "sh", "js", "py".
    return syntax_builtin_language_for_file("x." + std::string(mode));
}

} // namespace

const LanguageDef& syntax_language_for_file(std::string_view name, std::string_view first_line)
{
    if (const LanguageDef* declared = mode_line_language(first_line))
        return *declared;
    const LanguageDef& by_name = syntax_language_by_name(name);
    // The `#!` line matters only if the name gave plain text; a name with a known language keeps
    // it.
    if (&by_name != &plain_text || !first_line.starts_with("#!"))
        return by_name;

    std::vector<std::string_view> words;
    std::string_view rest = first_line.substr(2);
    std::size_t word_start = std::string_view::npos;
    std::size_t at = 0;
    // Splits on Unicode white space. The loop runs once more with `at` equal to the size, so that
    // a word reaching the end of the line is stored as well.
    while (at <= rest.size()) {
        // The decoder moves `next` past one character, which keeps multi-byte characters whole. At
        // the end it is not called, as there is nothing to decode.
        std::size_t next = at;
        const bool blank =
            at < rest.size() && core::unicode_is_white_space(core::utf8_decode(rest, next));
        if (at == rest.size() || blank) {
            if (word_start != std::string_view::npos)
                words.push_back(rest.substr(word_start, at - word_start));
            word_start = std::string_view::npos;
            // Without this the loop would not end, because `next` no longer moves past `at`.
            if (at == rest.size())
                break;
        } else if (word_start == std::string_view::npos) {
            word_start = at;
        }
        at = next;
    }
    if (words.empty())
        return plain_text;
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole word is kept.
    std::string_view program = words.front().substr(words.front().rfind('/') + 1);
    if (program == "env") {
        // Skips options of env: in `#!/usr/bin/env -S python3 -u` the choice is "python3".
        const auto chosen = std::find_if(words.begin() + 1, words.end(),
                                         [](std::string_view w) { return !w.starts_with('-'); });
        if (chosen == words.end())
            return plain_text;
        program = *chosen;
    }
    // Removes a version from the end, so "python3.11" becomes "python".
    while (!program.empty() &&
           (program.back() == '.' || (program.back() >= '0' && program.back() <= '9')))
        program.remove_suffix(1);
    const LanguageDef* by_interpreter =
        find_first([&](const LanguageDef& l) { return l.interpreters.contains(program); });
    return by_interpreter != nullptr ? *by_interpreter : plain_text;
}

// Takes the first word of a fence's info text and tries it as a language id or name, then as an
// alias, then as an extension. `{.python .numberLines}` yields "python", since braces separate
// words and leading dots are dropped. Null, not plain text, reports that nothing matched.
const LanguageDef* syntax_language_for_fence(std::string_view info)
{
    const auto separates = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' ||
               c == ',' || c == '{' || c == '}';
    };
    std::size_t start = 0;
    while (start < info.size() && separates(info[start]))
        ++start;
    std::size_t end = start;
    while (end < info.size() && !separates(info[end]))
        ++end;
    std::string_view word = info.substr(start, end - start);
    while (word.starts_with('.'))
        word.remove_prefix(1);
    if (word.empty())
        return nullptr;

    if (const std::optional<NamedLanguage> named = syntax_builtin_language_by_name(word))
        return named->language;
    for (const FenceAlias& alias : fence_aliases) {
        if (equal_ignoring_ascii_case(alias.alias, word)) {
            const std::optional<NamedLanguage> target =
                syntax_builtin_language_by_name(alias.target);
            // A matching alias settles the result, even when its target is not in the table; the
            // extension is then not tried.
            return target ? target->language : nullptr;
        }
    }
    // The made-up "x." turns the word into an extension, and its dot is not the first character,
    // so user associations can match too.
    const LanguageDef& by_extension = syntax_language_by_name("x." + std::string(word));
    return &by_extension == &plain_text ? nullptr : &by_extension;
}

// Also true for two ids that may have no grammar. For those syntax_language_tokenizer can still
// give null, so a true result here does not replace its null check.
bool syntax_language_has_tokenizer(const LanguageDef& language)
{
    return !language.grammar.empty() || language.id == "ignore" || language.id == "cangjie";
}

const welk::hl::CompiledLanguage* syntax_language_tokenizer(const LanguageDef& language)
{
    return language.grammar.empty() ? nullptr : welk::hl::find_builtin_language(language.grammar);
}

bool syntax_languages_related(std::string_view a, std::string_view b)
{
    if (a == b)
        return true;
    // Both ids must be found in the same group.
    for (std::span<const std::string_view> group : related_groups) {
        if (std::find(group.begin(), group.end(), a) != group.end() &&
            std::find(group.begin(), group.end(), b) != group.end())
            return true;
    }
    return false;
}

// Prefers the base name with the first listed extension. A language known by whole file names
// alone gives the first of those, and the base name is then ignored.
std::optional<std::string> syntax_default_file_name(const LanguageDef& language,
                                                    std::string_view base_name)
{
    if (!language.extensions.empty())
        return std::string(base_name) + "." + std::string(language.extensions.front());
    if (!language.files.empty())
        return std::string(language.files.front());
    return std::nullopt;
}

// Replaces the whole map, so associations missing from the new one are gone. Keys need to be
// lower-case and without the dot, because lookups search for that form.
void syntax_set_extension_associations(ExtensionAssociations associations)
{
    extension_associations().write(
        [&](ExtensionAssociations& map) { map = std::move(associations); });
}

// Translates a table entry into the settings the editing code takes. The character lists go
// through chars_of and must therefore be ASCII in the table.
core::EditLanguage edit_language(const LanguageDef& language)
{
    core::EditLanguage edit;
    edit.id = language.id;
    edit.name = language.name;
    for (std::string_view token : language.line_comments)
        edit.line_comments.emplace_back(token);
    for (const CommentPair& pair : language.block_comments)
        edit.block_comments.emplace_back(pair.open, pair.close);
    edit.indent_after = chars_of(language.indent_after);
    edit.indent_unit = language.indent_unit;
    edit.markup = language.tag_indent;
    edit.front_matter = language.id == "markdown" || language.astro;
    edit.single_quote_strings = language.apostrophe_strings;
    edit.backtick_strings = language.backtick_strings;
    edit.prose_pairs = language.prose_quotes;
    for (std::string_view prefix : language.string_prefixes)
        edit.string_prefixes.emplace_back(prefix);
    edit.word_chars = chars_of(language.name_chars);
    edit.surround = chars_of(language.surround);
    return edit;
}

} // namespace quorv::syntax
