/*
 * Works out the editor settings for a path from the .editorconfig files in its folder and the
 * folders above. Candidates are listed nearest first, their metadata is fetched in one call, and
 * each usable file comes from the cache or is read and parsed, up to the first one marked as root.
 * The files are then applied in the opposite order, so nearer ones override. Parsing turns section
 * globs into regex text; RE2 patterns are compiled on demand and kept with the parsed file, which
 * threads share through locked state.
 */
#include "quorv-editor/document/editorconfig.h"

#include "quorv-backend/fs/backend.h"
#include "quorv-backend/target.h"
#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/large_text.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <re2/re2.h>

namespace quorv::editor {

namespace {

// Compiled patterns of outside files get a small memory budget; RE2 never backtracks, so a
// hostile glob costs at most linear time in the path.
constexpr std::int64_t pattern_memory = 1 << 20;

// The properties this editor reads; others are dropped when the file is parsed.
constexpr std::array<std::string_view, 6> known_properties = {
    "indent_style", "indent_size",          "tab_width",
    "end_of_line",  "insert_final_newline", "trim_trailing_whitespace",
};

// Decodes the UTF-8 char starting at `at`; returns the char and its length (1 for a bad byte).
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at)
{
    // Needs `at` to be inside the text. The leading bits give the length: 0xC3 is 110 00011, so
    // two bytes, and 0xC3 0xA9 gives (3 << 6) | 0x29 = U+00E9.
    auto byte = static_cast<unsigned char>(text[at]);
    std::size_t length = byte < 0x80           ? 1
                         : (byte >> 5) == 0x6  ? 2
                         : (byte >> 4) == 0xE  ? 3
                         : (byte >> 3) == 0x1E ? 4
                                               : 1;
    // A sequence cut off by the end has length 1, so callers move forward by at least one byte and
    // never past the end.
    if (at + length > text.size())
        return {0xFFFD, 1};
    char32_t c = length == 1   ? byte
                 : length == 2 ? byte & 0x1F
                 : length == 3 ? byte & 0x0F
                               : byte & 0x07;
    for (std::size_t i = 1; i < length; ++i)
        c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return {c, length};
}

std::string_view trim_white_space(std::string_view text)
{
    while (!text.empty()) {
        auto [c, length] = decode_at(text, 0);
        if (!core::unicode_is_white_space(c))
            break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        // Finds the start of the last character by stepping back over at most three continuation
        // bytes. U+3000 is E3 80 80, so two steps back reach its first byte.
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
               text.size() - start < 4)
            --start;
        auto [c, length] = decode_at(text, start);
        // The decoded character must end exactly where the text ends; otherwise the tail is stray
        // bytes and stays as it is.
        if (start + length != text.size() || !core::unicode_is_white_space(c))
            break;
        text.remove_suffix(length);
    }
    return text;
}

// Takes one whole character. Only ASCII punctuation gets a backslash: before a letter it would
// change the meaning, as in \d, and multi-byte characters are literal in RE2 already.
void append_escaped(std::string& out, std::string_view c)
{
    static constexpr std::string_view special = "#$&()*+-.?[\\]^{|}~";
    if (c.size() == 1 && special.find(c[0]) != std::string_view::npos)
        out += '\\';
    out += c;
}

std::optional<std::int64_t> parse_signed(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::string_view digits = text;
    if (digits.front() == '+' || digits.front() == '-')
        digits.remove_prefix(1);
    // Checked after one sign is removed, so "+-5" is refused here; otherwise dropping the plus
    // below would let it be read as -5.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::int64_t value = 0;
    // from_chars accepts a leading minus but not a plus. A number too large for 64 bits gives an
    // error and so no value.
    std::string_view parsed = text.front() == '+' ? text.substr(1) : text;
    auto [end, error] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), value);
    if (error != std::errc() || end != parsed.data() + parsed.size())
        return std::nullopt;
    return value;
}

// The index of the "}" matching the "{" at `open`, skipping escaped chars; none when missing.
std::optional<std::size_t> matching_brace(std::string_view glob, std::size_t open)
{
    // The brace at `open` raises the depth to 1, so nested pairs are passed over: in "{a{b}c}" the
    // match for index 0 is index 6, not 4.
    int depth = 0;
    for (std::size_t i = open; i < glob.size(); ++i) {
        if (glob[i] == '\\') {
            ++i;
        } else if (glob[i] == '{') {
            ++depth;
        } else if (glob[i] == '}' && --depth == 0) {
            return i;
        }
    }
    return std::nullopt;
}

// Tells "{a,b}", a choice, from "{a}", literal braces. A comma inside a nested pair belongs to
// that pair and does not count; an escaped one does not either.
bool has_top_level_comma(std::string_view inner)
{
    int depth = 0;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\')
            ++i;
        else if (inner[i] == '{')
            ++depth;
        else if (inner[i] == '}')
            --depth;
        else if (inner[i] == ',' && depth == 0)
            return true;
    }
    return false;
}

// A slash between square brackets does not count. The parser uses the answer to choose between a
// pattern tied to the config file's folder and one that may start in a folder below it.
bool glob_has_slash(std::string_view glob)
{
    bool in_class = false;
    for (char c : glob) {
        if (c == '[')
            in_class = true;
        else if (c == ']')
            in_class = false;
        else if (c == '/' && !in_class)
            return true;
    }
    return false;
}

// The text after the glob's last special character: each of those characters stands for
// itself at the end of every path the glob matches. Stopping at any special character keeps
// this a safe under-estimate for escapes, classes and braces.
std::string literal_suffix(std::string_view glob)
{
    std::size_t special = glob.find_last_of("*?[]{},\\");
    return std::string(special == std::string_view::npos ? glob : glob.substr(special + 1));
}

// Unsigned, so "-4" gives no value while "+4" gives 4. An overflowing number gives none too, and
// the caller then leaves the earlier setting alone.
std::optional<std::uint64_t> parse_number(std::string_view value)
{
    if (!value.empty() && value.front() == '+')
        value.remove_prefix(1);
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t number = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size())
        return std::nullopt;
    return number;
}

// "unset" clears what an earlier section or file set; an unknown word changes nothing.
void apply_flag(std::optional<bool>& field, std::string_view value)
{
    if (value == "true")
        field = true;
    else if (value == "false")
        field = false;
    else if (value == "unset")
        field.reset();
}

// Called once per matching property, from the weakest source to the strongest, so a later call
// overwrites an earlier one. Values are lowercased here because the parser lowercases only the
// keys; an unrecognised value keeps the earlier setting.
void apply_property(EditorConfigSettings& settings, std::string_view key, std::string_view raw)
{
    std::string value = core::ascii_lower(raw);
    if (key == "indent_style") {
        if (value == "tab")
            settings.indent_style = core::IndentKind::Tabs;
        else if (value == "space")
            settings.indent_style = core::IndentKind::Spaces;
        else if (value == "unset")
            settings.indent_style.reset();
    } else if (key == "indent_size") {
        // The word "tab" is kept as a flag without a number, since a tab_width that is applied
        // later may still change.
        if (value == "tab")
            settings.indent_size = {std::nullopt, true};
        else if (value == "unset")
            settings.indent_size = {};
        else if (std::optional<std::uint64_t> number = parse_number(value))
            settings.indent_size = {number, false};
    } else if (key == "tab_width") {
        if (value == "unset")
            settings.tab_width.reset();
        else if (std::optional<std::uint64_t> number = parse_number(value))
            settings.tab_width = number;
    } else if (key == "end_of_line") {
        if (value == "lf")
            settings.end_of_line = core::LineEnding::Lf;
        else if (value == "crlf")
            settings.end_of_line = core::LineEnding::CrLf;
        else if (value == "cr")
            settings.end_of_line = core::LineEnding::Cr;
        else if (value == "unset")
            settings.end_of_line.reset();
    } else if (key == "insert_final_newline") {
        apply_flag(settings.insert_final_newline, value);
    } else if (key == "trim_trailing_whitespace") {
        apply_flag(settings.trim_trailing_whitespace, value);
    }
}

// The path relative to the folder, its components joined with "/"; none when it does not lie
// below the folder or a component is not a plain UTF-8 name.
std::optional<std::string> relative_path(const std::filesystem::path& path,
                                         const std::filesystem::path& folder)
{
    // Purely lexical, with no file system access: "/p/src/a.c" against "/p" gives "src/a.c". A
    // path outside the folder yields ".." components and the folder itself yields ".", both
    // refused below.
    std::filesystem::path relative = path.lexically_relative(folder);
    if (relative.empty())
        return std::nullopt;
    std::string joined;
    for (const std::filesystem::path& component : relative) {
        const std::string& name = component.native();
        if (name.empty() || name == "." || name == ".." || !core::utf8_is_valid(name))
            return std::nullopt;
        if (!joined.empty())
            joined += '/';
        joined += name;
    }
    return joined;
}

// Lists the candidates nearest first: "/p/src/a.c" gives the file in "/p/src", then "/p", then
// "/". The caller depends on this order to stop at a root file.
std::vector<std::filesystem::path> candidate_files(const std::filesystem::path& path)
{
    std::vector<std::filesystem::path> candidates;
    std::optional<backend::RemoteTarget> remote = backend::remote_path_target(path);
    std::filesystem::path folder = path.parent_path();
    while (!folder.empty()) {
        // Going up from a remote path must not leave its target, or files from another machine
        // would be asked for.
        if (remote && backend::remote_path_target(folder) != remote)
            break;
        candidates.push_back(folder / ".editorconfig");
        // The root folder is its own parent, which would otherwise keep the loop going.
        std::filesystem::path parent = folder.parent_path();
        if (parent == folder)
            break;
        folder = parent;
    }
    return candidates;
}

// A rough count of the heap a parsed file holds, with room for the patterns it may compile.
std::size_t file_cost(const EditorConfigFile& file)
{
    // Patterns are compiled after the file enters the cache, while its cost is fixed on insertion,
    // so room for them is counted up front, at most editorconfig_compiled_max of them.
    constexpr std::size_t compiled_pattern_estimate = 4096;
    std::size_t bytes =
        sizeof(EditorConfigFile) + file.directory.native().capacity() +
        std::min(file.sections.size(), editorconfig_compiled_max) * compiled_pattern_estimate;
    for (const EditorConfigSection& section : file.sections) {
        // The sizeof operands are not evaluated, so front() is fine here even for an empty vector.
        bytes += sizeof(EditorConfigSection) + section.regex.capacity() +
                 section.suffix.capacity() +
                 section.ranges.capacity() * sizeof(section.ranges.front()) +
                 section.properties.capacity() * sizeof(section.properties.front());
        for (const auto& [key, value] : section.properties)
            bytes += key.capacity() + value.capacity();
    }
    return bytes;
}

// The parsed file, from the cache while its metadata is unchanged. A file that cannot be read
// is skipped (null); one that is not UTF-8 is parsed as empty, so it is not read again.
std::shared_ptr<const EditorConfigFile> load_file(const std::filesystem::path& path,
                                                  const backend::BackendMetadata& metadata,
                                                  EditorConfigCache& cache)
{
    // Without a modification time a change could not be seen: such files are read each time.
    bool cacheable = metadata.modified.has_value();
    if (cacheable) {
        if (std::shared_ptr<const EditorConfigFile> file = cache.find(path, metadata))
            return file;
    }
    // The limit is passed to the read as well, because the file can grow after its metadata was
    // taken.
    backend::IoResult<std::string> text = backend::backend_read_file(path, editorconfig_file_max);
    if (!text.ok())
        return nullptr;
    // The metadata stored with this result was taken before the read. If the file changes in
    // between, later metadata differs and the entry is no longer found.
    auto file = std::make_shared<const EditorConfigFile>(editorconfig_parse(
        core::utf8_is_valid(*text) ? std::string_view(*text) : std::string_view(),
        path.parent_path()));
    if (cacheable)
        cache.insert(path, metadata, file);
    return file;
}

} // namespace

// Walks the glob once and appends the regex for each piece, without anchors, which the parser
// adds. Each numeric range adds one capturing group and one entry to `ranges`; all other groups
// are written "(?:", so ranges[k] always belongs to group k + 1. A new capturing group elsewhere
// would break that pairing.
std::string editorconfig_glob_to_regex(std::string_view glob,
                                       std::vector<std::pair<std::int64_t, std::int64_t>>& ranges)
{
    std::string out;
    // True for an alternation entry, false for a literal brace.
    std::vector<bool> braces;
    std::size_t i = 0;
    while (i < glob.size()) {
        char c = glob[i];
        if (c == '*') {
            if (i + 1 < glob.size() && glob[i + 1] == '*') {
                if (i + 2 < glob.size() && glob[i + 2] == '/') {
                    out += "(?:.*/)?";
                    i += 3;
                } else {
                    out += ".*";
                    i += 2;
                }
            } else {
                out += "[^/]*";
                ++i;
            }
        } else if (c == '?') {
            out += "[^/]";
            ++i;
        } else if (c == '[') {
            std::size_t close = glob.find(']', i + 1);
            std::string_view members = close == std::string_view::npos
                                           ? std::string_view()
                                           : glob.substr(i + 1, close - i - 1);
            // Without a closing bracket, or with a slash inside, the bracket stands for itself and
            // the scan goes on just after it.
            if (close == std::string_view::npos || members.find('/') != std::string_view::npos) {
                out += "\\[";
                ++i;
                continue;
            }
            bool negated = !members.empty() && members.front() == '!';
            // The added slash keeps a negated class within one path component: "[!a]" becomes
            // "[^/a]", which does not match "/".
            out += negated ? "[^/" : "[";
            if (negated)
                members.remove_prefix(1);
            for (std::size_t m = 0; m < members.size();) {
                auto [ch, length] = decode_at(members, m);
                (void)ch;
                // A hyphen stays unescaped so that "[a-c]" remains a range; other special
                // characters are escaped, among them "^", which would otherwise negate the class.
                if (members[m] == '-')
                    out += '-';
                else
                    append_escaped(out, members.substr(m, length));
                m += length;
            }
            out += ']';
            i = close + 1;
        } else if (c == '\\') {
            // A backslash at the very end has nothing to escape and stands for itself.
            if (i + 1 >= glob.size()) {
                out += "\\\\";
                ++i;
            } else {
                auto [ch, length] = decode_at(glob, i + 1);
                (void)ch;
                append_escaped(out, glob.substr(i + 1, length));
                i += 1 + length;
            }
        } else if (c == '{') {
            std::optional<std::size_t> close = matching_brace(glob, i);
            if (!close) {
                out += "\\{";
                ++i;
                continue;
            }
            std::string_view inner = glob.substr(i + 1, *close - i - 1);
            // A regex cannot compare numbers, so "{1..3}" only becomes a group for any integer and
            // the bounds go to `ranges`, checked after the match. They are sorted, so "{3..1}"
            // means the same. When either side is not a number, the brace is handled as ordinary
            // below.
            if (std::size_t dots = inner.find(".."); dots != std::string_view::npos) {
                std::optional<std::int64_t> low = parse_signed(inner.substr(0, dots));
                std::optional<std::int64_t> high = parse_signed(inner.substr(dots + 2));
                if (low && high) {
                    out += "([+-]?[0-9]+)";
                    ranges.emplace_back(std::min(*low, *high), std::max(*low, *high));
                    i = *close + 1;
                    continue;
                }
            }
            // Only the opening brace is written here; the contents go through the main loop, so
            // wildcards and nested braces inside work as well. The stack remembers how the
            // matching "}" has to be written.
            bool alternation = has_top_level_comma(inner);
            out += alternation ? "(?:" : "\\{";
            braces.push_back(alternation);
            ++i;
        } else if (c == ',') {
            // The innermost open brace decides: a comma separates choices only directly inside an
            // alternation, and elsewhere it is a literal comma. "{a,b}" thus becomes "(?:a|b)".
            out += !braces.empty() && braces.back() ? "|" : ",";
            ++i;
        } else if (c == '}') {
            if (braces.empty()) {
                out += "\\}";
            } else {
                out += braces.back() ? ")" : "\\}";
                braces.pop_back();
            }
            ++i;
        } else {
            // Copies the whole character, so a multi-byte one is not split.
            auto [ch, length] = decode_at(glob, i);
            (void)ch;
            append_escaped(out, glob.substr(i, length));
            i += length;
        }
    }
    return out;
}

// Reads line by line and does not fail: lines that are neither comments, headers nor key=value
// pairs are passed over. Sections and properties keep their file order, repeated keys included,
// since applying them in order lets the last one win.
EditorConfigFile editorconfig_parse(std::string_view text, std::filesystem::path directory)
{
    EditorConfigFile file;
    file.directory = std::move(directory);
    bool in_section = false;
    // Sections that can never match still collect their properties, which are then dropped.
    bool section_usable = false;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = trim_white_space(line);
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // The previous section is complete now; one without known properties could not change
            // a setting, so it is dropped before the next is added.
            if (!file.sections.empty() && file.sections.back().properties.empty())
                file.sections.pop_back();
            std::string_view glob = line.substr(1, line.size() - 2);
            in_section = true;
            // An overlong glob adds no section. With the flag false its properties are skipped, so
            // they cannot end up in the section before it.
            section_usable = glob.size() <= editorconfig_glob_max;
            if (!section_usable)
                continue;
            EditorConfigSection section;
            bool anchored = glob_has_slash(glob);
            if (!glob.empty() && glob.front() == '/')
                glob.remove_prefix(1);
            std::string regex = editorconfig_glob_to_regex(glob, section.ranges);
            section.regex = (anchored ? "^" : "^(?:.*/)?") + regex + "$";
            section.suffix = literal_suffix(glob);
            file.sections.push_back(std::move(section));
            continue;
        }
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string key = core::ascii_lower(trim_white_space(line.substr(0, equals)));
        // Before the first header only "root" has a meaning; other keys there are ignored.
        if (!in_section) {
            if (key == "root")
                file.root = core::ascii_lower(trim_white_space(line.substr(equals + 1))) == "true";
            continue;
        }
        // section_usable is true only after a section was added under the current header, so
        // back() is that section and exists.
        if (section_usable && std::find(known_properties.begin(), known_properties.end(), key) !=
                                  known_properties.end())
            file.sections.back().properties.emplace_back(
                std::move(key), std::string(trim_white_space(line.substr(equals + 1))));
    }
    if (!file.sections.empty() && file.sections.back().properties.empty())
        file.sections.pop_back();
    file.sections.shrink_to_fit();
    // One slot per section, addressed by the same index, so this comes after the last removal;
    // sections must not be added or removed afterwards.
    file.patterns = std::make_unique<EditorConfigPatterns>(file.sections.size());
    return file;
}

EditorConfigPatterns::EditorConfigPatterns(std::size_t sections)
    : m_state(State{std::vector<std::shared_ptr<const RE2>>(sections), std::vector<bool>(sections),
                    0, 0})
{
}

std::shared_ptr<const RE2> EditorConfigPatterns::find_or_compile(std::size_t index,
                                                                 const EditorConfigSection& section)
{
    // Compiling under the lock keeps the budget exact and lets a second thread wait for the
    // pattern instead of building its own; it takes microseconds for the short globs of real
    // files, and no I/O happens there.
    return m_state.with_lock([&](State& state) -> std::shared_ptr<const RE2> {
        // Each section gets one attempt. A pattern that was refused or did not compile stays null
        // and is not tried again, so its section never matches.
        if (index >= state.patterns.size() || state.tried[index])
            return index < state.patterns.size() ? state.patterns[index] : nullptr;
        state.tried[index] = true;
        if (state.compiled == editorconfig_compiled_max ||
            state.text + section.regex.size() > editorconfig_compiled_text_max)
            return nullptr;
        // Counted before the result is known, so a regex RE2 rejects uses up budget too.
        ++state.compiled;
        state.text += section.regex.size();
        RE2::Options options;
        // The regex comes from a file's contents, so a bad one is an expected case and not worth a
        // log line.
        options.set_log_errors(false);
        options.set_max_mem(pattern_memory);
        auto pattern = std::make_shared<const RE2>(section.regex, options);
        if (pattern->ok())
            state.patterns[index] = std::move(pattern);
        // The caller gets a shared pointer and matches outside the lock; a const RE2 may be used
        // by several threads at once.
        return state.patterns[index];
    });
}

// Counts compile attempts charged to the budget, including those RE2 rejected.
std::size_t EditorConfigPatterns::compiled_count() const
{
    return m_state.with_lock([](const State& state) { return state.compiled; });
}

bool editorconfig_section_matches(const EditorConfigFile& file, std::size_t index,
                                  std::string_view relative)
{
    if (index >= file.sections.size() || !file.patterns)
        return false;
    const EditorConfigSection& section = file.sections[index];
    if (!relative.ends_with(section.suffix))
        return false;
    std::shared_ptr<const RE2> pattern = file.patterns->find_or_compile(index, section);
    if (!pattern)
        return false;
    // Group 0 is the whole match, so the groups of the ranges start at 1.
    std::size_t groups = section.ranges.size() + 1;
    std::vector<re2::StringPiece> found(groups);
    // UNANCHORED is enough because the regex carries its own "^" and "$".
    if (!pattern->Match(relative, 0, relative.size(), RE2::UNANCHORED, found.data(),
                        static_cast<int>(groups)))
        return false;
    for (std::size_t k = 0; k < section.ranges.size(); ++k) {
        const re2::StringPiece& group = found[k + 1];
        if (group.data() == nullptr)
            return false;
        // For "file{1..3}" the regex accepts both "file2" and "file7", but 7 is above the upper
        // bound 3 and is turned away here. A number too large to parse is turned away as well.
        std::optional<std::int64_t> number =
            parse_signed(std::string_view(group.data(), group.size()));
        if (!number || *number < section.ranges[k].first || *number > section.ranges[k].second)
            return false;
    }
    return true;
}

EditorConfigCache::EditorConfigCache(std::size_t max_files, std::size_t max_bytes)
    : m_max_files(max_files)
    , m_max_bytes(max_bytes)
{
}

std::shared_ptr<const EditorConfigFile>
EditorConfigCache::find(const std::filesystem::path& path, const backend::BackendMetadata& metadata)
{
    return m_state.with_lock([&](State& state) -> std::shared_ptr<const EditorConfigFile> {
        for (Entry& entry : state.entries) {
            // Equal metadata is the test for an unchanged file. An entry with older metadata is
            // passed over here and replaced by the next insert for its path.
            if (entry.path == path && entry.metadata == metadata) {
                // The counter grows with each hit and insert, so the smallest `used` marks the
                // entry unused for longest.
                entry.used = ++state.clock;
                return entry.file;
            }
        }
        return nullptr;
    });
}

void EditorConfigCache::insert(const std::filesystem::path& path,
                               const backend::BackendMetadata& metadata,
                               std::shared_ptr<const EditorConfigFile> file)
{
    std::size_t bytes = file_cost(*file);
    // A file that could not fit even in an empty cache is left out, so the eviction below always
    // ends with enough room. The caller still has its own pointer to use.
    if (bytes > m_max_bytes || m_max_files == 0)
        return;
    // Files that leave the cache are freed after the lock is released.
    std::vector<std::shared_ptr<const EditorConfigFile>> released;
    m_state.with_lock([&](State& state) {
        // Keeps the byte total in step with the entries. Erasing invalidates iterators, so each
        // one is looked up afresh before a call.
        auto drop = [&](std::vector<Entry>::iterator entry) {
            state.bytes -= entry->bytes;
            released.push_back(std::move(entry->file));
            state.entries.erase(entry);
        };
        auto same = std::find_if(state.entries.begin(), state.entries.end(),
                                 [&](const Entry& entry) { return entry.path == path; });
        // The old entry for this path goes first, so there is one entry per path and its bytes do
        // not force out others.
        if (same != state.entries.end())
            drop(same);
        while (!state.entries.empty() &&
               (state.entries.size() >= m_max_files || state.bytes + bytes > m_max_bytes)) {
            // Evicts the least recently used entry: with `used` values 5 and 9, the one with 5
            // goes.
            drop(std::min_element(state.entries.begin(), state.entries.end(),
                                  [](const Entry& a, const Entry& b) { return a.used < b.used; }));
        }
        state.bytes += bytes;
        state.entries.push_back({path, metadata, std::move(file), bytes, ++state.clock});
    });
}

std::size_t EditorConfigCache::file_count() const
{
    return m_state.with_lock([](const State& state) { return state.entries.size(); });
}

EditorConfigSettings editorconfig_for_path(const std::filesystem::path& path)
{
    // The one cache of the process: document loads on any thread share what they parsed. It is
    // never destroyed, since a background load may still run while the process exits.
    static EditorConfigCache* const cache = std::make_unique<EditorConfigCache>().release();
    return editorconfig_for_path(path, *cache);
}

EditorConfigSettings editorconfig_for_path(const std::filesystem::path& path,
                                           EditorConfigCache& cache)
{
    EditorConfigSettings settings;
    std::vector<std::filesystem::path> candidates = candidate_files(path);
    // One call for all candidates, so a path on a slow backend is not asked folder by folder.
    // Results are read by the same index as the candidates.
    std::vector<backend::IoResult<backend::BackendMetadata>> metadata =
        backend::backend_metadata_many(candidates);
    std::vector<std::shared_ptr<const EditorConfigFile>> files;
    for (std::size_t i = 0; i < candidates.size() && i < metadata.size(); ++i) {
        if (!metadata[i].ok() || metadata[i]->kind == backend::FileKind::Directory ||
            metadata[i]->size > editorconfig_file_max)
            continue;
        std::shared_ptr<const EditorConfigFile> file =
            load_file(candidates[i], *metadata[i], cache);
        if (!file)
            continue;
        files.push_back(std::move(file));
        // The root file itself still counts; only the folders above it are left out.
        if (files.back()->root)
            break;
    }
    // Farthest file first, so the nearest has the last word: indent_size 2 in the outer folder and
    // 4 in the inner one gives 4. Within a file, later sections win in the same way.
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        // Globs are relative to the folder of their own file, so the path is worked out anew for
        // each file.
        std::optional<std::string> relative = relative_path(path, (*file)->directory);
        if (!relative)
            continue;
        for (std::size_t index = 0; index < (*file)->sections.size(); ++index) {
            if (!editorconfig_section_matches(**file, index, *relative))
                continue;
            for (const auto& [key, value] : (*file)->sections[index].properties)
                apply_property(settings, key, value);
        }
    }
    return settings;
}

} // namespace quorv::editor
