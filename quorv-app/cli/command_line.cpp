/*
 * Turns the program's arguments into one `CommandLine`, or into a failure whose message id names
 * the mistake. `parse_command_line` scans from left to right: options set fields or take operands,
 * and other arguments go to `target_from_argument_text`, which sorts them into links, ssh
 * addresses and plain paths. Local paths are checked against the file system, so a name that
 * exists wins over a position suffix, while ssh paths are split by their text alone. Rules that
 * span several arguments wait for `check_complete` after the scan, because options and targets may
 * come in either order. `usage_error_text` then words a failure for standard error.
 */
#include "quorv-app/cli/command_line.h"

#include "quorv-backend/target.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/lsp/file_uri.h"
#include "quorv-i18n/localization.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <sys/stat.h>
#include <vector>

namespace quorv::app {

namespace {

// Folds ASCII letters only, whatever the locale: "QUORV" matches "quorv", while bytes above 0x7F
// must be equal exactly.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Needs no cast for bytes above 0x7F, unlike `std::isdigit`, which is undefined for the negative
// values a signed char can hold.
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

/// A positive decimal line or column number.
std::optional<std::uint64_t> parse_number(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    // Checked before converting, so a sign, a blank or trailing text gives none: "10x" is refused,
    // not read as 10.
    for (const char c : text) {
        if (!is_digit(c))
            return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Zero is refused because positions count from 1. The upper bound is there because callers
    // cast the line to `std::int64_t`: 9223372036854775808 fits the unsigned value but would turn
    // negative in the cast.
    if (error != std::errc() || end != text.data() + text.size() || value == 0 ||
        value > std::uint64_t(INT64_MAX))
        return std::nullopt;
    return value;
}

bool path_exists(const std::string& path)
{
    struct stat info {};
    // `lstat` does not follow a symbolic link, so a link whose target is gone still counts as
    // existing. Any error, such as a parent folder that may not be searched, reads as not
    // existing.
    return ::lstat(path.c_str(), &info) == 0;
}

/// "L3" or "L3C2": a line marker with an optional column.
std::optional<std::pair<std::uint64_t, std::optional<std::uint64_t>>>
parse_line_marker(std::string_view text)
{
    if (text.empty() || (text[0] != 'L' && text[0] != 'l'))
        return std::nullopt;
    text.remove_prefix(1);
    // With the L removed, "L3C2" leaves "3C2", and the C at index 1 splits it into "3" and "2".
    // "L3C" fails as a whole, because its empty column does not parse.
    const std::size_t c = text.find_first_of("Cc");
    if (c == std::string_view::npos) {
        const std::optional<std::uint64_t> line = parse_number(text);
        if (!line)
            return std::nullopt;
        return std::pair{*line, std::optional<std::uint64_t>()};
    }
    const std::optional<std::uint64_t> line = parse_number(text.substr(0, c));
    const std::optional<std::uint64_t> column = parse_number(text.substr(c + 1));
    if (!line || !column)
        return std::nullopt;
    return std::pair{*line, column};
}

/// The places of the last four colons, leftmost first: where a position suffix may start.
std::vector<std::size_t> last_colons(std::string_view text)
{
    std::vector<std::size_t> colons;
    // Four is enough for the longest suffix, as in ":10:4-12:1", which holds three colons. "a:b:c"
    // gives the places 1 and 3.
    for (std::size_t end = text.size(); colons.size() < 4;) {
        // Searching from `end - 1` finds the next colon to the left of the last one found. The
        // test for 0 keeps the subtraction from wrapping round when that colon is the first byte.
        const std::size_t colon = end == 0 ? std::string_view::npos : text.rfind(':', end - 1);
        if (colon == std::string_view::npos)
            break;
        colons.insert(colons.begin(), colon);
        end = colon;
    }
    return colons;
}

/// A line or column number that is out of range, clamped into 1 ... 2^63 - 1.
std::optional<std::uint64_t> parse_clamped_number(std::string_view text)
{
    // Only the size of a number is forgiven; text that is no number still gives none.
    if (text.empty() || !std::all_of(text.begin(), text.end(), is_digit))
        return std::nullopt;
    // Leading zeros go first, so that the length test below counts significant digits: "0007"
    // becomes "7". Text of zeros alone becomes 1, the lowest position.
    const std::size_t first = text.find_first_not_of('0');
    if (first == std::string_view::npos)
        return 1;
    text.remove_prefix(first);
    // 2^63 - 1 has 19 digits, so a longer number is certainly above it. A number of 19 digits is
    // at most 9999999999999999999, which fits 64 unsigned bits, so `from_chars` below cannot
    // overflow and its error needs no check.
    if (text.size() > 19)
        return std::uint64_t(INT64_MAX);
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return std::min(value, std::uint64_t(INT64_MAX));
}

/// An existing path followed by a colon position whose numbers may be out of range ("f.c:0:5",
/// "f.c:99999999999999999999"): that path, at the position clamped. A file that exists is
/// what the user means, never a new file named after the whole argument.
std::optional<OpenTarget> existing_path_with_position(std::string_view text)
{
    // The leftmost colon with an existing path before it wins: for "f.c:3:5", "f.c" is tried
    // before "f.c:3".
    for (const std::size_t colon : last_colons(text)) {
        const std::string_view suffix = text.substr(colon + 1);
        // An empty suffix passes the character test, so "f.c:" also opens an existing "f.c". The
        // file system is asked last, after the cheaper text tests.
        if (colon == 0 || suffix.find_first_not_of("0123456789:-") != std::string_view::npos ||
            !path_exists(std::string(text.substr(0, colon))))
            continue;
        OpenTarget target{std::string(text.substr(0, colon)), std::nullopt};
        const std::size_t dash = suffix.find('-');
        // Reads "line" or "line:column". A second colon stays in the column text and makes it
        // fail, so "3:4:5" gives none.
        const auto part = [](std::string_view piece) {
            const std::size_t colon = piece.find(':');
            const std::optional<std::uint64_t> line = parse_clamped_number(piece.substr(0, colon));
            std::optional<std::uint64_t> column;
            if (colon != std::string_view::npos)
                column = parse_clamped_number(piece.substr(colon + 1));
            const bool ok = line && (colon == std::string_view::npos || column);
            return ok ? std::optional(std::pair{*line, column}) : std::nullopt;
        };
        const auto first = part(suffix.substr(0, dash));
        const auto last =
            dash == std::string_view::npos
                ? std::optional<std::pair<std::uint64_t, std::optional<std::uint64_t>>>()
                : part(suffix.substr(dash + 1));
        if (first && (dash == std::string_view::npos || last))
            target.position = GotoPosition{static_cast<std::int64_t>(first->first), first->second,
                                           last ? std::optional(last->first) : std::nullopt,
                                           last ? last->second : std::nullopt};
        return target;
    }
    return std::nullopt;
}

/// "10", "10:4", "10:4-12:1" or "10-12" after a colon.
std::optional<GotoPosition> parse_colon_position(std::string_view text)
{
    GotoPosition position;
    std::string_view start = text;
    std::optional<std::string_view> end;
    // The first dash parts the start from the end: "10:4-12:1" gives "10:4" and "12:1". A second
    // dash stays in the end text and makes it fail.
    if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
        start = text.substr(0, dash);
        end = text.substr(dash + 1);
    }
    const auto line_and_column = [](std::string_view part)
        -> std::optional<std::pair<std::uint64_t, std::optional<std::uint64_t>>> {
        const std::size_t colon = part.find(':');
        const std::optional<std::uint64_t> line = parse_number(part.substr(0, colon));
        if (!line)
            return std::nullopt;
        if (colon == std::string_view::npos)
            return std::pair{*line, std::optional<std::uint64_t>()};
        const std::optional<std::uint64_t> column = parse_number(part.substr(colon + 1));
        if (!column)
            return std::nullopt;
        return std::pair{*line, column};
    };
    // One bad number refuses the whole suffix, so that `split_path_position` moves on to the next
    // colon instead of using a half-read place.
    const auto first = line_and_column(start);
    if (!first)
        return std::nullopt;
    position.line = static_cast<std::int64_t>(first->first);
    position.column = first->second;
    // The end is not compared with the start: "12-10" is returned as written.
    if (end) {
        const auto last = line_and_column(*end);
        if (!last)
            return std::nullopt;
        position.end_line = last->first;
        position.end_column = last->second;
    }
    return position;
}

// Ties a message id to whether `usage_error_text` appends the usage text. An id that is not in the
// table gets its message alone.
struct UsageError {
    const char* id;
    bool with_usage;
};

// Keep the count equal to the number of rows: a larger one would add entries with a null id, which
// `usage_error_text` would then compare.
constexpr std::array<UsageError, 12> k_usage_errors{{
    {"cmd-cli-unknown-option", true},
    {"cmd-cli-wsl-needs-name", true},
    {"cmd-cli-diff-needs-files", true},
    {"cmd-cli-merge-needs-files", true},
    {"cmd-cli-add-needs-folder", true},
    {"cmd-cli-wait-needs-file", true},
    {"cmd-cli-bad-link", false},
    {"cmd-cli-bad-ssh", false},
    {"cmd-cli-add-conflicting-option", false},
    {"cmd-cli-ssh-mixed", false},
    {"cmd-cli-ssh-one-off", false},
    {"cmd-cli-ssh-folders", false},
}};

// The failure carries the whole argument as given, not just the part being parsed. Ssh addresses
// use the same parameter name, "link".
Failure link_failure(const char* id, std::string_view argument)
{
    return Failure::message(id, {{"link", std::string(argument)}});
}

Result<OpenTarget> target_from_link(std::string_view argument, std::string_view rest)
{
    if (!rest.starts_with("file") || rest.size() < 5 || rest[4] != '/')
        return link_failure("cmd-cli-bad-link", argument);
    std::string_view path = rest.substr(4);
    std::optional<std::string_view> fragment;
    // Fragment and query are cut off before decoding, so an escaped "%23" or "%3F" stays part of
    // the file name. The fragment goes first: in "/tmp/a?q=1#L3C2" it would otherwise be lost with
    // the query.
    if (const std::size_t hash = path.find('#'); hash != std::string_view::npos) {
        fragment = path.substr(hash + 1);
        path = path.substr(0, hash);
    }
    path = path.substr(0, path.find('?'));
    std::optional<std::string> decoded = percent_decode(path);
    if (!decoded)
        return link_failure("cmd-cli-bad-link", argument);
    std::string& text = *decoded;
    if (text.size() >= 3 && text[0] == '/' && text[2] == ':' &&
        ((text[1] >= 'a' && text[1] <= 'z') || (text[1] >= 'A' && text[1] <= 'Z')))
        text.erase(0, 1);
    const auto separator = [](char c) {
        return c == '/' || c == '\\';
    };
    // Two leading separators of either kind have the form of a network share. The test runs on the
    // decoded text, so "/%2Fserver" is refused like "//server".
    if (text.size() >= 2 && separator(text[0]) && separator(text[1]))
        return link_failure("cmd-cli-bad-link", argument);
    OpenTarget target = open_target_from_argument(text);
    if (!target.position && fragment)
        target.position = parse_fragment_position(*fragment);
    if (!target.path.starts_with('/'))
        return link_failure("cmd-cli-bad-link", argument);
    return target;
}

Result<OpenTarget> target_from_ssh(std::string_view argument, std::string_view rest)
{
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return link_failure("cmd-cli-bad-ssh", argument);
    std::string authority;
    // Only "%25" is decoded, as in an IPv6 zone: "[fe80::1%25eth0]" becomes "[fe80::1%eth0]". The
    // percent sign is appended and its two digits are skipped; other escapes go to
    // `parse_remote_target` as they are.
    for (std::size_t i = 0; i < slash; ++i) {
        authority += rest[i];
        if (rest.substr(i, 3) == "%25")
            i += 2;
    }
    const std::optional<backend::RemoteTarget> remote = backend::parse_remote_target(authority);
    if (!remote)
        return link_failure("cmd-cli-bad-ssh", argument);
    std::string_view path = rest.substr(slash);
    std::optional<std::string_view> fragment;
    if (const std::size_t hash = path.find('#'); hash != std::string_view::npos) {
        fragment = path.substr(hash + 1);
        path = path.substr(0, hash);
    }
    path = path.substr(0, path.find('?'));
    std::optional<GotoPosition> position;
    std::string raw_path(path);
    // The suffix is split off while the path is still encoded, so an escaped colon "%3A" never
    // starts a position. No existence check is made, because the path belongs to another host. As
    // in links, a suffix wins over the fragment.
    if (std::optional<OpenTarget> split = split_path_position(path)) {
        raw_path = split->path;
        position = split->position;
    } else if (fragment) {
        position = parse_fragment_position(*fragment);
    }
    const std::optional<std::string> decoded = percent_decode(raw_path);
    if (!decoded || !decoded->starts_with('/'))
        return link_failure("cmd-cli-bad-ssh", argument);
    return OpenTarget{backend::remote_path_build(remote->text(), *decoded).string(), position};
}

Result<OpenTarget> target_from_argument_text(const std::string& argument)
{
    // Bytes that are not UTF-8 are kept unchanged as a path, with no search for a scheme or a
    // position.
    if (!core::utf8_is_valid(argument))
        return OpenTarget{argument, std::nullopt};
    const std::size_t scheme_end = argument.find("://");
    const std::string_view view = argument;
    if (scheme_end == 5 && ascii_equal_ignoring_case(view.substr(0, 5), "quorv"))
        return target_from_link(view, view.substr(8));
    if (scheme_end == 3 && ascii_equal_ignoring_case(view.substr(0, 3), "ssh"))
        return target_from_ssh(view, view.substr(6));
    return open_target_from_argument(argument);
}

/// True when `inner` lies inside `outer`, compared component by component.
bool path_inside(std::string_view inner, std::string_view outer)
{
    // The root keeps its slash, which is why the last test accepts either ending. With `outer`
    // "/srv", "/srv/a" is inside because its byte 4 is a slash, while "/srv2" is not. The size
    // test comes first and keeps that index in range.
    while (outer.size() > 1 && outer.ends_with('/'))
        outer.remove_suffix(1);
    return inner.size() > outer.size() && inner.starts_with(outer) &&
           (outer.ends_with('/') || inner[outer.size()] == '/');
}

// Needs at least one target, which `check_complete` ensures. The first target sets the rule: if it
// is local, no other may be remote; if it is remote, the others must be on the same remote target.
Result<void> check_remote_targets(const CommandLine& line)
{
    const std::optional<backend::RemoteSplit> first =
        backend::remote_path_split(line.targets[0].path);
    if (!first) {
        for (std::size_t i = 1; i < line.targets.size(); ++i) {
            if (backend::path_is_remote(line.targets[i].path))
                return Failure::message("cmd-cli-ssh-mixed");
        }
        return {};
    }
    if (!line.diffs.empty() || !line.merges.empty())
        return Failure::message("cmd-cli-ssh-mixed");
    for (const OpenTarget& target : line.targets) {
        const std::optional<backend::RemoteSplit> split = backend::remote_path_split(target.path);
        if (!split || split->target != first->target)
            return Failure::message("cmd-cli-ssh-mixed");
    }
    if (line.wait || line.read_stdin)
        return Failure::message("cmd-cli-ssh-one-off");
    std::optional<std::string_view> root;
    for (const OpenTarget& target : line.targets) {
        bool inside = target.position.has_value();
        for (const OpenTarget& other : line.targets)
            inside = inside || path_inside(target.path, other.path);
        if (inside)
            continue;
        if (root && *root != target.path)
            return Failure::message("cmd-cli-ssh-folders");
        root = target.path;
    }
    return {};
}

Result<void> check_complete(const CommandLine& line)
{
    if (line.add) {
        // Conflicts are tested before the missing folder, so "--add -" reports the conflict.
        if (line.wait || line.read_stdin || !line.diffs.empty() || !line.merges.empty())
            return Failure::message("cmd-cli-add-conflicting-option");
        if (line.targets.empty())
            return Failure::message("cmd-cli-add-needs-folder");
    }
    if (!line.targets.empty()) {
        QUORV_TRY_VOID(check_remote_targets(line));
    }
    // Merges need no mention here, because each one adds its result file to the targets. Waiting
    // on standard input alone is allowed.
    if (line.targets.empty() && line.diffs.empty() && line.wait && !line.read_stdin)
        return Failure::message("cmd-cli-wait-needs-file");
    return {};
}

} // namespace

std::optional<std::string> percent_decode(std::string_view text)
{
    // The `editor::` prefix is needed: without it this function would call itself.
    std::optional<std::string> out = editor::percent_decode(text);
    if (!out || !core::utf8_is_valid(*out))
        return std::nullopt;
    // Links come from browsers and other programs: a decoded NUL would split the request that
    // forwards the path, and no control character belongs in a path someone links to.
    const auto control = [](char c) {
        // Without the cast, a signed char would make the bytes of non-ASCII letters negative, and
        // they would pass for control characters.
        return static_cast<unsigned char>(c) < 0x20 || c == '\x7F';
    };
    if (std::any_of(out->begin(), out->end(), control))
        return std::nullopt;
    return out;
}

std::optional<GotoPosition> parse_fragment_position(std::string_view fragment)
{
    std::string_view start = fragment;
    std::optional<std::string_view> end;
    if (const std::size_t dash = fragment.find('-'); dash != std::string_view::npos) {
        start = fragment.substr(0, dash);
        end = fragment.substr(dash + 1);
    }
    // Both ends need their own L: "L10-L20" is a range, "L10-20" gives none.
    const auto first = parse_line_marker(start);
    if (!first)
        return std::nullopt;
    GotoPosition position{static_cast<std::int64_t>(first->first), first->second, std::nullopt,
                          std::nullopt};
    if (end) {
        const auto last = parse_line_marker(*end);
        if (!last)
            return std::nullopt;
        position.end_line = last->first;
        position.end_column = last->second;
    }
    return position;
}

std::optional<OpenTarget> split_path_position(std::string_view text)
{
    // A candidate path must not be empty nor a lone letter, so that the colon of a drive
    // letter is never taken for the separator.
    const auto acceptable = [](std::string_view path) {
        // Blanks are trimmed for the check, so "C :7" is refused like "C:7", and a path of blanks
        // alone counts as empty.
        while (!path.empty() && (path.back() == ' ' || path.back() == '\t'))
            path.remove_suffix(1);
        const bool letter = path.size() == 1 && ((path[0] >= 'a' && path[0] <= 'z') ||
                                                 (path[0] >= 'A' && path[0] <= 'Z'));
        return !path.empty() && !letter;
    };
    if (text.ends_with(')')) {
        const std::size_t open = text.rfind('(');
        if (open != std::string_view::npos && acceptable(text.substr(0, open))) {
            // For "Foo.cs(12,3)", 12 bytes long with the bracket at 6, this takes 12 - 6 - 2 = 4
            // bytes: "12,3". If the numbers do not parse, the forms below are still tried.
            const std::string_view inner = text.substr(open + 1, text.size() - open - 2);
            const std::size_t comma = inner.find(',');
            const std::optional<std::uint64_t> line = parse_number(inner.substr(0, comma));
            std::optional<std::uint64_t> column;
            if (comma != std::string_view::npos)
                column = parse_number(inner.substr(comma + 1));
            if (line && (comma == std::string_view::npos || column))
                return OpenTarget{std::string(text.substr(0, open)),
                                  GotoPosition{static_cast<std::int64_t>(*line), column,
                                               std::nullopt, std::nullopt}};
        }
    }
    if (const std::size_t hash = text.rfind('#'); hash != std::string_view::npos) {
        if (const std::optional<GotoPosition> position =
                parse_fragment_position(text.substr(hash + 1));
            position && acceptable(text.substr(0, hash)))
            return OpenTarget{std::string(text.substr(0, hash)), position};
    }
    // The separator is one of the last four colons, the leftmost that works: "a:10:4" is "a"
    // at line 10, column 4, never "a:10" at line 4.
    for (const std::size_t colon : last_colons(text)) {
        const std::string_view path = text.substr(0, colon);
        if (!acceptable(path))
            continue;
        if (std::optional<GotoPosition> position = parse_colon_position(text.substr(colon + 1)))
            return OpenTarget{std::string(path), position};
    }
    return std::nullopt;
}

OpenTarget open_target_from_argument(std::string_view argument)
{
    std::string path(argument);
    // The order of these steps decides what an ambiguous name means. A file named "b.txt:7" opens
    // as itself; next comes an existing file with a suffix, clamped if need be; only then is a
    // suffix taken from a path that does not exist.
    if (!core::utf8_is_valid(path) || path_exists(path))
        return OpenTarget{std::move(path), std::nullopt};
    if (std::optional<OpenTarget> clamped = existing_path_with_position(path))
        return std::move(*clamped);
    if (std::optional<OpenTarget> split = split_path_position(path))
        return std::move(*split);
    return OpenTarget{std::move(path), std::nullopt};
}

Result<CommandLine> parse_command_line(std::span<const std::string> args)
{
    CommandLine line;
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const std::size_t left = args.size() - i - 1;
        // An argument that is not UTF-8 is a target even when it starts with a dash.
        if (options && core::utf8_is_valid(arg) && arg.starts_with('-')) {
            if (arg == "--") {
                options = false;
            } else if (arg == "-") {
                line.read_stdin = true;
            } else if (arg == "-a" || arg == "--add") {
                line.add = true;
            } else if (arg == "-w" || arg == "--wait") {
                line.wait = true;
            } else if (arg == "-d" || arg == "--diff") {
                // Operands are taken without a look at their form, so "--diff --wait b" compares a
                // file named "--wait".
                if (left < 2)
                    return Failure::message("cmd-cli-diff-needs-files");
                line.diffs.push_back(DiffPair{args[i + 1], args[i + 2]});
                i += 2;
            } else if (arg == "-m" || arg == "--merge") {
                if (left < 4)
                    return Failure::message("cmd-cli-merge-needs-files");
                line.merges.push_back(
                    MergeFiles{args[i + 1], args[i + 2], args[i + 3], args[i + 4]});
                // The result file is also opened as a target. Its name is used as written, without
                // a search for a position suffix.
                line.targets.push_back(OpenTarget{args[i + 4], std::nullopt});
                i += 4;
            } else if (arg == "-n" || arg == "--new-instance") {
                line.new_instance = true;
            } else if (arg == "-g" || arg == "--goto" || arg == "--launcher") {
                // Position suffixes are recognised on every target anyway.
            } else if (arg == "--wsl") {
                if (left < 1)
                    return Failure::message("cmd-cli-wsl-needs-name");
                line.wsl_distribution = args[++i];
            } else if (arg == "-h" || arg == "--help") {
                // Returns at once, skipping later arguments and `check_complete`; a mistake
                // earlier on the line has already been reported by then.
                line.help = true;
                return line;
            } else if (arg == "-v" || arg == "--version") {
                line.version = true;
                return line;
            } else {
                return Failure::message("cmd-cli-unknown-option", {{"flag", arg}});
            }
            continue;
        }
        QUORV_TRY(OpenTarget target, target_from_argument_text(arg));
        line.targets.push_back(std::move(target));
    }
    QUORV_TRY_VOID(check_complete(line));
    return line;
}

std::string usage_error_text(const Failure& failure)
{
    std::string text = i18n::format_failure_current(failure);
    text += '\n';
    for (const UsageError& error : k_usage_errors) {
        if (failure.id() == error.id && error.with_usage) {
            text += '\n';
            text += i18n::format_localized_message_current("cmd-cli-usage");
            text += '\n';
        }
    }
    return text;
}

} // namespace quorv::app
