/*
 * Turns comma-separated path masks into RE2 expressions and decides with them which paths stay out
 * of a search. Each entry is trimmed and made a rooted or floating glob, which gives two lines:
 * one for the path itself and one for what lies below it. Every glob is translated char by char
 * into an anchored expression, and the first that fails ends the build with an error. For a query
 * the path is first cut to its part below the root, then the lines are tried from last to first.
 */
#include "quorv-search/masks.h"

#include "quorv-backend/io_error.h"

#include <re2/re2.h>

namespace quorv::search {

namespace {

std::string_view trim(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

// Letters and digits must stay bare, since a backslash would turn them into classes such as "\d".
// Bytes from 0x80 stay bare too, because RE2 reads the pattern as UTF-8 and a backslash inside a
// multi-byte char would break it.
void append_quoted(std::string& out, char c)
{
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '/' || static_cast<unsigned char>(c) >= 0x80;
    if (!plain)
        out += '\\';
    out += c;
}

/// The regular expression of one glob line (without its "!"), matched against the whole
/// relative path. Fails with the glob's error text.
Result<std::string> glob_to_regex(std::string_view glob)
{
    // A line is anchored at the root ("/...") or floats ("**/...").
    std::string_view rest = glob;
    std::string out = "^";
    if (rest.starts_with('/'))
        rest.remove_prefix(1);
    std::size_t at = 0;
    while (at < rest.size()) {
        const char c = rest[at];
        // Two stars cross folders only when they fill a whole path component; in "a**" they act
        // like a single star.
        const bool component_start = at == 0 || rest[at - 1] == '/';
        if (c == '*' && at + 1 < rest.size() && rest[at + 1] == '*' && component_start &&
            (at + 2 == rest.size() || rest[at + 2] == '/')) {
            if (at + 2 == rest.size()) {
                out += ".*"; // everything below
                at += 2;
            } else {
                out += "(?:.*/)?"; // any number of folders
                at += 3;
            }
            continue;
        }
        if (c == '*') {
            // A run of stars means the same as one, and the match stays within one folder.
            out += "[^/]*";
            while (at < rest.size() && rest[at] == '*')
                ++at;
            continue;
        }
        if (c == '?') {
            out += "[^/]";
            ++at;
            continue;
        }
        if (c == '\\') {
            if (at + 1 >= rest.size())
                return Failure::text("dangling escape");
            // Only one byte is taken. If it leads a multi-byte char, the remaining bytes pass
            // through the ordinary branch, which leaves them unescaped as well.
            append_quoted(out, rest[at + 1]);
            at += 2;
            continue;
        }
        if (c == '[') {
            std::size_t i = at + 1;
            std::string cls = "[";
            if (i < rest.size() && (rest[i] == '!' || rest[i] == '^')) {
                cls += '^';
                ++i;
            }
            // A "]" right after the opening is a member of the class and does not close it, so
            // "[]a]" takes "]" or "a".
            if (i < rest.size() && rest[i] == ']') {
                cls += "\\]";
                ++i;
            }
            bool closed = false;
            for (; i < rest.size(); ++i) {
                const char k = rest[i];
                if (k == ']') {
                    closed = true;
                    break;
                }
                if (k == '\\' && i + 1 < rest.size()) {
                    cls += '\\';
                    cls += rest[++i];
                    continue;
                }
                // These chars are escaped to stand for themselves; a bare "[" before ":" would
                // open a named class in RE2. A "-" passes unchanged, so ranges like "a-z" keep
                // working.
                if (k == '[' || k == '^' || k == '&' || k == '~')
                    cls += '\\';
                cls += k;
            }
            if (!closed)
                return Failure::text("unclosed character class; missing ']'");
            out += cls;
            out += ']';
            at = i + 1;
            continue;
        }
        append_quoted(out, c);
        ++at;
    }
    out += '$';
    return out;
}

/// The two lines of one mask entry, or none for an entry that is empty after trimming.
std::optional<std::string> entry_pattern(std::string_view entry)
{
    entry = trim(entry);
    if (entry.empty())
        return std::nullopt;
    // With the end slashes gone, "src/" and "src" give the same lines.
    while (entry.ends_with('/') && entry.size() > 0)
        entry.remove_suffix(1);
    if (entry.starts_with("./")) {
        while (entry.starts_with("./"))
            entry.remove_prefix(2);
        while (entry.starts_with('/'))
            entry.remove_prefix(1);
        return "/" + std::string(entry);
    }
    const bool rooted = entry.starts_with('/');
    while (entry.starts_with('/'))
        entry.remove_prefix(1);
    // A slash inside an entry roots it just as a leading one does: "docs/api" is matched from the
    // root only, while "api" is found at any depth.
    if (rooted || entry.find('/') != std::string_view::npos)
        return "/" + std::string(entry);
    return "**/" + std::string(entry);
}

/// The path as the masks see it: below the root when it lies there, "/"-separated.
std::string relative_text(const MaskMatcher& matcher, const std::filesystem::path& path)
{
    std::filesystem::path relative = path;
    // The comparison goes by component, so "/work/a" does not count as below "/w". A relative path
    // is used as it is, and an absolute one outside the root keeps all its components.
    if (path.is_absolute() && !matcher.root.empty()) {
        auto p = path.begin();
        auto r = matcher.root.begin();
        for (; r != matcher.root.end() && p != path.end(); ++r) {
            if (r->empty())
                continue; // a trailing separator of the root
            if (*r != *p)
                break;
            ++p;
        }
        if (r == matcher.root.end()) {
            relative.clear();
            for (; p != path.end(); ++p)
                relative /= *p;
        }
    }
    std::string text = relative.generic_string();
    while (text.starts_with("./"))
        text.erase(0, 2);
    while (text.starts_with('/'))
        text.erase(0, 1);
    return text;
}

} // namespace

std::variant<std::shared_ptr<const MaskMatcher>, GlobError>
build_mask_matcher(const std::filesystem::path& root, std::string_view mask, bool exclude)
{
    auto matcher = std::make_shared<MaskMatcher>();
    std::string root_text = root.native();
    if (root_text.starts_with("./"))
        root_text.erase(0, 2);
    matcher->root = root_text;
    std::size_t at = 0;
    // The bound includes the end of the mask so that an empty mask, or one ending in a comma,
    // gives one last blank entry, which is skipped. Splitting comes before glob parsing, so a
    // comma in brackets also ends an entry.
    while (at <= mask.size()) {
        std::size_t comma = mask.find(',', at);
        if (comma == std::string_view::npos)
            comma = mask.size();
        const std::optional<std::string> pattern = entry_pattern(mask.substr(at, comma - at));
        at = comma + 1;
        if (!pattern)
            continue;
        for (const std::string& glob : {*pattern, *pattern + "/**"}) {
            Result<std::string> source = glob_to_regex(glob);
            if (!source.ok())
                return GlobError{exclude, source.failure().text()};
            RE2::Options options;
            options.set_log_errors(false);
            // File names may hold line feeds, and ".*" has to run across them.
            options.set_dot_nl(true);
            auto regex = std::make_shared<const RE2>(*source, options);
            if (!regex->ok())
                return GlobError{exclude, regex->error()};
            // The "!" goes into the text only; the expression was compiled without it.
            matcher->lines.push_back(MaskLine{exclude ? "!" + glob : glob, exclude, regex});
            ++(exclude ? matcher->whitelist_lines : matcher->plain_lines);
        }
    }
    return std::shared_ptr<const MaskMatcher>(std::move(matcher));
}

std::variant<MaskMatchers, GlobError> build_mask_matchers(const std::filesystem::path& root,
                                                          std::string_view include,
                                                          std::string_view exclude)
{
    auto included = build_mask_matcher(root, include, false);
    if (auto* error = std::get_if<GlobError>(&included))
        return *error;
    auto excluded = build_mask_matcher(root, exclude, true);
    if (auto* error = std::get_if<GlobError>(&excluded))
        return *error;
    return MaskMatchers{std::get<0>(std::move(included)), std::get<0>(std::move(excluded))};
}

bool mask_rejects(const MaskMatcher& matcher, const std::filesystem::path& path, bool is_dir)
{
    (void)is_dir; // lines never end in "/", so none is for folders only
    if (matcher.lines.empty())
        return false;
    const std::string text = relative_text(matcher, path);
    // One matcher's lines are all of one kind, since the exclude flag applies to the whole mask. A
    // hit therefore rejects the path for an exclude mask and keeps it for an include mask.
    for (auto line = matcher.lines.rbegin(); line != matcher.lines.rend(); ++line) {
        if (RE2::FullMatch(text, *line->regex))
            return line->whitelist;
    }
    // With no hit, an include mask rejects and an exclude mask, whose plain count is 0, keeps:
    // under "src" the path "lib/a.c" is rejected.
    return matcher.plain_lines > 0;
}

Failure glob_error_to_io_error(const GlobError& error)
{
    return backend::IoError(backend::IoErrorKind::InvalidInput, error.message).to_failure();
}

} // namespace quorv::search
