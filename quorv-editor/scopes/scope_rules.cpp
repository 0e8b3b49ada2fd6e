/*
 * Decides line by line whether a scope starts, reading only a limited number of lines around the
 * one asked about, except for white lines below a Markdown heading. Code lines are judged by
 * comparing their indentation with the next line that is neither blank, comment nor continuation;
 * Markdown lines by heading level and fences. The lookup for a scope's header passes this start
 * rule to the shared block header logic as a callback. Lines come through a small buffer that
 * suits walks in one direction, and a text it hands out lasts until the next read.
 */
#include "quorv-editor/scopes/scope_rules.h"

#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/indent.h"
#include "quorv-core/text/large_text.h"
#include "quorv-core/text/line_splitter.h"
#include "quorv-core/text/utf8.h"
#include "quorv-search/matcher.h"

#include <algorithm>

namespace quorv::editor {

namespace {

// Four UTF-8 chars take at most 16 bytes, the size of the array in LineHead; a larger count needs
// a larger array.
constexpr std::size_t k_head_chars = 4;
constexpr std::uint8_t k_max_heading_level = 6;

/// A block finder over the scope-start rule, for the shared header rules (only whether a
/// block starts matters to them).
BlockFinder starts_finder(const core::DocText& text, const core::EditLanguage& language,
                          std::uint64_t tab_width)
{
    // The text and the language are captured by reference, so the finder must not outlive the call
    // it is made for. The one-line range only says that a block starts here.
    return [&text, &language, tab_width](LineIndex line,
                                         const LineFlag& flag) -> std::optional<core::LineRange> {
        if (!scope_starts_at_line(text, language, line.value(), tab_width, flag))
            return std::nullopt;
        return core::LineRange{line.value(), line.value()};
    };
}

bool markdown_starts_at_line(const core::DocText& text, std::uint64_t line)
{
    ScopeLines lines(text);
    const std::optional<std::uint8_t> level = markdown_heading_level(lines.line(line));
    if (!level)
        return false;
    // The fence test may read up to 10,000 lines, so it runs only once the line is known to look
    // like a heading.
    if (line > 0 && markdown_inside_fence(text, line))
        return false;
    // The section must hold something before the next heading of its level or above.
    for (std::uint64_t next = line + 1; next < lines.count(); ++next) {
        const std::string_view content = lines.line(next);
        if (line_is_white(content))
            continue;
        const std::optional<std::uint8_t> next_level = markdown_heading_level(content);
        // The first non-white line decides: below "# A", plain text or "## B" makes a scope, while
        // another "# B" leaves the section empty.
        return !next_level || *next_level > *level;
    }
    return false;
}

} // namespace

LineHead line_head(std::string_view line)
{
    std::size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    LineHead head;
    for (std::size_t chars = 0; chars < k_head_chars && at < line.size(); ++chars) {
        // The length is cut at the end of the line, so a char whose last bytes are missing is not
        // read past it.
        const std::size_t length = std::min(search::utf8_lead_length(line, at), line.size() - at);
        std::copy_n(line.data() + at, length, head.bytes.data() + head.length);
        head.length = static_cast<std::uint8_t>(head.length + length);
        at += length;
    }
    return head;
}

// The result points into the head, which must live as long as the view is used; a temporary head
// lasts to the end of the full expression.
std::string_view line_head_text(const LineHead& head)
{
    const std::string_view text(head.bytes.data(), head.length);
    return core::utf8_is_valid(text) ? text : std::string_view();
}

bool head_is_comment(std::string_view head, std::span<const std::string> line_comments)
{
    // Also covers blank lines and heads that are not valid UTF-8, and keeps the calls to front()
    // below off an empty view.
    if (head.empty())
        return false;
    for (const std::string& token : line_comments) {
        // An empty token would be a prefix of every head and turn all lines into comments.
        if (!token.empty() && head.starts_with(token))
            return true;
    }
    return head.front() == '#' || head.front() == '*' || head.starts_with("/*");
}

bool line_is_white(std::string_view line)
{
    std::size_t at = 0;
    while (at < line.size()) {
        // Decoding moves the position on, so the loop advances by whole chars.
        if (!core::unicode_is_white_space(core::utf8_decode(line, at)))
            return false;
    }
    return true;
}

bool line_is_blank(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

std::optional<std::uint8_t> markdown_heading_level(std::string_view line)
{
    std::size_t hashes = 0;
    while (hashes < line.size() && line[hashes] == '#')
        ++hashes;
    if (hashes == 0 || hashes > k_max_heading_level)
        return std::nullopt;
    // "#" alone and "# x" are headings, "#x" is not.
    if (hashes < line.size() && line[hashes] != ' ' && line[hashes] != '\t')
        return std::nullopt;
    return static_cast<std::uint8_t>(hashes);
}

bool markdown_is_fence_line(std::string_view line)
{
    std::size_t at = 0;
    while (at < line.size()) {
        // Decodes on a copy of the position, so that `at` stays on the first char that is not
        // white space.
        std::size_t next = at;
        if (!core::unicode_is_white_space(core::utf8_decode(line, next)))
            break;
        at = next;
    }
    const std::string_view rest = line.substr(at);
    return rest.starts_with("```") || rest.starts_with("~~~");
}

bool scope_language_is_markdown(const core::EditLanguage& language)
{
    return language.id == "markdown";
}

std::string scope_line_text(const core::DocText& text, std::uint64_t line)
{
    if (const core::LargeText* large = text.find_large())
        return *core::large_line_prefix(*large, LineIndex(line), k_scope_line_bytes).find_owned();
    const CharIndex start = core::text_line_to_char(text, LineIndex(line));
    return core::text_slice_to_string(text, start,
                                      start + core::text_line_len_chars(text, LineIndex(line)));
}

ScopeLines::ScopeLines(const core::DocText& text)
    : m_text(text)
    , m_count(core::text_len_lines(text))
{
}

// Serves a line from the buffer when it is there. Otherwise a rope gives just that line, while a
// large text loads a run that contains it.
std::string_view ScopeLines::line(std::uint64_t line)
{
    constexpr std::uint64_t run = 64;
    if (line >= m_count)
        return {};
    // The first comparison must come before the subtraction, which would wrap around for a line
    // above the buffer.
    if (line >= m_first && line - m_first < m_lines.size())
        return m_lines[line - m_first];
    if (const core::Rope* rope = m_text.find_rope()) {
        // The reader stands on the line after the last one it gave. Asking for that line continues
        // it; any other line needs a new reader.
        if (!m_reader || m_reader_line != line) {
            m_reader.emplace(*rope, LineIndex(line));
            m_reader_line = line;
        }
        m_first = line;
        m_lines.resize(1);
        m_reader->next(m_lines.front());
        ++m_reader_line;
        return m_lines.front();
    }
    const bool upward = !m_lines.empty() && line < m_first;
    const std::uint64_t first = upward ? (line + 1 > run ? line + 1 - run : 0) : line;
    load_large(first, std::min(m_count, first + run));
    if (line - m_first < m_lines.size())
        return m_lines[line - m_first];
    // The walk gave fewer lines than asked for; read the one line directly.
    m_first = line;
    m_lines.assign(1, scope_line_text(m_text, line));
    return m_lines.front();
}

// Replaces the buffer with the lines from `first` up to but not including `end`; the text must be
// a large one.
void ScopeLines::load_large(std::uint64_t first, std::uint64_t end)
{
    const core::LargeText& large = *m_text.find_large();
    const std::uint64_t cap = large.has_capped_lines()
                                  ? std::min(large.line_byte_cap(), k_scope_line_bytes)
                                  : k_scope_line_bytes;
    m_first = first;
    m_lines.clear();
    core::LineSplitter splitter(
        first, large.line_to_char(LineIndex(first)).chr, cap, [&](const core::SplitLine& split) {
            m_lines.emplace_back(core::line_bytes_to_string(split.bytes, split.line_feed, split.cap,
                                                            *split.scratch));
            // Stops on the last wanted line itself, so the walk does not go on to the line at
            // `end`.
            return split.line + 1 >= end ? core::WalkStep::Stop : core::WalkStep::Continue;
        });
    core::large_walk_lines(large, LineIndex(first), splitter);
}

bool markdown_inside_fence(const core::DocText& text, std::uint64_t line)
{
    const std::uint64_t from = line > k_scope_fence_window ? line - k_scope_fence_window : 0;
    ScopeLines lines(text);
    bool inside = false;
    for (std::uint64_t l = from; l < line; ++l) {
        if (markdown_is_fence_line(lines.line(l)))
            inside = !inside;
    }
    return inside;
}

bool scope_starts_at_line(const core::DocText& text, const core::EditLanguage& language,
                          std::uint64_t line, std::uint64_t tab_width, const LineFlag& continuation)
{
    if (scope_language_is_markdown(language))
        return markdown_starts_at_line(text, line);
    ScopeLines lines(text);
    const std::string_view content = lines.line(line);
    // Blank lines, comments and continuations open no scope, whatever follows them.
    if (line_is_blank(content) ||
        head_is_comment(line_head_text(line_head(content)), language.line_comments) ||
        continuation(LineIndex(line)))
        return false;
    const std::uint64_t indent = core::leading_blanks_width(content, tab_width);
    const std::uint64_t last = std::min(lines.count(), line + 1 + k_scope_body_window);
    for (std::uint64_t next = line + 1; next < last; ++next) {
        const std::string_view body = lines.line(next);
        if (line_is_blank(body) ||
            head_is_comment(line_head_text(line_head(body)), language.line_comments) ||
            continuation(LineIndex(next)))
            continue;
        // The first code line found settles the answer: one at the same or a smaller indent means
        // no scope, even if deeper lines come later.
        return core::leading_blanks_width(body, tab_width) > indent;
    }
    return false;
}

std::optional<std::uint64_t> scope_at_line(const core::DocText& text,
                                           const core::EditLanguage& language, std::uint64_t line,
                                           std::uint64_t tab_width, const LineFlag& continuation)
{
    if (line >= core::text_len_lines(text))
        return std::nullopt;
    // The block logic calls the finder for the lines it considers, so the header may differ from
    // the line asked about.
    const std::optional<LineIndex> header = block_start_at_line(
        text, LineIndex(line), tab_width, continuation, starts_finder(text, language, tab_width));
    if (!header)
        return std::nullopt;
    return header->value();
}

} // namespace quorv::editor
