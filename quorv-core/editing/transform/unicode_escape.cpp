#include "quorv-core/editing/transform/unicode_escape.h"

#include "quorv-core/editing/edit.h"
#include "quorv-core/text/number_text.h"
#include "quorv-core/text/utf8.h"

#include <vector>

namespace quorv::core {

namespace {

std::optional<std::uint32_t> hex4(std::span<const char32_t> chars, std::size_t at)
{
    if (at + 4 > chars.size())
        return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const std::optional<std::uint32_t> digit = hex_digit_value(chars[at + k]);
        if (!digit)
            return std::nullopt;
        value = value * 16 + *digit;
    }
    return value;
}

std::optional<std::uint32_t> escape_value(std::span<const char32_t> chars, std::size_t at)
{
    // Positions out of range give nothing, so a caller may probe past the end, as the search for a
    // low surrogate does.
    if (at + 1 >= chars.size() || chars[at] != '\\' || chars[at + 1] != 'u')
        return std::nullopt;
    return hex4(chars, at + 2);
}

// Tells which chars may replace their escape; a zero width space (U+200B), say, would vanish from
// view once decoded. A plain space and U+00A0 pass as visible.
bool is_visible(char32_t c)
{
    return !(c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x61C || c == 0x180E ||
             (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
             (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB));
}

struct EscapeRun {
    std::size_t start = 0;
    std::string removed;
    std::string inserted;
};

void edit_list_push_shifted(std::vector<Edit>& edits, std::int64_t& delta, CharIndex range_start,
                            EscapeRun run)
{
    const auto start = static_cast<std::int64_t>(range_start.value() + run.start) + delta;
    delta += static_cast<std::int64_t>(utf8_char_count(run.inserted)) -
             static_cast<std::int64_t>(utf8_char_count(run.removed));
    edits.push_back({std::move(run.removed), std::move(run.inserted),
                     CharIndex(static_cast<std::size_t>(start))});
}

// Collects adjacent conversions into runs and turns each run into one edit.
class RunCollector {
public:
    explicit RunCollector(CharIndex range_start)
        : m_range_start(range_start)
    {
    }

    // The index counts just for the first conversion of a run and adjacency is not checked, so the
    // caller must close() at whatever it leaves unconverted.
    void add(std::size_t index, std::string_view removed, std::string_view inserted)
    {
        if (!m_open)
            m_open = EscapeRun{index, {}, {}};
        m_open->removed += removed;
        m_open->inserted += inserted;
    }

    void close()
    {
        if (m_open)
            edit_list_push_shifted(m_edits, m_delta, m_range_start, std::move(*m_open));
        // Moving from the optional's value leaves it engaged, so without the reset the next add()
        // would extend the finished run.
        m_open.reset();
    }

    std::vector<Edit> finish()
    {
        close();
        return std::move(m_edits);
    }

private:
    CharIndex m_range_start;
    std::optional<EscapeRun> m_open;
    std::vector<Edit> m_edits;
    std::int64_t m_delta = 0;
};

std::optional<HistoryEntry> entry_from(std::vector<Edit> edits, SelRange selection,
                                       const MonotonicClock& clock)
{
    if (edits.empty())
        return std::nullopt;
    HistoryEntry entry;
    entry.after_primary = rebase_selection_over_edits(selection, edits);
    entry.edits = std::move(edits);
    entry.before_primary = selection;
    entry.time = clock.now();
    entry.kind = EntryKind::Other;
    return entry;
}

std::string chars_to_utf8(std::span<const char32_t> chars)
{
    std::string out;
    for (char32_t c : chars)
        utf8_push(out, c);
    return out;
}

} // namespace

std::optional<DecodedEscape> unicode_escape_decode_at(std::span<const char32_t> chars,
                                                      std::size_t index, AllowAscii allow_ascii)
{
    const auto value = escape_value(chars, index);
    if (!value)
        return std::nullopt;
    DecodedEscape decoded{*value, 6};
    // A high surrogate needs the escape of a low one directly behind it: D83D and DE00 give 0x3D *
    // 0x400 + 0x200 + 0x10000 = 0x1F600, 12 chars long. A lone half of either kind stays escaped.
    if (*value >= 0xD800 && *value <= 0xDBFF) {
        const auto low = escape_value(chars, index + 6);
        if (!low || *low < 0xDC00 || *low > 0xDFFF)
            return std::nullopt;
        decoded = {(*value - 0xD800) * 0x400 + (*low - 0xDC00) + 0x10000, 12};
    } else if (*value >= 0xDC00 && *value <= 0xDFFF) {
        return std::nullopt;
    }
    if (!is_visible(decoded.c) || (decoded.c < 0x80 && allow_ascii == AllowAscii::No))
        return std::nullopt;
    return decoded;
}

std::string unicode_escapes_decode_text(std::string_view text)
{
    if (text.find("\\u") == std::string_view::npos)
        return std::string(text);
    const std::vector<char32_t> chars = utf8_decode_all(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < chars.size()) {
        if (chars[i] == '\\' && i + 1 < chars.size() && chars[i + 1] == '\\') {
            out += "\\\\";
            i += 2;
            continue;
        }
        if (auto decoded = unicode_escape_decode_at(chars, i, AllowAscii::No)) {
            utf8_push(out, decoded->c);
            i += decoded->length;
            continue;
        }
        utf8_push(out, chars[i]);
        ++i;
    }
    return out;
}

std::string unicode_escapes_encode_text(std::string_view text, EscapeCase hex_case,
                                        EscapeLatin1 latin1)
{
    const char32_t limit = latin1 == EscapeLatin1::Yes ? 0xFF : 0x7F;
    std::string out;
    out.reserve(text.size());
    // Length of the backslash run that out currently ends with. Before a char to be escaped, a
    // single backslash gives way to the escape, whereas two form a complete pair and stay.
    std::size_t backslashes = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = utf8_decode(text, pos);
        if (c > limit) {
            // An odd run of backslashes would escape the escape: the file form drops one.
            if (backslashes % 2 == 1)
                out.pop_back();
            push_utf16_escapes(out, c, hex_case);
            backslashes = 0;
            continue;
        }
        utf8_push(out, c);
        backslashes = c == '\\' ? backslashes + 1 : 0;
    }
    return out;
}

std::optional<HistoryEntry> unescape_unicode(std::string_view range, CharIndex range_start,
                                             SelRange selection, const MonotonicClock& clock)
{
    const std::vector<char32_t> chars = utf8_decode_all(range);
    RunCollector runs(range_start);
    std::size_t i = 0;
    while (i < chars.size()) {
        if (chars[i] == '\\' && i + 1 < chars.size() && chars[i + 1] == '\\') {
            runs.close();
            i += 2;
            continue;
        }
        if (auto decoded = unicode_escape_decode_at(chars, i, AllowAscii::Yes)) {
            std::string inserted;
            utf8_push(inserted, decoded->c);
            // The removed text is rebuilt from the source chars, not from the value, so hex digits
            // keep the case they were typed in.
            runs.add(i, chars_to_utf8(std::span(chars).subspan(i, decoded->length)), inserted);
            i += decoded->length;
            continue;
        }
        runs.close();
        ++i;
    }
    return entry_from(runs.finish(), selection, clock);
}

std::optional<HistoryEntry> escape_unicode(std::string_view range, CharIndex range_start,
                                           SelRange selection, const MonotonicClock& clock)
{
    const std::vector<char32_t> chars = utf8_decode_all(range);
    RunCollector runs(range_start);
    std::size_t i = 0;
    while (i < chars.size()) {
        if (chars[i] == '\\') {
            std::size_t g = 0;
            while (i + g < chars.size() && chars[i + g] == '\\')
                ++g;
            const bool followed_by_non_ascii = i + g < chars.size() && chars[i + g] > 0x7F;
            if (g % 2 == 1 && followed_by_non_ascii) {
                if (g == 1) {
                    runs.add(i, "\\", "\\u005C");
                    ++i;
                } else {
                    runs.close();
                    i += g - 1;
                }
                continue;
            }
            runs.close();
            i += g;
            continue;
        }
        if (chars[i] > 0x7F) {
            std::string removed;
            utf8_push(removed, chars[i]);
            std::string inserted;
            // A char above U+FFFF takes two escapes, 12 chars for one, which the collector's delta
            // accounts for.
            push_utf16_escapes(inserted, chars[i], EscapeCase::Upper);
            runs.add(i, removed, inserted);
            ++i;
            continue;
        }
        runs.close();
        ++i;
    }
    return entry_from(runs.finish(), selection, clock);
}

} // namespace quorv::core
