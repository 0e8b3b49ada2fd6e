/*
 * Checks the rope against a plain array of code points. The random tests apply the same edits to a
 * Rope and to a Model, then compare text, lengths and the conversions between chars, bytes, UTF-16
 * units and lines. One checker probes random positions, the other the places where chunks meet,
 * since a CR LF pair split between two chunks must still count as one break. The later tests use
 * fixed texts whose answers can be counted by hand. The random engines start from fixed seeds, so
 * a failing seed and step can be run again.
 */
#include "quorv-core/text/rope.h"

#include "quorv-core/testing/code_points.h"
#include "quorv-core/text/utf8.h"

#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

// A plain model of the text: code points, and everything derived by brute force.
struct Model {
    std::u32string chars;

    static std::size_t utf8_length(char32_t c)
    {
        // The limits are those of UTF-8: é (U+00E9) takes 2 bytes, 中 (U+4E2D) takes 3 and 😀
        // (U+1F600) takes 4.
        return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }

    // Bytes and UTF-16 units before every position.
    void count_prefixes(std::vector<std::size_t>& bytes, std::vector<std::size_t>& units) const
    {
        // Both lists start with 0 and end with the total, so they hold one entry more than there
        // are chars and the position after the last char can be looked up too. "a😀" gives bytes
        // {0, 1, 5} and units {0, 1, 3}.
        bytes.assign(1, 0);
        units.assign(1, 0);
        for (char32_t c : chars) {
            bytes.push_back(bytes.back() + utf8_length(c));
            // Chars from 0x10000 up need a surrogate pair in UTF-16.
            units.push_back(units.back() + (c >= 0x10000 ? 2 : 1));
        }
    }

    std::vector<std::size_t> line_starts() const
    {
        // Even an empty text has one line. A break at the very end adds a start equal to the
        // text's length, which stands for an empty last line.
        std::vector<std::size_t> starts{0};
        for (std::size_t i = 0; i < chars.size(); ++i) {
            // The CR of a pair is skipped and the LF after it records the start, so the pair
            // counts once: "a\r\nb" gives {0, 3}.
            if (chars[i] == U'\r' && i + 1 < chars.size() && chars[i + 1] == U'\n')
                continue;
            if (chars[i] == U'\r' || chars[i] == U'\n')
                starts.push_back(i + 1);
        }
        return starts;
    }
};

std::u32string random_text(std::mt19937& rng, std::size_t length)
{
    // Covers UTF-8 lengths from one to four bytes, and has CR and LF as separate entries so that
    // lone breaks and pairs both turn up.
    static const char32_t alphabet[] = {U'a', U'b', U' ', U'\r', U'\n', U'é', U'中', U'😀'};
    // The distribution includes its upper bound, hence the minus one.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
    std::u32string text;
    for (std::size_t i = 0; i < length; ++i)
        text.push_back(alphabet[pick(rng)]);
    return text;
}

// A failed ASSERT only leaves this function, so the caller has to wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop as well.
void expect_matches(const Rope& rope, const Model& model, std::mt19937& rng)
{
    std::string utf8 = testing::utf8_of(model.chars);
    ASSERT_EQ(rope.to_string(), utf8);
    ASSERT_EQ(rope.len_chars().value(), model.chars.size());
    ASSERT_EQ(rope.len_bytes().value(), utf8.size());
    std::vector<std::size_t> bytes_before;
    std::vector<std::size_t> units_before;
    model.count_prefixes(bytes_before, units_before);
    ASSERT_EQ(rope.len_utf16().value(), units_before.back());
    std::vector<std::size_t> starts = model.line_starts();
    ASSERT_EQ(rope.len_lines(), starts.size());

    // The upper bound is included on purpose: the position after the last char is valid for the
    // conversions.
    std::uniform_int_distribution<std::size_t> position(0, model.chars.size());
    for (int probe = 0; probe < 40; ++probe) {
        std::size_t at = position(rng);
        SCOPED_TRACE(at);
        // The first start beyond the position belongs to the next line, so one less is the line
        // that holds it. With starts {0, 3}, position 3 gives 2 - 1 = 1. The first start is 0, so
        // the subtraction can't go below zero.
        std::size_t line =
            static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) -
                                     starts.begin()) -
            1;
        ASSERT_EQ(rope.char_to_line(CharIndex(at)).value(), line);
        std::size_t byte = bytes_before[at];
        ASSERT_EQ(rope.char_to_byte(CharIndex(at)).value(), byte);
        ASSERT_EQ(rope.byte_to_char(ByteOffset(byte)).value(), at);
        ASSERT_EQ(rope.byte_to_line(ByteOffset(byte)).value(), line);
        std::size_t units = units_before[at];
        ASSERT_EQ(rope.char_to_utf16(CharIndex(at)).value(), units);
        ASSERT_EQ(rope.utf16_to_char(Utf16Offset(units)).value(), at);
        if (at < model.chars.size()) {
            ASSERT_EQ(rope.char_at(CharIndex(at)), model.chars[at]);
            // A byte offset inside a char maps back to that char. In a one-byte char the next
            // offset would already belong to the following position.
            if (model.utf8_length(model.chars[at]) > 1) {
                ASSERT_EQ(rope.byte_to_char(ByteOffset(byte + 1)).value(), at);
            }
        } else {
            ASSERT_FALSE(rope.char_at(CharIndex(at)).has_value());
        }
        // Takes up to 49 chars, cut at the end of the text; the slice may be empty.
        std::size_t end = std::min(model.chars.size(), at + position(rng) % 50);
        ASSERT_EQ(rope.slice_to_string(CharIndex(at), CharIndex(end)),
                  testing::utf8_of(model.chars.substr(at, end - at)));
    }
    std::uniform_int_distribution<std::size_t> pick_line(0, starts.size() - 1);
    for (int probe = 0; probe < 20; ++probe) {
        std::size_t line = pick_line(rng);
        SCOPED_TRACE(line);
        ASSERT_EQ(rope.line_to_char(LineIndex(line)).value(), starts[line]);
        ASSERT_EQ(rope.line_to_byte(LineIndex(line)).value(), bytes_before[starts[line]]);
        // A line runs up to the start of the next one and so includes its own ending; the last
        // line runs to the end of the text.
        std::size_t end = line + 1 < starts.size() ? starts[line + 1] : model.chars.size();
        RopeSlice slice = rope.line(LineIndex(line));
        ASSERT_EQ(slice.to_string(),
                  testing::utf8_of(model.chars.substr(starts[line], end - starts[line])));
        ASSERT_EQ(slice.len_chars().value(), end - starts[line]);
        // A CR LF ending counts as one break here as well, and the last line has none.
        ASSERT_EQ(slice.line_breaks(), line + 1 < starts.size() ? 1u : 0u);
    }
}

TEST(Rope, MatchesStringModelUnderRandomEdits)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        Model model;
        Rope rope;
        for (int step = 0; step < 150; ++step) {
            std::size_t length = model.chars.size();
            std::uniform_int_distribution<std::size_t> position(0, length);
            std::size_t at = position(rng);
            int op = static_cast<int>(rng() % 10);
            // Half of the draws insert, four in ten remove and one in ten rebuilds. Below 100
            // chars the step always inserts, so the text can't shrink away.
            if (op < 5 || length < 100) {
                // Mostly small inserts, sometimes big ones that add tree levels.
                std::size_t count = rng() % 8 == 0 ? 2000 + rng() % 6000 : 1 + rng() % 12;
                std::u32string text = random_text(rng, count);
                rope.insert(CharIndex(at), testing::utf8_of(text));
                model.chars.insert(at, text);
            } else if (op < 9) {
                // The count can be 0 and the end is cut to the length, so empty removals and
                // removals up to the end are covered.
                std::size_t count = rng() % 6 == 0 ? rng() % 4000 : rng() % 10;
                std::size_t end = std::min(length, at + count);
                rope.remove(CharIndex(at), CharIndex(end));
                model.chars.erase(at, end - at);
            } else {
                // Joins two ropes that were built separately. The split may fall between a CR and
                // its LF, or at either end of the text, which leaves one half empty.
                std::size_t split = position(rng);
                Rope tail(testing::utf8_of(model.chars.substr(split)));
                Rope head(testing::utf8_of(model.chars.substr(0, split)));
                head.append(tail);
                rope = head;
            }
            // Stops at the first mismatch; otherwise later steps would go on from a rope that
            // already differs from its model.
            ASSERT_NO_FATAL_FAILURE(expect_matches(rope, model, rng));
        }
    }
}

// Byte offsets where one chunk of the rope ends and the next begins.
std::vector<std::size_t> chunk_edges(const Rope& rope)
{
    std::vector<std::size_t> edges;
    std::size_t offset = 0;
    RopeChunks chunks = rope.chunks();
    while (std::optional<std::string_view> chunk = chunks.next()) {
        offset += chunk->size();
        edges.push_back(offset);
    }
    // The last offset is the length of the whole text, not a border between two chunks. Chunks of
    // 1024 and 1000 bytes give 1024 and 2024, of which only 1024 stays. An empty list has nothing
    // to pop.
    if (!edges.empty())
        edges.pop_back();
    return edges;
}

// Char indexes of the chunk edges, found through the model's byte counts.
std::vector<std::size_t> chunk_edge_chars(const Rope& rope, const std::vector<std::size_t>& bytes)
{
    std::vector<std::size_t> chars;
    for (std::size_t edge : chunk_edges(rope)) {
        // The counts rise with every char, so a binary search works and the index found is the
        // char index: edge 5 in {0, 1, 5} is char 2. An edge inside a char lands on a larger count
        // and fails the check below.
        auto at = std::lower_bound(bytes.begin(), bytes.end(), edge);
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
        EXPECT_TRUE(at != bytes.end() && *at == edge) << "a chunk ends inside a char";
        chars.push_back(static_cast<std::size_t>(at - bytes.begin()));
    }
    return chars;
}

// The model's counts before every char, and its line starts.
struct Counted {
    std::vector<std::size_t> bytes_before;
    std::vector<std::size_t> units_before;
    std::vector<std::size_t> starts;

    explicit Counted(const Model& model)
        : starts(model.line_starts())
    {
        // Holds only for the model as it was at construction; after an edit a new Counted has to
        // be built.
        model.count_prefixes(bytes_before, units_before);
    }
};

// Every conversion within two chars of each chunk edge, every line that touches one, and on
// request a walk over all lines.
void expect_edges_match(const Rope& rope, const Model& model, const Counted& counted,
                        bool whole_walk)
{
    const std::vector<std::size_t>& bytes_before = counted.bytes_before;
    const std::vector<std::size_t>& starts = counted.starts;
    std::string utf8 = testing::utf8_of(model.chars);
    ASSERT_EQ(rope.to_string(), utf8);
    ASSERT_EQ(rope.len_lines(), starts.size());
    auto line_of = [&](std::size_t at) {
        return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) -
                                        starts.begin()) -
               1;
    };
    auto line_end = [&](std::size_t line) {
        return line + 1 < starts.size() ? starts[line + 1] : model.chars.size();
    };

    std::vector<std::size_t> lines;
    for (std::size_t edge : chunk_edge_chars(rope, bytes_before)) {
        // The indexes are unsigned, so subtracting 2 near the start would wrap around.
        std::size_t first = edge >= 2 ? edge - 2 : 0;
        for (std::size_t at = first; at <= std::min(edge + 2, model.chars.size()); ++at) {
            SCOPED_TRACE(at);
            std::size_t line = line_of(at);
            ASSERT_EQ(rope.char_to_line(CharIndex(at)).value(), line);
            ASSERT_EQ(rope.char_to_byte(CharIndex(at)).value(), bytes_before[at]);
            ASSERT_EQ(rope.byte_to_char(ByteOffset(bytes_before[at])).value(), at);
            ASSERT_EQ(rope.byte_to_line(ByteOffset(bytes_before[at])).value(), line);
            ASSERT_EQ(rope.char_to_utf16(CharIndex(at)).value(), counted.units_before[at]);
            ASSERT_EQ(rope.utf16_to_char(Utf16Offset(counted.units_before[at])).value(), at);
            std::size_t end = std::min(model.chars.size(), at + 3);
            RopeSlice slice = rope.slice(CharIndex(at), CharIndex(end));
            // The slice's chars serve as a text of their own. If the cut falls between CR and LF,
            // the half inside the slice counts as a break there: "\nb" has one.
            Model sliced{model.chars.substr(at, end - at)};
            ASSERT_EQ(slice.to_string(), testing::utf8_of(sliced.chars));
            ASSERT_EQ(slice.line_breaks(), sliced.line_starts().size() - 1);
            lines.push_back(line);
            // The following line is checked too, since its start may lie just past the edge.
            if (line + 1 < starts.size())
                lines.push_back(line + 1);
        }
    }
    // Nearby positions often give the same line. Sorting comes first because std::unique drops
    // only neighbouring duplicates.
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    for (std::size_t line : lines) {
        SCOPED_TRACE(line);
        ASSERT_EQ(rope.line_to_char(LineIndex(line)).value(), starts[line]);
        std::size_t byte = bytes_before[starts[line]];
        ASSERT_EQ(rope.line_to_byte(LineIndex(line)).value(), byte);
        ASSERT_EQ(
            rope.line(LineIndex(line)).to_string(),
            testing::utf8_of(model.chars.substr(starts[line], line_end(line) - starts[line])));
        // The first chunk must begin at the line's start, even when that lies in the middle of a
        // stored chunk. Its size is left open, so only that many bytes are compared; an empty last
        // line may yield no chunk and passes as an empty view.
        RopeChunks from_line = rope.chunks_at_line(LineIndex(line));
        std::string_view chunk = from_line.next().value_or("");
        ASSERT_EQ(chunk, std::string_view(utf8).substr(byte, chunk.size()));
    }
    if (!whole_walk)
        return;
    RopeLines walk = rope.lines();
    // The walk must yield exactly one slice for each start, an empty last line included, and then
    // nothing.
    for (std::size_t line = 0; line < starts.size(); ++line) {
        std::optional<RopeSlice> next = walk.next();
        ASSERT_TRUE(next.has_value());
        ASSERT_EQ(next->len_chars().value(), line_end(line) - starts[line]) << line;
    }
    ASSERT_FALSE(walk.next().has_value());
}

TEST(Rope, LineBreaksAtChunkEdgesMatchStringModel)
{
    // One char in four is a CR or an LF on average, which makes breaks near chunk edges frequent.
    static const char32_t alphabet[] = {U'a', U'a', U'a', U'a', U'\r', U'\n', U'é', U'😀'};
    // The last two differ only in order: "\r\n" is one break, "\n\r" is two.
    static const std::u32string breaks[] = {U"\r", U"\n", U"\r\n", U"\n\r"};
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto random_run = [&](std::size_t length) {
            std::u32string text;
            for (std::size_t i = 0; i < length; ++i)
                text.push_back(alphabet[rng() % std::size(alphabet)]);
            return text;
        };
        Model model{random_run(2500)};
        Rope rope(testing::utf8_of(model.chars));
        Counted counted(model);
        const int steps = 50;
        for (int step = 0; step < steps; ++step) {
            std::vector<std::size_t> edges = chunk_edge_chars(rope, counted.bytes_before);
            std::size_t length = model.chars.size();
            // 0 and 1 edit at a chunk edge, 2 inserts and 3 removes anywhere, 4 rebuilds. When the
            // rope has no inner edge, 0 and 1 fall through to the rebuild as well.
            std::size_t op = rng() % 5;
            if (op <= 1 && !edges.empty()) {
                // A break, or the removal of what stands beside an edge, right at a chunk edge.
                std::size_t edge = edges[rng() % edges.size()];
                // Picks the char position after, at or before the edge: for edge 1024 the draws 0,
                // 1 and 2 give 1025, 1024 and 1023.
                std::size_t at =
                    std::min(length, edge + 1 - std::min<std::size_t>(edge, rng() % 3));
                if (op == 0) {
                    const std::u32string& text = breaks[rng() % std::size(breaks)];
                    rope.insert(CharIndex(at), testing::utf8_of(text));
                    model.chars.insert(at, text);
                } else {
                    // Removes one or two chars, fewer at the end of the text. This can bring a CR
                    // and an LF together across the edge.
                    std::size_t end = std::min(length, at + 1 + rng() % 2);
                    rope.remove(CharIndex(at), CharIndex(end));
                    model.chars.erase(at, end - at);
                }
            } else if (op == 2) {
                std::size_t at = rng() % (length + 1);
                std::u32string text =
                    random_run(rng() % 4 == 0 ? 500 + rng() % 1500 : 1 + rng() % 30);
                rope.insert(CharIndex(at), testing::utf8_of(text));
                model.chars.insert(at, text);
            } else if (op == 3) {
                std::size_t at = rng() % (length + 1);
                // Above 5000 chars the removals grow to between 1000 and 2999, which holds back
                // the growth from the inserts.
                std::size_t count = length > 5000 ? 1000 + rng() % 2000 : rng() % 40;
                std::size_t end = std::min(length, at + count);
                rope.remove(CharIndex(at), CharIndex(end));
                model.chars.erase(at, end - at);
            } else {
                // The same text laid out in other chunks: built from odd pieces, or joined.
                std::string utf8 = testing::utf8_of(model.chars);
                if (rng() % 2 == 0) {
                    RopeBuilder builder;
                    for (std::size_t at = 0; at < utf8.size();) {
                        // The cuts are counted in bytes and may fall inside a char, so the builder
                        // has to put such chars together again.
                        std::size_t piece = 1 + rng() % 1500;
                        builder.append(std::string_view(utf8).substr(at, piece));
                        at += piece;
                    }
                    rope = builder.finish();
                } else {
                    std::size_t split = rng() % (length + 1);
                    rope = Rope(testing::utf8_of(model.chars.substr(0, split)));
                    rope.append(Rope(testing::utf8_of(model.chars.substr(split))));
                }
            }
            // The counts describe the text before the edit, so they are rebuilt before they are
            // compared or used to find the next edges.
            counted = Counted(model);
            ASSERT_NO_FATAL_FAILURE(expect_edges_match(rope, model, counted, step + 1 == steps))
                << "step " << step;
        }
    }
}

TEST(Rope, CrLfCountsOnceAcrossChunkAndAppendEdges)
{
    // The CR ends the first chunk of 1024 bytes and the LF starts the next one.
    std::string text = std::string(1023, 'a') + "\r\n" + std::string(2000, 'b') + "\r";
    Rope rope(text);
    EXPECT_EQ(rope.len_lines(), 3u);
    EXPECT_EQ(rope.line_to_char(LineIndex(1)).value(), 1025u);
    EXPECT_EQ(rope.char_to_line(CharIndex(1024)).value(), 0u);
    EXPECT_EQ(rope.char_to_line(CharIndex(1025)).value(), 1u);

    // Each part has one break by itself, but the CR and the LF meet when joined, so adding the two
    // counts would give one too many.
    Rope joined("a\r");
    joined.append(Rope("\nb"));
    EXPECT_EQ(joined.len_lines(), 2u);
    EXPECT_EQ(joined.line(LineIndex(0)).to_string(), "a\r\n");

    Rope big(text);
    big.append(Rope("\n" + std::string(5000, 'c')));
    EXPECT_EQ(big.len_lines(), 3u);
    EXPECT_EQ(big.line(LineIndex(1)).line_breaks(), 1u);

    // A chunk that ends in a whole CR LF, followed by one that starts with an LF: that LF is
    // a break of its own.
    Rope pair_then_feed(std::string(1022, 'a') + "\r\n" + "\n" + std::string(300, 'b'));
    // The pair fills chars 1022 and 1023 and the lone LF is char 1024, so the lines start at 0,
    // 1024 and 1025.
    EXPECT_EQ(pair_then_feed.len_lines(), 3u);
    EXPECT_EQ(pair_then_feed.line_to_char(LineIndex(1)).value(), 1024u);
    EXPECT_EQ(pair_then_feed.line_to_byte(LineIndex(1)).value(), 1024u);
    EXPECT_EQ(pair_then_feed.line_to_char(LineIndex(2)).value(), 1025u);
    EXPECT_EQ(pair_then_feed.line(LineIndex(0)).len_chars().value(), 1024u);
    EXPECT_EQ(pair_then_feed.line(LineIndex(1)).to_string(), "\n");
    std::vector<std::size_t> line_lengths;
    RopeLines all_lines = pair_then_feed.lines();
    while (std::optional<RopeSlice> next = all_lines.next())
        line_lengths.push_back(next->len_chars().value());
    EXPECT_EQ(line_lengths, (std::vector<std::size_t>{1024, 1, 300}));
    RopeChunks from_line = pair_then_feed.chunks_at_line(LineIndex(1));
    EXPECT_EQ(from_line.next(), "\n" + std::string(300, 'b'));

    // Removing what stood between a CR and an LF makes them one break.
    Rope split("x\ry\nz");
    EXPECT_EQ(split.len_lines(), 3u);
    // Takes out the "y" and leaves "x\r\nz".
    split.remove(CharIndex(2), CharIndex(3));
    EXPECT_EQ(split.len_lines(), 2u);
}

TEST(Rope, LineBreakRules)
{
    struct Case {
        std::string text;
        std::size_t lines;
    };
    // Only CR, LF and the pair CR LF end a line. Vertical tab, form feed, U+0085, U+2028 and
    // U+2029 do not.
    const Case cases[] = {
        {"", 1}, {"a\r\nb", 2}, {"a\n\rb", 3}, {"a\r", 2}, {"\v\f\u0085\u2028\u2029", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Rope(c.text).len_lines(), c.lines);
    }
}

TEST(Rope, CharsChunksAndSlices)
{
    std::string text;
    for (int i = 0; i < 500; ++i)
        text += "é中😀\r\n";
    // Each of the 500 lines has 5 chars in 2 + 3 + 4 + 1 + 1 = 11 bytes, 5500 bytes in all.
    Rope rope(text);
    std::u32string expected = testing::code_points_of(text);

    RopeChars forward = rope.chars_at(CharIndex(0));
    std::u32string seen;
    while (std::optional<char32_t> c = forward.next())
        seen.push_back(*c);
    EXPECT_EQ(seen, expected);

    // The cursor starts after the last char and moves back, so each char goes to the front to
    // restore the order.
    RopeChars backward = rope.chars_at(rope.len_chars());
    std::u32string reversed;
    while (std::optional<char32_t> c = backward.prev())
        reversed.insert(reversed.begin(), *c);
    EXPECT_EQ(reversed, expected);

    std::string joined;
    RopeChunks chunks = rope.chunks_at_line(LineIndex(250));
    while (std::optional<std::string_view> chunk = chunks.next())
        joined += *chunk;
    EXPECT_EQ(joined, text.substr(text.size() / 2));

    RopeSlice line = rope.line(LineIndex(3));
    EXPECT_EQ(line.to_string(), "é中😀\r\n");
    // The emoji counts as two units: 1 + 1 + 2 + 1 + 1 = 6.
    EXPECT_EQ(line.len_utf16().value(), 6u);
    // Positions in a slice count from the slice's own start, not from that of the rope.
    EXPECT_EQ(line.slice(CharIndex(1), CharIndex(3)).to_string(), "中😀");
    EXPECT_EQ(line.char_at(CharIndex(2)), U'😀');

    // The slice borrows a string literal, which lives as long as the program. The emoji gives 4 of
    // the 6 bytes, 1 of the 3 chars and 2 of the 4 units.
    RopeSlice light = RopeSlice::borrowed("a😀b");
    EXPECT_TRUE(light.is_light());
    EXPECT_EQ(light.len_bytes().value(), 6u);
    EXPECT_EQ(light.len_chars().value(), 3u);
    EXPECT_EQ(light.len_utf16().value(), 4u);
    EXPECT_EQ(light.slice(CharIndex(1), CharIndex(3)).to_string(), "😀b");
    RopeChars light_chars = light.chars_at(CharIndex(3));
    EXPECT_EQ(light_chars.prev(), U'b');
    EXPECT_EQ(light_chars.prev(), U'😀');

    std::size_t count = 0;
    RopeLines lines = rope.lines();
    while (std::optional<RopeSlice> next = lines.next())
        ++count;
    // 500 breaks make 501 lines, the last one empty.
    EXPECT_EQ(count, 501u);
}

TEST(Rope, BuilderAcceptsPiecesThatCutChars)
{
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "中😀x\n";
    RopeBuilder builder;
    // The text repeats every 9 bytes and the pieces have 7, so the cuts wander through the
    // pattern: the first falls after the emoji, the second after two of the emoji's four bytes.
    for (std::size_t at = 0; at < text.size(); at += 7)
        builder.append(std::string_view(text).substr(at, 7));
    Rope rope = builder.finish();
    EXPECT_EQ(rope.to_string(), text);
    EXPECT_EQ(rope.len_chars().value(), 12000u);
    EXPECT_EQ(rope.len_lines(), 3001u);
    EXPECT_LE(rope.height(), 3u);
}

TEST(Rope, StaysShallowAfterManyEdits)
{
    Rope rope;
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        // The plus one allows an insert at the end and keeps the divisor above zero while the rope
        // is empty.
        std::size_t at = rng() % (rope.len_chars().value() + 1);
        rope.insert(CharIndex(at), "abcdefghij\n");
    }
    EXPECT_LE(rope.height(), 4u);
    for (int i = 0; i < 19000; ++i) {
        // The largest start is the length minus 11, so the 11 chars to remove always exist.
        std::size_t at = rng() % (rope.len_chars().value() - 10);
        rope.remove(CharIndex(at), CharIndex(at + 11));
    }
    // 20000 inserts less 19000 removals leave 1000 times 11 chars. The tree must have become lower
    // along with them.
    EXPECT_EQ(rope.len_chars().value(), 11000u);
    EXPECT_LE(rope.height(), 3u);
}

TEST(Rope, CopiesShareAndSurviveEditsOnAnotherThread)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "line " + std::to_string(i) + "\n";
    Rope rope(text);
    Rope snapshot = rope;
    EXPECT_TRUE(snapshot.same_tree(rope));

    std::latch started(1);
    std::string read;
    // The thread works on its own copy of the snapshot, while the string it fills is captured by
    // reference and may be looked at only after the join.
    std::thread reader([&, copy = snapshot] {
        started.count_down();
        for (int round = 0; round < 20; ++round)
            read = copy.to_string();
    });
    // Waits until the thread is running, so that the edits don't all happen before it starts.
    started.wait();
    for (int i = 0; i < 500; ++i)
        rope.insert(CharIndex(static_cast<std::size_t>(i) * 7), "xy");
    reader.join();
    // Both the thread's copy and the snapshot must still hold the text from before the edits, and
    // the edited rope must no longer share their tree.
    EXPECT_EQ(read, text);
    EXPECT_EQ(snapshot.to_string(), text);
    EXPECT_FALSE(snapshot.same_tree(rope));
}

} // namespace
} // namespace quorv::core
