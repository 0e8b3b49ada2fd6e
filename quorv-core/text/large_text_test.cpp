#include "quorv-core/text/large_text.h"

#include "quorv-core/testing/code_points.h"
#include "quorv-core/text/large_index.h"
#include "quorv-core/text/line_splitter.h"
#include "quorv-core/text/text_line.h"

#include <algorithm>
#include <latch>
#include <random>
#include <thread>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

// Unwraps the result without checking it, so use this for input whose indexing is expected to
// succeed. A small cap makes lines count as capped without needing huge input.
LargeText large_from(std::string bytes, std::uint64_t cap = large_line_byte_cap)
{
    IndexOptions options;
    options.line_byte_cap = cap;
    Result<LargeText> text =
        large_index_file(std::make_shared<MemoryByteSource>(std::move(bytes)), options);
    return std::move(text).value();
}

// The text as code points; lines break at LF only.
struct Model {
    // One element per code point, so an index into this string equals the CharIndex value of the
    // same place in the LargeText.
    std::u32string chars;

    // The leading 0 gives even an empty text one line, and a text that ends in LF gets an empty
    // last line: "a\n" gives {0, 2}.
    std::vector<std::size_t> line_starts() const
    {
        std::vector<std::size_t> starts{0};
        for (std::size_t i = 0; i < chars.size(); ++i) {
            if (chars[i] == U'\n')
                starts.push_back(i + 1);
        }
        return starts;
    }

    // Line text without its LF and without a CR before that LF.
    std::u32string line_text(const std::vector<std::size_t>& starts, std::size_t line) const
    {
        bool last = line + 1 == starts.size();
        std::size_t end = last ? chars.size() : starts[line + 1] - 1;
        std::u32string text = chars.substr(starts[line], end - starts[line]);
        // On the last line a CR is not followed by LF, so it is ordinary text and stays.
        if (!last && !text.empty() && text.back() == U'\r')
            text.pop_back();
        return text;
    }
};

// The alphabet mixes chars of one to four UTF-8 bytes, so char and byte offsets drift apart, and
// has CR and LF as separate entries, so edits can form or break CR LF pairs.
std::u32string random_text(std::mt19937& rng, std::size_t length)
{
    static const char32_t alphabet[] = {U'a', U'b',  U'c', U' ', U'\r', U'\n',
                                        U'é', U'中', U'😀', U'x', U'y',  U'z'};
    std::u32string text;
    for (std::size_t i = 0; i < length; ++i)
        text.push_back(alphabet[rng() % std::size(alphabet)]);
    return text;
}

// An original file with short lines and a few long ones, so that checkpoints of both kinds
// are passed through.
std::u32string random_original(std::mt19937& rng)
{
    std::u32string text;
    for (int line = 0; line < 3000; ++line) {
        std::size_t length = line % 700 == 5 ? 90000 : rng() % 40;
        std::u32string part = random_text(rng, length);
        // Without this, a random LF would break up a long line. The text therefore has exactly
        // 3000 LFs and, counting the empty one at the end, 3001 lines.
        std::erase(part, U'\n');
        text += part;
        text += rng() % 5 == 0 ? U"\r\n" : U"\n";
    }
    return text;
}

// Collects lines from `first` to the end through the line walk instead of single look-ups, and
// checks that the reported numbers go up by one without gaps. The default cap is far above the
// line lengths used here, so it cuts nothing.
std::vector<std::u32string> walk_all(const LargeText& text, std::uint64_t first,
                                     std::uint64_t cap = 1 << 30)
{
    std::vector<std::u32string> lines;
    std::uint64_t expected_line = first;
    LineSplitter splitter(first, CharIndex(0), cap, [&](const SplitLine& line) {
        EXPECT_EQ(line.line, expected_line);
        ++expected_line;
        std::string_view content =
            line_bytes_to_string(line.bytes, line.line_feed, line.cap, *line.scratch);
        // Stores decoded code points rather than the view, so the result does not depend on the
        // scratch buffer once the callback returns.
        lines.push_back(testing::code_points_of(content));
        return WalkStep::Continue;
    });
    large_walk_lines(text, LineIndex(first), splitter);
    return lines;
}

// ASSERT macros return from this function only, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
// stop the test as well. It draws from the caller's engine, so changing the number of probes also
// changes the edits that follow.
void expect_matches(const LargeText& text, const Model& model, std::mt19937& rng)
{
    ASSERT_EQ(text.len_chars().value(), model.chars.size());
    std::vector<std::size_t> starts = model.line_starts();
    ASSERT_EQ(text.len_lines(), starts.size());
    for (int probe = 0; probe < 12; ++probe) {
        // The + 1 lets a probe hit the position just past the last char, which is valid for
        // look-ups and for empty slices.
        std::size_t at = rng() % (model.chars.size() + 1);
        SCOPED_TRACE(at);
        // upper_bound gives the first start after `at`, and the line before that one holds it.
        // With starts {0, 3, 5} and at 3 it points to index 2, so the line is 1. The first start
        // is 0, so the subtraction cannot go below zero.
        std::size_t line =
            static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) -
                                     starts.begin()) -
            1;
        ASSERT_EQ(text.char_to_line(CharIndex(at)).value(), line);
        std::size_t end = std::min(model.chars.size(), at + rng() % 300);
        ASSERT_EQ(text.slice_to_string(CharIndex(at), CharIndex(end)),
                  testing::utf8_of(model.chars.substr(at, end - at)));
        ASSERT_EQ(text.slice_len_bytes(CharIndex(at), CharIndex(end)),
                  testing::utf8_of(model.chars.substr(at, end - at)).size());
    }
    for (int probe = 0; probe < 12; ++probe) {
        std::size_t line = rng() % starts.size();
        SCOPED_TRACE(line);
        ASSERT_EQ(text.line_to_char(LineIndex(line)).chr.value(), starts[line]);
        std::u32string expected = model.line_text(starts, line);
        // The length leaves out the line ending, just as the line text does.
        ASSERT_EQ(text.line_len_chars(LineIndex(line)).value(), expected.size());
        ASSERT_EQ(*text.line_text(LineIndex(line)).find_owned(), testing::utf8_of(expected));
    }
}

// Text and model get the same change in each step and are compared right after it, so a mismatch
// points to the step that caused it.
TEST(LargeText, MatchesModelUnderRandomEditsAndSnapshotsKeepTheirText)
{
    std::mt19937 rng(11);
    Model model{random_original(rng)};
    LargeText text = large_from(testing::utf8_of(model.chars));
    ASSERT_TRUE(text.is_unedited());
    // Guards the test itself: if the original gave too few checkpoints of either kind, the
    // comparisons could pass without going through them.
    ASSERT_GT(text.original().line_checkpoints.size(), 5u);
    ASSERT_GT(text.original().mid_line_checkpoints.size(), 2u);
    ASSERT_NO_FATAL_FAILURE(expect_matches(text, model, rng));

    LargeText snapshot = text;
    Model snapshot_model = model;
    for (int step = 0; step < 120; ++step) {
        std::size_t length = model.chars.size();
        std::size_t at = rng() % (length + 1);
        // Removal and insertion are drawn separately, so a step may insert, delete, replace or do
        // nothing. The removed count is clipped to the chars left after `at`.
        std::size_t removed = rng() % 3 == 0 ? std::min<std::size_t>(length - at, rng() % 200) : 0;
        std::u32string inserted = rng() % 4 == 0 ? U"" : random_text(rng, 1 + rng() % 20);
        text.apply_change(CharIndex(at), CharIndex(removed), testing::utf8_of(inserted));
        model.chars.replace(at, removed, inserted);
        // Typing right after the last insertion.
        if (!inserted.empty() && rng() % 2 == 0) {
            std::size_t caret = at + inserted.size();
            // Counted after the insertion and before the extra char. Typing right behind the last
            // insertion must extend its piece, so the count has to stay the same.
            std::size_t pieces = text.pieces().size();
            text.apply_change(CharIndex(caret), CharIndex(0), "q");
            model.chars.insert(caret, U"q");
            ASSERT_EQ(text.pieces().size(), pieces);
        }
        ASSERT_NO_FATAL_FAILURE(expect_matches(text, model, rng));
        // This copy already holds the pieces of many edits, and 59 more steps change `text` before
        // the copy is compared.
        if (step == 60) {
            // A snapshot keeps reading its own text while the original is edited.
            snapshot = text;
            snapshot_model = model;
        }
    }
    ASSERT_NO_FATAL_FAILURE(expect_matches(snapshot, snapshot_model, rng));
    // Sharing is tested in the other direction too: an edit to the copy must show in the copy and
    // leave `text` as it was.
    snapshot.apply_change(CharIndex(0), CharIndex(0), "snap");
    snapshot_model.chars.insert(0, U"snap");
    ASSERT_NO_FATAL_FAILURE(expect_matches(snapshot, snapshot_model, rng));
    ASSERT_NO_FATAL_FAILURE(expect_matches(text, model, rng));

    std::vector<std::size_t> starts = model.line_starts();
    // The probes above sample a few lines; this walk compares every line of the edited text.
    std::vector<std::u32string> walked = walk_all(text, 0);
    ASSERT_EQ(walked.size(), starts.size());
    for (std::size_t line = 0; line < starts.size(); ++line)
        ASSERT_EQ(walked[line], model.line_text(starts, line)) << line;
}

TEST(LargeText, LookUpsAroundRememberedPositionsMatchTheModel)
{
    // Look-ups cluster around places, before and after positions found earlier, and a copy
    // shares what the original found.
    std::mt19937 rng(11);
    Model model{random_original(rng)};
    const LargeText text = large_from(testing::utf8_of(model.chars));
    const LargeText copy = text;
    // Computed once, which holds because neither text is edited in this test.
    const std::vector<std::size_t> starts = model.line_starts();
    const std::int64_t offsets[] = {0, 1, -1, -63, -64, -65, 700, -700, 5000, -5000};
    for (int round = 0; round < 300; ++round) {
        const auto center = static_cast<std::int64_t>(rng() % model.chars.size());
        std::vector<std::int64_t> order(std::begin(offsets), std::end(offsets));
        // The shuffle makes look-ups reach a place from before and from after, at short and long
        // distances, in changing order.
        std::shuffle(order.begin(), order.end(), rng);
        for (std::int64_t offset : order) {
            // Clamped as signed numbers, since a center near the start can give a negative
            // position: 10 - 64 is -54 and becomes 0.
            const auto at = static_cast<std::size_t>(std::clamp<std::int64_t>(
                center + offset, 0, static_cast<std::int64_t>(model.chars.size())));
            SCOPED_TRACE(at);
            // Even offsets read through `text` and odd ones through `copy`, so both take turns
            // around the same center. Negative odd offsets go to `copy` as well, because -63 % 2
            // is -1, not 0.
            const LargeText& reader = offset % 2 == 0 ? text : copy;
            const auto line = static_cast<std::size_t>(
                std::upper_bound(starts.begin(), starts.end(), at) - starts.begin() - 1);
            ASSERT_EQ(reader.char_to_line(CharIndex(at)).value(), line);
            const std::size_t end = std::min(model.chars.size(), at + 3);
            ASSERT_EQ(reader.slice_to_string(CharIndex(at), CharIndex(end)),
                      testing::utf8_of(model.chars.substr(at, end - at)));
        }
    }
}

TEST(LargeText, SnapshotReadsOnAnotherThreadWhileOriginalIsEdited)
{
    std::string bytes;
    for (int i = 0; i < 5000; ++i)
        bytes += "row " + std::to_string(i) + "\n";
    LargeText text = large_from(bytes);
    // Edited before the copy is made, so the snapshot covers typed text as well as the file's own
    // bytes.
    text.apply_change(CharIndex(0), CharIndex(0), "head\n");
    LargeText snapshot = text;
    std::latch started(1);
    std::string seen;
    std::thread reader([&] {
        started.count_down();
        for (int round = 0; round < 10; ++round)
            seen = snapshot.slice_to_string(CharIndex(0), snapshot.len_chars());
    });
    // Waits until the reader thread is running, which makes it likely, though not certain, that
    // reads and edits overlap.
    started.wait();
    // Position 5 is just after "head\n", and each step moves one char on, so this is typing at an
    // advancing caret.
    for (int i = 0; i < 300; ++i)
        text.apply_change(CharIndex(5 + static_cast<std::size_t>(i)), CharIndex(0), "t");
    // `seen` is written by the reader thread, so it may be read only after the join.
    reader.join();
    EXPECT_EQ(seen, "head\n" + bytes);
}

TEST(LargeText, EditShapes)
{
    LargeText text = large_from("hello\nworld\n");
    // Typing three chars at the advancing caret makes one piece.
    text.apply_change(CharIndex(2), CharIndex(0), "a");
    text.apply_change(CharIndex(3), CharIndex(0), "b");
    text.apply_change(CharIndex(4), CharIndex(0), "c");
    // The pieces are "he", "abc" and "llo\nworld\n".
    EXPECT_EQ(text.pieces().size(), 3u);
    EXPECT_EQ(text.slice_to_string(CharIndex(0), text.len_chars()), "heabcllo\nworld\n");
    // Typing at the start always makes a new piece.
    text.apply_change(CharIndex(0), CharIndex(0), "<");
    EXPECT_EQ(text.pieces().size(), 4u);
    EXPECT_TRUE(text.pieces().front().in_edit_buffer);
    // Deleting exactly one whole piece needs no split.
    text.apply_change(CharIndex(0), CharIndex(1), "");
    EXPECT_EQ(text.pieces().size(), 3u);
    // Inserting a line feed inside an original piece: three pieces there, one more line.
    LargeText other = large_from("abcdef");
    other.apply_change(CharIndex(3), CharIndex(0), "\n");
    EXPECT_EQ(other.pieces().size(), 3u);
    // There is one entry more than there are pieces: 0 before the first, then the running total
    // after "abc", "\n" and "def".
    EXPECT_EQ(other.cumulative_line_feeds(), (std::vector<std::uint64_t>{0, 0, 1, 1}));
    EXPECT_EQ(*other.line_text(LineIndex(1)).find_owned(), "def");
    // Deleting to the end drops every piece from the split point on.
    other.apply_change(CharIndex(2), other.len_chars() - CharIndex(2), "");
    EXPECT_EQ(other.pieces().size(), 1u);
    // The end lies past the two chars left, and the slice stops at the end of the text.
    EXPECT_EQ(other.slice_to_string(CharIndex(0), CharIndex(10)), "ab");
}

TEST(LargeText, EmptyFileAndLineEdges)
{
    LargeText empty = large_from("");
    EXPECT_TRUE(empty.pieces().empty());
    // With no pieces just the leading 0 remains, so the last entry still gives the total number of
    // chars.
    EXPECT_EQ(empty.cumulative_chars(), std::vector<std::uint64_t>{0});
    EXPECT_EQ(empty.len_lines(), 1u);
    EXPECT_EQ(empty.line_to_char(LineIndex(0)).chr.value(), 0u);
    // Here the piece index equals the number of pieces, so a caller must not use it to index
    // pieces() without a check.
    EXPECT_EQ(empty.char_to_piece(CharIndex(0)).piece, 0u);
    EXPECT_EQ(empty.line_len_chars(LineIndex(0)).value(), 0u);

    LargeText text = large_from("ab\r\ncd\r");
    EXPECT_EQ(*text.line_text(LineIndex(0)).find_owned(), "ab");
    EXPECT_EQ(*text.line_text(LineIndex(1)).find_owned(), "cd\r");
    // A position past the end gives the last line rather than an error.
    EXPECT_EQ(text.char_to_line(CharIndex(100)).value(), 1u);
    EXPECT_EQ(text.original().first_line_ending, 1);

    // A line start at the very end of a piece is offset 0 of the next piece.
    LargeText split = large_from("ab\ncd");
    // This makes the pieces "ab\n", "X" and "cd". Char 3 is both the end of piece 0 and the start
    // of piece 1, and the look-up must choose piece 1.
    split.apply_change(CharIndex(3), CharIndex(0), "X");
    LargeLineStart start = split.line_to_char(LineIndex(1));
    EXPECT_EQ(start.piece, 1u);
    EXPECT_EQ(start.byte, 0u);
    EXPECT_EQ(start.chr.value(), 3u);
}

TEST(LargeText, InvalidBytesCountOneCharPerSequence)
{
    // The literals are split because a hex escape takes in every hex digit after it, and "b" and
    // "c" are hex digits.
    std::string bytes = "a\xFF"
                        "b\n\xE4\xB8"
                        "c\n";
    LargeText text = large_from(bytes);
    EXPECT_FALSE(text.original().valid_utf8);
    EXPECT_EQ(text.len_chars().value(), 7u);
    EXPECT_EQ(text.line_len_chars(LineIndex(0)).value(), 3u);
    EXPECT_EQ(*text.line_text(LineIndex(0)).find_owned(), "a\uFFFDb");
    EXPECT_EQ(*text.line_text(LineIndex(1)).find_owned(), "\uFFFDc");
    EXPECT_EQ(text.slice_to_string(CharIndex(1), CharIndex(3)), "\uFFFDb");
    EXPECT_EQ(text.line_to_char(LineIndex(1)).chr.value(), 4u);

    // Removing what stood between a lead byte and its continuation bytes makes one char.
    LargeText joined = large_from("\xE4"
                                  "a\x80\x80\n");
    // Afterwards the lead byte ends one piece and its continuation bytes begin the next. Chars
    // therefore cannot be counted piece by piece: the three bytes must read as U+4000, which
    // leaves two chars with the LF.
    joined.apply_change(CharIndex(1), CharIndex(1), "");
    EXPECT_EQ(joined.len_chars().value(), 2u);
    EXPECT_EQ(joined.line_len_chars(LineIndex(0)).value(), 1u);
    EXPECT_EQ(*joined.line_text(LineIndex(0)).find_owned(), "\u4000");
    EXPECT_EQ(joined.slice_to_string(CharIndex(0), CharIndex(1)), "\u4000");
    EXPECT_EQ(joined.line_to_char(LineIndex(1)).chr.value(), 2u);
}

// Char starts of bytes read one decoding step at a time, and the end.
std::vector<std::size_t> step_starts(std::string_view bytes)
{
    // Char i covers the bytes from starts[i] up to starts[i + 1], and the end added last makes
    // this hold for the final char too. "a\xC3\xA9" gives {0, 1, 3}, so the char count is the size
    // minus one.
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < bytes.size(); at += utf8_step(bytes, at).length)
        starts.push_back(at);
    starts.push_back(bytes.size());
    return starts;
}

TEST(LargeText, CountsMatchDecodedBytesWhateverTheEdits)
{
    // Lead and continuation bytes are separate entries, so joining them at random gives whole,
    // cut-off and stray sequences, and edits can turn one kind into another.
    static const char* const file_bits[] = {"\xE4", "\x80", "\xF0", "\x90", "\xC3",
                                            "\xA9", "a",    "\n",   "\r",   "é"};
    static const char* const typed[] = {"a", "é", "\n", "\r\n", "中"};
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::string bytes;
        for (int i = 0; i < 300; ++i)
            bytes += file_bits[rng() % std::size(file_bits)];
        LargeText text = large_from(bytes);
        for (int step = 0; step < 150; ++step) {
            // Worked out anew in each step, because an edit can join or split sequences at its
            // borders and so change char starts outside the edited range.
            std::vector<std::size_t> starts = step_starts(bytes);
            std::size_t chars = starts.size() - 1;
            std::size_t at = rng() % (chars + 1);
            std::size_t removed = std::min<std::size_t>(chars - at, rng() % 4);
            std::string inserted = rng() % 3 == 0 ? typed[rng() % std::size(typed)] : "";
            text.apply_change(CharIndex(at), CharIndex(removed), inserted);
            bytes.replace(starts[at], starts[at + removed] - starts[at], inserted);

            // The pieces must hold the raw bytes, with invalid ones unchanged; replacement chars
            // appear when text is read out, which the comparison with `decoded` checks.
            std::string kept;
            for (std::size_t p = 0; p < text.pieces().size(); ++p)
                kept += text.piece_bytes(p, 0, text.pieces()[p].byte_length);
            ASSERT_EQ(kept, bytes) << "step " << step;
            std::string decoded;
            utf8_decode_lossy(bytes, decoded);
            ASSERT_EQ(text.len_chars().value(), utf8_count_chars(bytes)) << "step " << step;
            ASSERT_EQ(text.slice_to_string(CharIndex(0), text.len_chars()), decoded);
            Model model{testing::code_points_of(decoded)};
            std::vector<std::size_t> lines = model.line_starts();
            ASSERT_EQ(text.len_lines(), lines.size());
            for (std::size_t line = 0; line < lines.size(); ++line) {
                std::u32string expected = model.line_text(lines, line);
                ASSERT_EQ(text.line_to_char(LineIndex(line)).chr.value(), lines[line]);
                ASSERT_EQ(*text.line_text(LineIndex(line)).find_owned(),
                          testing::utf8_of(expected));
                ASSERT_EQ(text.line_len_chars(LineIndex(line)).value(), expected.size());
            }
        }
    }
}

// Joins the raw bytes of the pieces. Unlike slice_to_string it does no decoding, so it also shows
// differences between invalid sequences that would read as the same replacement char.
std::string all_bytes(const LargeText& text)
{
    std::string bytes;
    for (std::size_t p = 0; p < text.pieces().size(); ++p)
        bytes += text.piece_bytes(p, 0, text.pieces()[p].byte_length);
    return bytes;
}

// Random non-overlapping replacements over a text of `chars` chars, as a producer hands them
// over: ascending with each start counting the ones before it, or descending.
std::vector<std::pair<LargeReplace, std::string>> random_batch(std::mt19937& rng,
                                                               std::uint64_t chars, bool ascending)
{
    static const char* const typed[] = {"", "a", "é", "\n", "\r", "\r\n", "中", "\n\r", "😀x"};
    std::vector<std::uint64_t> cuts;
    const std::size_t count = 2 + rng() % 12;
    // After sorting, the cuts are used in pairs, so the ranges may touch but cannot overlap.
    for (std::size_t i = 0; i < 2 * count; ++i)
        cuts.push_back(rng() % (chars + 1));
    std::sort(cuts.begin(), cuts.end());
    std::vector<std::pair<LargeReplace, std::string>> batch;
    std::int64_t shift = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::string inserted = typed[rng() % std::size(typed)];
        // Removals start empty now and then, so that inserts meet at one position.
        const std::uint64_t end = rng() % 4 == 0 ? cuts[2 * i] : cuts[2 * i + 1];
        LargeReplace r{CharIndex(cuts[2 * i]), CharIndex(end - cuts[2 * i]), {}};
        // An ascending start must count the length changes before it. If chars 2 to 4 become "a",
        // shift is 1 - 2 = -1, and a range that began at 10 now starts at 9. In descending order
        // the earlier replacements lie further on, so original positions still hold.
        if (ascending)
            r.start = CharIndex(
                static_cast<std::uint64_t>(static_cast<std::int64_t>(r.start.value()) + shift));
        shift += static_cast<std::int64_t>(utf8_count_chars(inserted)) -
                 static_cast<std::int64_t>(r.removed.value());
        batch.emplace_back(r, std::move(inserted));
    }
    if (!ascending)
        std::reverse(batch.begin(), batch.end());
    return batch;
}

TEST(LargeText, BatchEqualsTheSameReplacementsOneByOne)
{
    static const char* const file_bits[] = {"\xE4", "\x80", "\xC3", "\xA9", "a", "\n", "\r", "é"};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // Valid originals with CR LF endings, and a few that hold invalid bytes.
        std::string original;
        if (seed % 4 == 0) {
            for (int i = 0; i < 400; ++i)
                original += file_bits[rng() % std::size(file_bits)];
        } else {
            std::u32string text;
            for (int line = 0; line < 200; ++line) {
                std::u32string part = random_text(rng, rng() % 30);
                std::erase(part, U'\n');
                text += part + (rng() % 3 == 0 ? U"\r\n" : U"\n");
            }
            original = testing::utf8_of(text);
        }
        // Both begin with the same bytes and are not reset between rounds, so later batches meet
        // the pieces left by earlier ones.
        LargeText batched = large_from(original);
        LargeText single = large_from(original);
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(round);
            const LargeText before = batched;
            const std::string before_bytes = all_bytes(batched);
            auto batch = random_batch(rng, batched.len_chars().value(), rng() % 2 == 0);
            // A lone lead byte can join with a continuation byte that ends up after it, so some
            // batches change chars beyond their own ranges.
            if (rng() % 10 == 0)
                batch[rng() % batch.size()].second = "\xC3";
            std::vector<LargeReplace> replaces;
            for (auto& [r, inserted] : batch) {
                r.inserted = inserted;
                replaces.push_back(r);
                // Applied in batch order, because each start assumes that the replacements before
                // it are already done.
                single.apply_change(r.start, r.removed, r.inserted);
            }
            batched.apply_batch(replaces);

            ASSERT_EQ(all_bytes(batched), all_bytes(single));
            ASSERT_EQ(batched.len_chars(), single.len_chars());
            ASSERT_EQ(batched.len_lines(), single.len_lines());
            // The running totals must agree with the reported length after a batch as well.
            ASSERT_EQ(batched.cumulative_chars().back(), batched.len_chars().value());
            for (std::size_t line = 0; line < single.len_lines(); ++line) {
                ASSERT_EQ(batched.line_to_char(LineIndex(line)).chr,
                          single.line_to_char(LineIndex(line)).chr);
                ASSERT_EQ(*batched.line_text(LineIndex(line)).find_owned(),
                          *single.line_text(LineIndex(line)).find_owned());
            }
            for (int probe = 0; probe < 20; ++probe) {
                const CharIndex at(rng() % (single.len_chars().value() + 1));
                ASSERT_EQ(batched.char_to_line(at), single.char_to_line(at));
                const CharIndex end = std::min(single.len_chars(), at + CharIndex(rng() % 50));
                ASSERT_EQ(batched.slice_to_string(at, end), single.slice_to_string(at, end));
            }
            // A snapshot taken before the batch keeps the text it saw.
            ASSERT_EQ(all_bytes(before), before_bytes);
        }
    }
}

TEST(LargeText, LongLinesAreCutAtTheCapOnACharBoundary)
{
    // Cap of 10 bytes; the long line's 10th byte is inside a three-byte char.
    std::string bytes = "short\n" + std::string(8, 'a') + "中中中\nnext\n";
    LargeText text = large_from(bytes, 10);
    EXPECT_TRUE(text.has_capped_lines());
    EXPECT_EQ(*text.line_text(LineIndex(1)).find_owned(), std::string(8, 'a'));
    // The length is that of the cut line, 8 chars, and not the 11 the file has there.
    EXPECT_EQ(text.line_len_chars(LineIndex(1)).value(), 8u);
    EXPECT_EQ(*text.line_text(LineIndex(2)).find_owned(), "next");
    EXPECT_EQ(*text.line_prefix(LineIndex(1), 4).find_owned(), "aaaa");

    std::vector<std::string> seen;
    // The splitter gets the same cap as the index, so the walk cuts the line where the look-up
    // does.
    LineSplitter splitter(0, CharIndex(0), 10, [&](const SplitLine& line) {
        seen.push_back(
            std::to_string(line.line) + ":" +
            std::string(line_bytes_to_string(line.bytes, line.line_feed, line.cap, *line.scratch)));
        return WalkStep::Continue;
    });
    large_walk_lines(text, LineIndex(0), splitter);
    // The last entry is the empty line after the final LF.
    EXPECT_EQ(seen, (std::vector<std::string>{"0:short", "1:aaaaaaaa", "2:next", "3:"}));
}

TEST(LargeText, LineTextLeavesOutOnlyTheCrOfItsEnding)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::uint64_t cap;
        std::size_t insert_at;
        std::string inserted;
        // Passed to line_prefix. Where the limit falls just after a CR, the prefix drops that CR
        // if an LF follows and keeps it otherwise.
        std::uint64_t limit;
        std::string prefix;
        std::string line;
    };
    const std::uint64_t no_cap = large_line_byte_cap;
    // In the cases with cap 4, "abc\r" fills the cap exactly, so whether the CR stays depends on
    // the byte beyond the cut. An LF typed there makes the line "abc"; a "z" typed there leaves
    // "abc\r". In "lf in the next piece" that byte is in another piece.
    const Case cases[] = {
        {"lone cr at the cut", "ab\rcd\n", no_cap, 0, "", 3, "ab\r", "ab\rcd"},
        {"cr lf in one piece", "x\r\ny\n", no_cap, 0, "", 2, "x", "x"},
        {"lf in the next piece", "x\r", no_cap, 2, "\ny", 2, "x", "x"},
        {"lone cr before the end", "x\ry\n", no_cap, 0, "", 2, "x\r", "x\ry"},
        {"capped with a lone cr", "abc\rdef\nshort\n", 4, 0, "", 4, "abc\r", "abc\r"},
        {"capped line ends in cr lf", "abc\r\n0123456789\n", 4, 0, "", 4, "abc", "abc"},
        {"capped, lf typed after the cr", "abc\r0123456789\n", 4, 4, "\n", 4, "abc", "abc"},
        {"capped, other char typed after the cr", "abc\r0123456789\n", 4, 4, "z", 4, "abc\r",
         "abc\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LargeText text = large_from(c.bytes, c.cap);
        if (!c.inserted.empty())
            text.apply_change(CharIndex(c.insert_at), CharIndex(0), c.inserted);
        EXPECT_EQ(*text.line_prefix(LineIndex(0), c.limit).find_owned(), c.prefix);
        EXPECT_EQ(*text.line_text(LineIndex(0)).find_owned(), c.line);
        // The line walk that feeds wrapping and search sees the same text.
        std::vector<std::u32string> walked = walk_all(text, 0, text.line_byte_cap());
        ASSERT_FALSE(walked.empty());
        EXPECT_EQ(testing::utf8_of(walked.front()), c.line);
    }
}

// Reads normally until start_failing() is called, so a text can be indexed first and lose part of
// its file afterwards.
class FailingSource final : public ByteSource {
public:
    FailingSource(std::string bytes, std::uint64_t fail_from)
        : m_bytes(std::move(bytes))
        , m_fail_from(fail_from)
    {
    }
    Result<std::size_t> read_at(std::uint64_t offset, std::span<char> buffer) const override
    {
        if (m_failing && offset >= m_fail_from)
            return Failure::message("editor-large-read-failed", {{"reason", "test"}});
        // A read that begins before the limit sees bytes only up to it. With a limit of 100, a
        // read of 20 bytes at 90 finds 10, and the next one, at 100, fails.
        std::uint64_t limit = m_failing ? m_fail_from : m_bytes.size();
        return MemoryByteSource(m_bytes.substr(0, limit)).read_at(offset, buffer);
    }
    // Reports the full size even while failing, so the loss shows up only in reads.
    Result<std::uint64_t> size() const override { return std::uint64_t{m_bytes.size()}; }
    void start_failing() { m_failing = true; }

private:
    std::string m_bytes;
    std::uint64_t m_fail_from = 0;
    bool m_failing = false;
};

TEST(LargeText, ReadErrorsGiveShorterResultsNotFailures)
{
    std::string bytes;
    for (int i = 0; i < 20000; ++i)
        bytes += "line " + std::to_string(i) + "\n";
    auto source = std::make_shared<FailingSource>(bytes, bytes.size() / 2);
    Result<LargeText> indexed = large_index_file(source);
    ASSERT_TRUE(indexed.ok());
    source->start_failing();
    LargeText& text = *indexed;
    EXPECT_EQ(*text.line_text(LineIndex(1)).find_owned(), "line 1");
    std::string all = text.slice_to_string(CharIndex(0), text.len_chars());
    EXPECT_EQ(all, bytes.substr(0, bytes.size() / 2));
    EXPECT_LT(text.line_text(LineIndex(19999)).find_owned()->size(), 12u);
    EXPECT_LE(text.char_to_line(text.len_chars() - CharIndex(1)).value(), 19999u);

    // Indexing has to report the error, unlike the look-ups above: a text built from half a file
    // would look complete.
    Result<LargeText> failed = large_index_file(source);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.failure().id(), "editor-large-read-failed");
}

} // namespace
} // namespace quorv::core
