#include "quorv-core/diff/line_diff.h"

#include "quorv-core/diff/diff_internal.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

// Applies edits listed last first in one pass from the front, so large texts stay cheap.
std::string apply_edits(std::string_view text, const std::vector<Edit>& edits)
{
    std::string result;
    std::size_t byte = 0;
    std::uint64_t chars = 0;
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
        EXPECT_GE(edit->start.value(), chars);
        const std::size_t at =
            byte + utf8_byte_of_char(text.substr(byte), edit->start.value() - chars);
        result.append(text.substr(byte, at - byte));
        EXPECT_EQ(text.substr(at, edit->removed.size()), edit->removed);
        result += edit->inserted;
        byte = std::min(text.size(), at + edit->removed.size());
        chars = edit->start.value() + utf8_char_count(edit->removed);
    }
    result.append(text.substr(byte));
    return result;
}

TEST(LineDiff, SplitsLinesKeepingEndings)
{
    struct Case {
        std::string text;
        std::vector<std::string_view> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a\n", {"a\n"}},
        {"a\nb", {"a\n", "b"}},
        {"a\rb", {"a\r", "b"}},
        {"\r\n\r\n", {"\r\n", "\r\n"}},
        {"a\r\r\nb\n\n", {"a\r", "\r\n", "b\n", "\n"}},
        {"a\nb\rc\r\nd", {"a\n", "b\r", "c\r\n", "d"}},
        {"\n\r", {"\n", "\r"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(split_text_lines(c.text), c.lines);
    }
}

TEST(LineDiff, HunksBetweenTexts)
{
    struct Case {
        const char* name;
        std::string old_text;
        std::string new_text;
        std::vector<DiffHunk> hunks;
    };
    const Case cases[] = {
        {"both empty", "", "", {}},
        {"equal", "a\nb\n", "a\nb\n", {}},
        {"endings differ only in kind", "a\r\nb\r\n", "a\nb\n", {}},
        {"missing final ending", "a", "a\n", {{0, 1, 0, 1}}},
        {"deletion", "a\nb\nc\n", "a\nc\n", {{1, 2, 1, 1}}},
        {"insertion", "a\nc\n", "a\nb\nc\n", {{1, 1, 1, 2}}},
        {"two changes one equal line apart",
         "a\nb\nc\nd\ne\n",
         "a\nB\nc\nD\ne\n",
         {{1, 2, 1, 2}, {3, 4, 3, 4}}},
        {"adjacent changes form one hunk", "a\nb\nc\nd\n", "a\nB\nC\nd\n", {{1, 3, 1, 3}}},
        {"into empty", "a\nb\n", "", {{0, 2, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(diff_text_lines(c.old_text, c.new_text), c.hunks);
    }
}

TEST(LineDiff, IdSearchPrefersDeletionBeforeInsertion)
{
    const std::vector<std::uint32_t> a = {1, 2, 3};
    const std::vector<std::uint32_t> b = {1, 4, 3};
    const auto hunks = diff_id_sequences(a, b);
    ASSERT_TRUE(hunks.has_value());
    EXPECT_EQ(*hunks, (std::vector<DiffHunk>{{1, 2, 1, 2}}));
    const std::vector<std::uint32_t> empty;
    EXPECT_EQ(diff_id_sequences(empty, empty), std::vector<DiffHunk>{});
}

TEST(LineDiff, GivesUpIntoOneHunkOverTheMiddles)
{
    std::string old_text = "head\n";
    std::string new_text = "head\n";
    for (int i = 0; i < 600; ++i) {
        old_text += "old " + std::to_string(i) + "\n";
        new_text += "new " + std::to_string(i) + "\n";
    }
    old_text += "tail\n";
    new_text += "tail\n";
    EXPECT_EQ(diff_text_lines(old_text, new_text), (std::vector<DiffHunk>{{1, 601, 1, 601}}));

    const auto edits = edits_between_texts(old_text, new_text);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].start, CharIndex(5));
    EXPECT_EQ(apply_edits(old_text, edits), new_text);
}

// Lines of an old text and a new one made from it by known changes, with the hunks those changes
// make: adjacent changed lines form one hunk, an unchanged line ends it.
struct ChangedTexts {
    std::vector<std::string> old_lines;
    std::vector<std::string> new_lines;
    std::vector<DiffHunk> hunks;

    enum class Change {
        Keep,
        Replace,
        Remove,
        InsertBefore,
    };

    void add(const std::string& line, Change change, const std::string& replacement)
    {
        if (change == Change::Keep) {
            old_lines.push_back(line);
            new_lines.push_back(line);
            return;
        }
        const std::uint64_t o = old_lines.size();
        const std::uint64_t n = new_lines.size();
        if (hunks.empty() || hunks.back().old_end != o || hunks.back().new_end != n)
            hunks.push_back({o, o, n, n});
        if (change != Change::Remove)
            new_lines.push_back(replacement);
        if (change != Change::Replace && change != Change::Remove)
            new_lines.push_back(line);
        old_lines.push_back(line);
        // An inserted line followed by its kept original ends the hunk at the insertion.
        hunks.back().old_end = old_lines.size() - (change == Change::InsertBefore ? 1 : 0);
        hunks.back().new_end = new_lines.size() - (change == Change::InsertBefore ? 1 : 0);
    }

    /// The old and the new lines as ids.
    std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> ids() const
    {
        std::unordered_map<std::string_view, std::uint32_t> map;
        const auto intern = [&](const std::vector<std::string>& lines) {
            std::vector<std::uint32_t> result;
            for (const std::string& line : lines)
                result.push_back(map.try_emplace(line, map.size()).first->second);
            return result;
        };
        auto old_ids = intern(old_lines);
        return {std::move(old_ids), intern(new_lines)};
    }

    static std::string join(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }
};

// `copies` copies of `lines` distinct lines, one line in `spacing` (on average) changed by a
// random kind of change into a line found nowhere else; `shared` makes every copy change alike.
ChangedTexts scattered_changes(int lines, int copies, int spacing, bool shared)
{
    std::mt19937 rng(7);
    std::vector<ChangedTexts::Change> plan(static_cast<std::size_t>(lines));
    ChangedTexts texts;
    for (int copy = 0; copy < copies; ++copy) {
        for (int i = 0; i < lines; ++i) {
            auto& change = plan[static_cast<std::size_t>(i)];
            if (copy == 0 || !shared) {
                change = rng() % static_cast<unsigned>(spacing) != 0
                             ? ChangedTexts::Change::Keep
                             : static_cast<ChangedTexts::Change>(1 + rng() % 3);
            }
            const std::string replacement =
                shared ? "changed " + std::to_string(i) : "changed " + std::to_string(rng());
            texts.add("line " + std::to_string(i) + " of the text", change, replacement);
        }
    }
    return texts;
}

// The hunks are a diff between the sequences: ascending, an equal element between two hunks,
// and equal elements everywhere outside them.
void expect_valid_hunks(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                        const std::vector<DiffHunk>& hunks)
{
    std::uint64_t old_at = 0;
    std::uint64_t new_at = 0;
    const auto expect_equal_run = [&](std::uint64_t old_end, std::uint64_t new_end, bool inner) {
        ASSERT_EQ(old_end - old_at, new_end - new_at);
        if (inner) {
            EXPECT_GT(old_end - old_at, 0u);
        }
        for (; old_at < old_end; ++old_at, ++new_at)
            ASSERT_EQ(a[old_at], b[new_at]) << "old " << old_at << " new " << new_at;
    };
    for (std::size_t i = 0; i < hunks.size(); ++i) {
        const DiffHunk& hunk = hunks[i];
        ASSERT_GE(hunk.old_start, old_at);
        ASSERT_GE(hunk.new_start, new_at);
        expect_equal_run(hunk.old_start, hunk.new_start, i > 0);
        ASSERT_LE(hunk.old_start, hunk.old_end);
        ASSERT_LE(hunk.new_start, hunk.new_end);
        ASSERT_LE(hunk.old_end, a.size());
        ASSERT_LE(hunk.new_end, b.size());
        EXPECT_TRUE(hunk.old_start < hunk.old_end || hunk.new_start < hunk.new_end);
        old_at = hunk.old_end;
        new_at = hunk.new_end;
    }
    expect_equal_run(a.size(), b.size(), false);
}

TEST(LineDiff, ChangesBeyondTheSearchBoundStayWhereTheyAre)
{
    // Each case has an edit distance well over the bound of the shortest edit search.
    struct Case {
        const char* name;
        ChangedTexts texts;
    };
    const Case cases[] = {
        {"one line in a hundred", scattered_changes(80000, 1, 100, false)},
        {"dense changes", scattered_changes(3000, 1, 4, false)},
        // Every line occurs twice on each side: nothing is unique.
        {"no unique lines", scattered_changes(2000, 2, 4, true)},
        // Copies changed in different places: a line changed in one copy stays in the others.
        {"repeated blocks", scattered_changes(800, 4, 3, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [old_ids, new_ids] = c.texts.ids();
        EXPECT_FALSE(diff_id_sequences(old_ids, new_ids));
        const std::string old_text = ChangedTexts::join(c.texts.old_lines);
        const std::string new_text = ChangedTexts::join(c.texts.new_lines);
        EXPECT_EQ(diff_text_lines(old_text, new_text), c.texts.hunks);
        const auto edits = edits_between_texts(old_text, new_text);
        EXPECT_EQ(edits.size(), c.texts.hunks.size());
        EXPECT_EQ(apply_edits(old_text, edits), new_text);
    }
}

TEST(LineDiff, OneRepeatedLineWithManyInsertions)
{
    // The repeated line occurs equally often on both sides, so its occurrences pair in order.
    std::string old_text;
    std::string new_text;
    std::vector<DiffHunk> hunks;
    for (std::uint64_t i = 0; i < 3000; ++i) {
        old_text += "same\n";
        new_text += "same\n";
        if (i % 2 == 1) {
            new_text += "new " + std::to_string(i) + "\n";
            const std::uint64_t new_at = i + 1 + i / 2;
            hunks.push_back({i + 1, i + 1, new_at, new_at + 1});
        }
    }
    EXPECT_EQ(diff_text_lines(old_text, new_text), hunks);
}

TEST(LineDiff, NothingToAnchorOnAlignsPieceByPiece)
{
    // Lines from three values: nothing is unique, and with this seed no value occurs equally
    // often on both sides, so nothing anchors.
    std::mt19937 rng(5);
    std::vector<std::uint32_t> a(6000);
    for (auto& id : a)
        id = rng() % 3;
    // One line in ten deleted, one in ten followed by an inserted line.
    std::vector<std::uint32_t> b;
    std::uint64_t script = 0;
    for (std::uint32_t id : a) {
        const unsigned roll = rng() % 10;
        if (roll != 0)
            b.push_back(id);
        if (roll == 1)
            b.push_back(rng() % 3);
        script += roll <= 1 ? 1 : 0;
    }
    ASSERT_FALSE(diff_id_sequences(a, b));
    const auto hunks = detail::diff_ids_bounded(a, b);
    expect_valid_hunks(a, b, hunks);
    // The changed lines stay about as few as those of the script that made the change.
    std::uint64_t changed = 0;
    for (const DiffHunk& hunk : hunks)
        changed += hunk.old_end - hunk.old_start + hunk.new_end - hunk.new_start;
    EXPECT_LE(changed, script + script / 20);
    EXPECT_GT(hunks.size(), script / 4);
}

TEST(LineDiff, AnyWorkBoundGivesAValidDiff)
{
    // Few distinct lines beside unique ones: the anchored search meets repeats at every level.
    // Every bound of work must still give a diff that turns one sequence into the other.
    std::mt19937 rng(99);
    std::uint32_t next_unique = 6;
    const auto random_line = [&] {
        return rng() % 3 == 0 ? next_unique++ : rng() % 6;
    };
    for (int round = 0; round < 4; ++round) {
        std::vector<std::uint32_t> a(1200 + rng() % 800);
        for (auto& id : a)
            id = random_line();
        std::vector<std::uint32_t> b;
        for (std::uint32_t id : a) {
            const unsigned roll = rng() % 10;
            if (roll >= 3)
                b.push_back(id);
            if (roll == 1 || roll == 2)
                b.push_back(random_line());
        }
        // A moved block makes anchors that cross.
        const std::size_t from = rng() % (b.size() / 2);
        const std::size_t length = 50 + rng() % 200;
        std::rotate(b.begin() + static_cast<std::ptrdiff_t>(from),
                    b.begin() + static_cast<std::ptrdiff_t>(from + length), b.end());
        for (const std::uint64_t limit : {0, 1, 5000, 200000}) {
            SCOPED_TRACE(::testing::Message() << "round " << round << " limit " << limit);
            expect_valid_hunks(a, b, detail::diff_ids_bounded(a, b, limit));
        }
    }
    // No work left: one hunk between the common prefix and suffix.
    const ChangedTexts texts = scattered_changes(2000, 1, 3, false);
    const auto [a, b] = texts.ids();
    const DiffHunk whole = {texts.hunks.front().old_start, texts.hunks.back().old_end,
                            texts.hunks.front().new_start, texts.hunks.back().new_end};
    EXPECT_EQ(detail::diff_ids_bounded(a, b, 0), std::vector<DiffHunk>{whole});
}

TEST(LineDiff, EditsBetweenTextsFixedCases)
{
    // Whole lines are compared with their endings, so a change of ending kind is an edit.
    auto edits = edits_between_texts("a\r\nb\r\n", "a\nb\n");
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0], (Edit{"a\r\nb\r\n", "a\nb\n", CharIndex(0)}));

    edits = edits_between_texts("a\nb\nc\n", "a\nc\n");
    EXPECT_EQ(edits, (std::vector<Edit>{{"b\n", "", CharIndex(2)}}));

    edits = edits_between_texts("é\nb\nc\nd\n", "é\nB\nc\nD\n");
    EXPECT_EQ(edits,
              (std::vector<Edit>{{"d\n", "D\n", CharIndex(6)}, {"b\n", "B\n", CharIndex(2)}}));

    EXPECT_TRUE(edits_between_texts("same\n", "same\n").empty());
    EXPECT_TRUE(edits_between_texts("", "").empty());
}

TEST(LineDiff, EditsRebuildRandomTextsByteForByte)
{
    std::mt19937 rng(20240611);
    const std::vector<std::string> pieces = {"a", "b",  "é",  "字", "😀",
                                             " ", "x1", "\n", "\r", "\r\n"};
    const auto random_text = [&](int length) {
        std::string text;
        for (int i = 0; i < length; ++i)
            text += pieces[rng() % pieces.size()];
        return text;
    };
    for (int round = 0; round < 400; ++round) {
        const std::string old_text = random_text(static_cast<int>(rng() % 60));
        std::string new_text = old_text;
        // Mutate a few spots so that prefixes, suffixes and equal lines survive.
        const int mutations = static_cast<int>(rng() % 4);
        for (int k = 0; k < mutations; ++k) {
            std::vector<std::string_view> lines = split_text_lines(new_text);
            std::string rebuilt;
            const std::size_t target = lines.empty() ? 0 : rng() % lines.size();
            for (std::size_t i = 0; i < lines.size(); ++i)
                rebuilt +=
                    i == target ? random_text(static_cast<int>(rng() % 8)) : std::string(lines[i]);
            if (lines.empty())
                rebuilt = random_text(5);
            new_text = rebuilt;
        }
        SCOPED_TRACE(::testing::Message() << "round " << round);
        const auto edits = edits_between_texts(old_text, new_text);
        EXPECT_EQ(apply_edits(old_text, edits), new_text);
        for (std::size_t i = 1; i < edits.size(); ++i) {
            EXPECT_LT(edits[i].start.value() + utf8_char_count(edits[i].removed),
                      edits[i - 1].start.value());
        }
    }
}

TEST(WordDiff, Tokenizes)
{
    struct Case {
        std::string text;
        std::vector<std::string_view> tokens;
    };
    const Case cases[] = {
        {"x1_a += b\r\n\n", {"x1_a", " ", "+", "=", " ", "b", "\r\n\n"}},
        {"foo(bar)", {"foo", "(", "bar", ")"}},
        {"a  \t b", {"a", "  \t ", "b"}},
        {"中文かなテキスト", {"中文かなテキスト"}},
        {"é😀😀", {"é", "😀", "😀"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string_view> texts;
        for (const WordToken& token : tokenize_for_word_diff(c.text))
            texts.push_back(token.text);
        EXPECT_EQ(texts, c.tokens);
    }
    const auto tokens = tokenize_for_word_diff("é😀 ab");
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[3].char_start, CharIndex(3));
    EXPECT_EQ(tokens[3].char_end, CharIndex(5));
}

TEST(WordDiff, LineBreakRunsCompareByCount)
{
    const auto key = [](std::string_view text) {
        return word_token_key(tokenize_for_word_diff(text)[0]);
    };
    EXPECT_EQ(key("\r\n"), key("\n"));
    EXPECT_EQ(key("\n\n"), key("\r\r"));
    EXPECT_NE(key("\n\n"), key("\n"));
    EXPECT_EQ(key("ab"), (WordTokenKey{"ab", 0}));

    // Both sides share one id map, old side first.
    WordIdMap map;
    const std::vector<WordTokenKey> old_keys = {{"a", 0}, {"b", 0}, {"a", 0}};
    const std::vector<WordTokenKey> new_keys = {{"c", 0}, {"a", 0}};
    EXPECT_EQ(intern_word_tokens(old_keys, map), (std::vector<std::uint32_t>{0, 1, 0}));
    EXPECT_EQ(intern_word_tokens(new_keys, map), (std::vector<std::uint32_t>{2, 0}));
}

} // namespace
} // namespace quorv::core
