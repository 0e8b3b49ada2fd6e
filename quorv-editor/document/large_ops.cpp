/*
 * Reads lines and char ranges of a text held as a rope or as a large text backed by a file, and
 * builds a few editing operations on those reads. The bulk readers share scan_lines, which picks
 * the walker for the text's form and feeds a handler line by line until the handler stops it.
 * Range reads go through doc_slice_checked, where a large text's pieces are joined and short or
 * failed file reads become failures. Operations that need the whole text turn a large one away
 * before reading. Documents are taken as const, so edits and motions are returned for the caller
 * to apply.
 */
#include "quorv-editor/document/large_ops.h"

#include "quorv-core/editing/dispatch.h"
#include "quorv-core/editing/rows.h"
#include "quorv-core/editing/transform/unicode_escape.h"
#include "quorv-core/text/large_text.h"
#include "quorv-core/text/line_splitter.h"
#include "quorv-editor/document/rope_line_reader.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <span>

namespace quorv::editor {

namespace {

enum class ScanStep : bool {
    Continue,
    Stop,
};

// One line of a bulk scan: its text without the ending, or none when it is longer than the
// scan's cap and was not read.
using ScanHandler = std::function<ScanStep(std::uint64_t line, std::optional<std::string_view>)>;

// Bytes of a large text's line with its ending, from the piece table alone.
std::uint64_t large_line_span_bytes(const core::LargeText& large, std::uint64_t line)
{
    // Both ends are line starts, so a line after `line` has to exist; scan_large_lines asks only
    // about lines before the last one.
    const core::LargeLineStart a = large.line_to_char(LineIndex(line));
    const core::LargeLineStart b = large.line_to_char(LineIndex(line + 1));
    const std::vector<core::LargePiece>& pieces = large.pieces();
    if (a.piece == b.piece)
        return b.byte - a.byte;
    // A line that crosses pieces is the tail of the first, the whole pieces between and the head
    // of the last. From byte 10 of a 30-byte piece, over a 7-byte piece, to byte 5 of the next: 20
    // + 7 + 5 = 32.
    std::uint64_t bytes = pieces[a.piece].byte_length - a.byte;
    for (std::size_t p = a.piece + 1; p < b.piece && p < pieces.size(); ++p)
        bytes += pieces[p].byte_length;
    return bytes + b.byte;
}

// The handler's view points into one string that is refilled for each line, so a handler must copy
// what it wants to keep.
void scan_rope_lines(const core::Rope& rope, std::uint64_t first, std::uint64_t cap,
                     const ScanHandler& handler)
{
    if (first >= rope.len_lines())
        return;
    // One pass over the chunks: asking the rope for each line by index searches the tree and
    // counts through a chunk every time, which made the highlighter's catch-up after each key
    // cost more than painting the frame.
    RopeLineReader reader(rope, LineIndex(first));
    // The limit stays one below the largest size_t so that `keep + 1` cannot wrap to zero.
    const std::size_t keep = static_cast<std::size_t>(
        std::min<std::uint64_t>(cap, std::numeric_limits<std::size_t>::max() - 1));
    std::string line_text;
    bool cut = false;
    for (std::uint64_t line = first; reader.next_capped(line_text, keep + 1, cut); ++line) {
        const bool too_long = cut || line_text.size() > keep;
        const std::optional<std::string_view> text =
            too_long ? std::nullopt : std::optional<std::string_view>(line_text);
        if (handler(line, text) == ScanStep::Stop)
            return;
    }
}

void scan_large_lines(const core::LargeText& large, std::uint64_t first, std::uint64_t cap,
                      const ScanHandler& handler)
{
    // The span includes the line ending, so the threshold leaves room for it: a 40,008-byte line
    // with CR LF spans 40,010 bytes and must still be read. A 40,009-byte line also passes this
    // coarse test and is turned down below by the size of its text.
    std::uint64_t threshold = cap + 4;
    if (large.has_capped_lines())
        threshold = std::min(threshold, large.line_byte_cap());
    // Line feeds separate lines, so their count is also the index of the last line. That line has
    // no following start to measure against, hence the strict comparison in the loop.
    const std::uint64_t last = large.line_feeds();
    std::uint64_t line = first;
    // Lines too long to read at the start are passed over through the line index; the walk
    // below jumps over the later ones itself.
    while (line < last && large_line_span_bytes(large, line) > threshold) {
        if (handler(line, std::nullopt) == ScanStep::Stop)
            return;
        ++line;
    }
    if (line > last)
        return;
    // One byte more than the threshold lets a line's cut text tell that the line was longer.
    core::LineSplitter splitter(
        line, CharIndex(0), threshold + 1, [&](const core::SplitLine& split) {
            const std::string_view text =
                core::line_bytes_to_string(split.bytes, split.line_feed, split.cap, *split.scratch);
            // Both tests are needed: the raw bytes show a line that was cut, and the text without
            // its ending shows one that fits the threshold but exceeds the cap.
            const bool too_long = split.bytes.size() > threshold || text.size() > cap;
            const ScanStep step = handler(
                split.line, too_long ? std::nullopt : std::optional<std::string_view>(text));
            return step == ScanStep::Stop ? core::WalkStep::Stop : core::WalkStep::Continue;
        });
    core::large_walk_lines(large, LineIndex(line), splitter);
}

// Hands the lines from `first` on to the handler until it stops or the text ends.
void scan_lines(const core::DocText& text, LineIndex first, std::uint64_t cap,
                const ScanHandler& handler)
{
    if (const core::Rope* rope = text.find_rope())
        scan_rope_lines(*rope, first.value(), cap, handler);
    else
        scan_large_lines(*text.find_large(), first.value(), cap, handler);
}

std::string_view trim_ascii_tail(std::string_view line)
{
    // Form feed counts as blank here but not in is_edge_blank. An all-blank line gives an empty
    // view.
    const std::size_t end = line.find_last_not_of(" \t\n\f\r");
    return end == std::string_view::npos ? std::string_view() : line.substr(0, end + 1);
}

bool is_edge_blank(char32_t c)
{
    return c == U'\t' || c == U'\n' || c == U'\r' || c == U' ';
}

Failure truncated_read()
{
    return Failure::message("editor-large-original-truncated");
}

// Raw bytes [from, to) of one piece; a failed or short read of the file is reported.
Result<void> append_piece_bytes(const core::LargeText& large, std::size_t index, std::uint64_t from,
                                std::uint64_t to, std::string& out)
{
    const core::LargePiece& piece = large.pieces()[index];
    to = std::min(to, piece.byte_length);
    if (from >= to)
        return {};
    if (piece.in_edit_buffer) {
        out += large.edit_bytes(piece.byte_offset + from, to - from);
        return {};
    }
    const core::OriginalFile& original = large.original();
    const std::uint64_t offset = piece.byte_offset + from;
    // Piece offsets are compared with the text's own length; base_offset is added only for the
    // reader, which counts from the start of its source.
    if (offset + (to - from) > original.byte_length)
        return truncated_read();
    const std::size_t base = out.size();
    // The string is grown first and filled in place, so after a failure `out` holds an unfilled
    // tail and must be dropped, as large_slice_checked does.
    out.resize(base + (to - from));
    std::uint64_t got = 0;
    // One read may return fewer bytes than asked, so reading goes on from `got`. Zero bytes means
    // the source ended early; without that check the loop would never finish.
    while (got < to - from) {
        Result<std::size_t> read =
            original.reader->read_at(original.base_offset + offset + got,
                                     std::span<char>(out.data() + base + got, (to - from) - got));
        if (!read)
            return std::move(read).failure();
        if (*read == 0)
            return truncated_read();
        got += *read;
    }
    return {};
}

Result<std::string> large_slice_checked(const core::LargeText& large, CharIndex start,
                                        CharIndex end)
{
    const CharIndex length = large.len_chars();
    // A reversed range becomes empty rather than swapped: start 9 and end 4 both turn into 4. A
    // caller with an unordered pair has to sort it first, as escape_non_ascii does.
    start = std::min(std::min(start, end), length);
    end = std::min(end, length);
    if (start >= end)
        return std::string();
    const core::LargePiecePos first = large.char_to_piece(start);
    const core::LargePiecePos last = large.char_to_piece(end);
    std::string bytes;
    // Only the first and last pieces are taken in part; when they are the same piece, it is cut at
    // both ends in one pass.
    for (std::size_t p = first.piece; p <= last.piece && p < large.pieces().size(); ++p) {
        const std::uint64_t from = p == first.piece ? first.byte : 0;
        const std::uint64_t to = p == last.piece ? last.byte : large.pieces()[p].byte_length;
        QUORV_TRY_VOID(append_piece_bytes(large, p, from, to, bytes));
    }
    // Positions inside the file come from reads as well; when those came back short the
    // range read is shorter than asked, which the char count shows.
    if (core::utf8_count_chars(bytes) != (end - start).value())
        return truncated_read();
    if (core::utf8_is_valid(bytes))
        return bytes;
    std::string decoded;
    core::utf8_decode_lossy(bytes, decoded);
    return decoded;
}

// The edge char of a large text's line, reading blocks from the chosen end.
Result<std::optional<char32_t>> large_line_edge_char(const core::DocText& text, LineIndex line,
                                                     LineEdge edge)
{
    const core::LargeText& large = *text.find_large();
    constexpr std::uint64_t block_chars = 4096;
    // The line's whole span, ending included (its chars count as blanks): the line's own
    // length stops at the text's line byte cap.
    const core::CharSpan span = core::doc_line_char_span(text, line);
    const CharIndex start = span.start;
    const CharIndex end = span.end;
    CharIndex at = edge == LineEdge::First ? start : end;
    // `at` moves inward from the chosen edge, one block per pass. For a line over chars 100 to
    // 9,100, the search for the last char reads [5,004, 9,100), then [908, 5,004), then [100,
    // 908), and stops at the first block with a non-blank char.
    while (edge == LineEdge::First ? at < end : at > start) {
        // The block size is compared before it is subtracted, since the unsigned position would
        // wrap near the start of the text.
        const CharIndex from =
            edge == LineEdge::First
                ? at
                : CharIndex(std::max(start.value(),
                                     at.value() > block_chars ? at.value() - block_chars : 0));
        const CharIndex to =
            edge == LineEdge::First ? std::min(end, at + CharIndex(block_chars)) : at;
        QUORV_TRY(const std::string block, large_slice_checked(large, from, to));
        const core::RopeSlice view = core::RopeSlice::borrowed(block);
        core::RopeChars chars =
            view.chars_at(edge == LineEdge::First ? CharIndex(0) : view.len_chars());
        while (std::optional<char32_t> c = edge == LineEdge::First ? chars.next() : chars.prev()) {
            if (!is_edge_blank(*c))
                return std::optional<char32_t>(c);
        }
        at = edge == LineEdge::First ? to : from;
    }
    return std::optional<char32_t>();
}

Failure whole_file_refusal()
{
    return Failure::message("editor-large-whole-file");
}

} // namespace

TextThroughLine doc_text_through_line(const core::DocText& text, LineIndex target)
{
    TextThroughLine result;
    scan_lines(text, LineIndex(0), scan_line_cap, [&](std::uint64_t line, auto content) {
        const std::size_t size = content ? content->size() : 0;
        // The line and its line feed must both fit. This test comes before the target check, so a
        // target line that does not fit leaves target_offset empty.
        if (result.text.size() + size + 1 > text_collection_limit)
            return ScanStep::Stop;
        if (line == target.value())
            result.target_offset = result.text.size();
        if (content)
            result.text += *content;
        // The line feed is added even to a last line that has none of its own.
        result.text.push_back('\n');
        return line >= target.value() ? ScanStep::Stop : ScanStep::Continue;
    });
    return result;
}

std::optional<LineIndex> front_matter_end_line(const core::DocText& text, LineIndex last)
{
    std::optional<LineIndex> found;
    if (last.value() < 1)
        return found;
    scan_lines(text, LineIndex(1), scan_line_cap, [&](std::uint64_t line, auto content) {
        if (line > last.value())
            return ScanStep::Stop;
        if (content && trim_ascii_tail(*content) == "---") {
            found = LineIndex(line);
            return ScanStep::Stop;
        }
        return ScanStep::Continue;
    });
    return found;
}

bool hl_input_append(HighlightInput& input, std::optional<std::string_view> line,
                     bool another_follows, std::size_t budget)
{
    const std::size_t size = line ? line->size() : 0;
    // The new size is settled before anything is appended, so a refusal leaves the input
    // unchanged. The line feed counts only when it will be written, which lets an empty last line
    // fit a budget of 0.
    const std::size_t grown = input.text.size() + size + (another_follows ? 1 : 0);
    if (grown > budget)
        return false;
    HighlightInputLine record;
    record.start = input.text.size();
    if (line)
        input.text += *line;
    record.end = input.text.size();
    record.not_read = !line;
    // The byte test comes first and spares counting the chars of a line that is too long anyway.
    // An unread line has size 0 and so stays highlightable.
    record.highlightable = size <= core::scratch_line_cap &&
                           (!line || core::utf8_count_chars(*line) <= core::scratch_line_char_cap);
    input.lines.push_back(record);
    if (another_follows)
        input.text.push_back('\n');
    return true;
}

std::uint64_t hl_scan_lines(HighlightInput& input, const core::DocText& text, LineIndex first,
                            LineIndex end, core::ScratchLineRules rules, std::size_t budget)
{
    input.clear(first.value());
    const std::uint64_t count = core::text_len_lines(text);
    const std::uint64_t stop = std::min<std::uint64_t>(end.value(), count);
    if (first.value() >= stop)
        return 0;
    const bool wide = rules.block_comments || rules.long_bracket_comments;
    // The wider cap lets longer lines through whole; hl_input_append then marks those over the
    // ordinary limits as not highlightable.
    const std::uint64_t cap = wide ? core::scratch_wide_line_cap : core::scratch_line_cap;
    std::uint64_t appended = 0;
    scan_lines(text, first, cap, [&](std::uint64_t line, std::optional<std::string_view> content) {
        if (line >= stop)
            return ScanStep::Stop;
        // This asks about the whole text, not about `end`, so a range that stops midway still
        // closes with a line feed.
        const bool follows = line + 1 < count;
        bool ok = false;
        if (!content) {
            // Without long-line rules a stand-in empty line is an ordinary empty line.
            ok = wide ? hl_input_append(input, std::nullopt, follows, budget)
                      : hl_input_append(input, std::string_view(), follows, budget);
        } else if (!wide && core::utf8_count_chars(*content) > core::scratch_line_char_cap) {
            ok = hl_input_append(input, std::string_view(), follows, budget);
        } else {
            ok = hl_input_append(input, content, follows, budget);
        }
        if (!ok)
            return ScanStep::Stop;
        ++appended;
        // Stopping on the last wanted line saves fetching the next one only to turn it down.
        return line + 1 >= stop ? ScanStep::Stop : ScanStep::Continue;
    });
    return appended;
}

Result<std::string> doc_slice_checked(const core::DocText& text, CharIndex start, CharIndex end)
{
    if (const core::LargeText* large = text.find_large())
        return large_slice_checked(*large, start, end);
    return core::text_slice_to_string(text, start, end);
}

Result<std::optional<char32_t>> line_edge_char(const core::DocText& text, LineIndex line,
                                               LineEdge edge)
{
    if (text.is_large())
        return large_line_edge_char(text, line, edge);
    return core::text_line_edge_char(text, line, edge == LineEdge::Last);
}

Result<std::optional<core::HistoryEntry>> escape_non_ascii(const core::Document& doc, CharIndex a,
                                                           CharIndex b)
{
    const bool whole = a == b;
    // Equal ends stand for the whole text, so only that form is refused; a real range of a large
    // text is still read and escaped.
    if (whole && doc.text.is_large())
        return whole_file_refusal();
    const CharIndex start = whole ? CharIndex(0) : std::min(a, b);
    const CharIndex end = whole ? core::text_len_chars(doc.text) : std::max(a, b);
    QUORV_TRY(const std::string range, doc_slice_checked(doc.text, start, end));
    // The range's chars count from 0, so its start goes along to place them in the document. The
    // pair a, b is passed unsorted and keeps the selection's direction.
    return core::escape_unicode(range, start, core::SelRange{a, b}, *doc.clock);
}

core::JsonReformatResult doc_reformat_json(const core::Document& doc, CharIndex a, CharIndex b,
                                           const core::JsonReformatRequest& request)
{
    if (doc.text.is_large())
        return whole_file_refusal();
    return core::json_reformat_range(doc.text, a, b, request, *doc.clock);
}

std::optional<CharIndex> wrapped_row_bounds(const core::Document& doc, RowEdge edge)
{
    const std::optional<core::WrapLayout>& wrap = doc.fold_layout.wrap;
    if (!wrap)
        return std::nullopt;
    const CharIndex caret = std::min(doc.selection.head, core::text_len_chars(doc.text));
    const LineIndex line = core::text_char_to_line(doc.text, caret);
    if (core::wrap_find_line(doc.fold_layout, line.value()) == nullptr)
        return std::nullopt;
    const CharIndex line_start = core::text_line_to_char(doc.text, line);
    const std::uint64_t column = (caret - line_start).value();
    const std::uint64_t row = core::wrap_row_of_column(doc, line.value(), column);
    const core::WrapRowSpan span = core::wrap_row_span(doc, line.value(), row);
    if (edge == RowEdge::Start) {
        if (row == 0)
            return std::nullopt;
        const CharIndex row_start = line_start + CharIndex(span.start);
        // With the caret already at the row's start, none is returned so that caret_motion_target
        // falls through to the ordinary motion. Otherwise a repeated Home would never leave the
        // row.
        if (row_start == caret)
            return std::nullopt;
        return row_start;
    }
    // Column span.end already belongs to the next row, so the caret stops one char earlier: a row
    // over columns 6 to 9 has span.end 10 and gives 9.
    if (!span.last)
        return line_start + CharIndex(span.end - 1);
    return line_start + core::text_line_len_chars(doc.text, line);
}

core::SelRange caret_motion_target(const core::Document& doc, const core::EditorAction& motion)
{
    if (motion.kind == core::ActionKind::Home || motion.kind == core::ActionKind::End) {
        const RowEdge edge = motion.kind == core::ActionKind::Home ? RowEdge::Start : RowEdge::End;
        if (std::optional<CharIndex> bound = wrapped_row_bounds(doc, edge)) {
            const bool extend = motion.select == core::Select::Extend;
            // Extending keeps the anchor and moves only the head; a plain motion puts both on the
            // bound and so drops the selection.
            return core::SelRange{extend ? doc.selection.anchor : *bound, *bound};
        }
    }
    return core::doc_caret_motion(doc, motion);
}

} // namespace quorv::editor
