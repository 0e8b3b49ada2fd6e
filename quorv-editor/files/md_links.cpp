/*
 * Produces the link text for files put into a Markdown document and picks the folder for pasted
 * images. A link is made in two stages: the target is first written as a path, relative to the
 * document's folder where the bases allow it, and that text is then wrapped in angle brackets if
 * it could not stand bare. Paths are compared and joined as lists of components, which removes
 * doubled separators on the way. The image test and the stem share one rule for what an extension
 * is, so they agree on names such as ".png".
 */
#include "quorv-editor/files/md_links.h"

#include "quorv-backend/target.h"
#include "quorv-config/config/value_parse.h"
#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/files/path_within.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quorv::editor {

namespace {

std::vector<std::string> components(const std::filesystem::path& path)
{
    std::vector<std::string> out;
    // Inner "." components and the empty one of a trailing separator say nothing.
    for (const auto& part : path) {
        // A leading "." is kept, so the path "." does not turn into an empty list; "a/./b/"
        // becomes "a", "b".
        if (!part.empty() && (part != "." || out.empty()))
            out.push_back(part.string());
    }
    return out;
}

// Components joined with "/"; the root component is written as a leading "/".
std::string slash_text(const std::vector<std::string>& parts)
{
    std::string out;
    for (const std::string& part : parts) {
        if (part == "/") {
            out = "/";
            continue;
        }
        // The root already ends in "/", so "/", "a", "b" join to "/a/b" without a doubled slash.
        if (!out.empty() && out.back() != '/')
            out += '/';
        out += part;
    }
    return out;
}

bool is_control(char32_t c)
{
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

bool parentheses_balance(std::string_view text)
{
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escaped character is skipped, so a parenthesis after a backslash does not count.
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '(') {
            ++depth;
        } else if (text[i] == ')') {
            // Stopping below zero rejects ")(", whose count would end at zero.
            if (--depth < 0)
                return false;
        }
    }
    return depth == 0;
}

bool usable_bare(std::string_view text)
{
    // Reading the front needs a non-empty text; the caller deals with the empty one first.
    if (text.front() == '<' || !parentheses_balance(text))
        return false;
    for (std::size_t pos = 0; pos < text.size();) {
        // The decoder moves `pos` past the character, which is the loop's only step.
        const char32_t c = core::utf8_decode(text, pos);
        if (is_control(c) || core::unicode_is_white_space(c))
            return false;
    }
    return true;
}

// The name's text after its last dot, when it has one that is not its first character.
std::optional<std::string_view> extension_of(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    // ".." has its last dot at index 1, so the test for a leading dot would miss it.
    if (name == ".." || dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    return name.substr(dot + 1);
}

} // namespace

std::string relative_path_between(const std::optional<std::filesystem::path>& base,
                                  const std::optional<std::filesystem::path>& second_base,
                                  const std::filesystem::path& target)
{
    // The second base only widens what may be linked relatively. The result still starts from
    // `base`, so without one the link is not relative.
    const bool relative = base && (path_is_within(target, *base) ||
                                   (second_base && path_is_within(target, *second_base)));
    if (!relative) {
        if (backend::path_is_remote(target))
            return backend::path_text_on_host(target);
        return slash_text(components(target));
    }
    // Both sides are resolved the same way; otherwise a symbolic link in one of them could hide
    // the part they share.
    const std::vector<std::string> from = components(path_resolved_or_given(*base));
    const std::vector<std::string> to = components(path_resolved_or_given(target));
    std::size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common])
        ++common;
    // One ".." for each component of the base after the shared part. From "w/docs" to
    // "w/assets/a.png" only "w" is shared, which gives "../assets/a.png". A target equal to the
    // base gives an empty text.
    std::vector<std::string> parts(from.size() - common, "..");
    parts.insert(parts.end(), to.begin() + static_cast<std::ptrdiff_t>(common), to.end());
    return slash_text(parts);
}

std::string md_link_destination(std::string_view path)
{
    if (path.empty() || usable_bare(path))
        return std::string(path);
    std::string out = "<";
    for (const char c : path) {
        if (c == '<' || c == '>')
            out += '\\';
        out += c;
    }
    out += '>';
    return out;
}

std::string md_link_target_for_path(const std::optional<std::filesystem::path>& base,
                                    const std::optional<std::filesystem::path>& second_base,
                                    const std::filesystem::path& target)
{
    return md_link_destination(relative_path_between(base, second_base, target));
}

bool path_is_image_by_extension(const std::filesystem::path& path)
{
    static constexpr std::array<std::string_view, 13> images = {
        "bmp",  "gif",  "ico",  "jpg",  "png",  "svg", "tif",
        "apng", "avif", "heic", "jpeg", "tiff", "webp"};
    // The extension is a view into this string, so the string has to be a local that outlives it.
    const std::string name = path.filename().string();
    const std::optional<std::string_view> extension = extension_of(name);
    if (!extension)
        return false;
    const std::string lower = core::ascii_lower(*extension);
    return std::find(images.begin(), images.end(), lower) != images.end();
}

std::string path_file_stem_text(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    const std::optional<std::string_view> extension = extension_of(name);
    // The extra 1 is the dot: "b.tar.gz" has 8 characters and its extension 2, which leaves the 5
    // of "b.tar".
    const std::string_view stem =
        extension ? std::string_view(name).substr(0, name.size() - extension->size() - 1)
                  : std::string_view(name);
    return backend::lossy_utf8(stem);
}

std::filesystem::path image_paste_folder(const std::filesystem::path& document,
                                         const std::optional<std::string>& folder_template)
{
    const std::filesystem::path parent = document.parent_path();
    const std::string_view trimmed =
        folder_template ? config::config_trim(*folder_template) : std::string_view();
    // A missing template and one of nothing but white space both end here.
    if (trimmed.empty())
        return parent;
    const std::string stem = path_file_stem_text(document);
    std::string folder;
    static constexpr std::string_view placeholder = "${filename}";
    for (std::size_t pos = 0; pos < trimmed.size();) {
        // Near the end `substr` returns fewer characters, so a cut-off "${file" is copied as it
        // stands. An inserted stem is not searched for placeholders, because `pos` moves through
        // the template only.
        if (trimmed.substr(pos, placeholder.size()) == placeholder) {
            folder += stem;
            pos += placeholder.size();
        } else {
            folder += trimmed[pos++];
        }
    }
    // An absolute template replaces the document's folder: "/abs/${filename}-img" gives
    // "/abs/today-img" for "notes/today.md".
    return backend::path_join(parent, folder);
}

} // namespace quorv::editor
