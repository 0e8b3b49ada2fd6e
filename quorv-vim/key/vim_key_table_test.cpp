/*
 * Checks the key table through its public lookups, by walking the tree of a mode along a key
 * sequence and comparing the row reached with the command expected there. The walk ends in a row
 * number, which the tests turn back into a command through the table, so trees and rows are tested
 * together. The tests only read the one process-wide table and can run in any order. The last test
 * leaves the trees and compares the notation parser and formatter with a golden file, found
 * through an environment variable.
 */
#include "quorv-vim/key/vim_key_table.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace quorv::vim {
namespace {

using Kind = VimTableCommandKind;

// The row a key sequence completes in a mode, if it completes one.
std::optional<std::uint16_t> row_of(VimTableMode mode, std::string_view notation)
{
    const VimKeyTrie& trie = vim_key_table().trie(mode);
    // Node 0 is the root of the tree, so the walk starts there and moves down one node per key.
    std::uint16_t at = 0;
    for (const VimKey& key : vim_key_notation_parse(notation)) {
        const std::optional<std::uint16_t> next = trie.step(at, key);
        if (!next)
            return std::nullopt;
        at = *next;
    }
    // Having a node is not enough: "g" leads to one in Normal mode, but only as the start of
    // longer sequences.
    if (!trie.node(at).terminal)
        return std::nullopt;
    return trie.node(at).row;
}

TEST(VimKeyTable, EveryModeHoldsItsRows)
{
    const VimKeyTable& table = vim_key_table();
    // The four counts add up to 583, more than the 282 rows, because one row can stand in the
    // trees of several modes. A row that the tree refuses as a duplicate or a prefix adds no
    // terminal node, so a clash shows up as a lower count.
    EXPECT_EQ(table.trie(VimTableMode::Normal).terminal_count(), 207u);
    EXPECT_EQ(table.trie(VimTableMode::Visual).terminal_count(), 223u);
    EXPECT_EQ(table.trie(VimTableMode::OperatorPending).terminal_count(), 142u);
    EXPECT_EQ(table.trie(VimTableMode::Insert).terminal_count(), 11u);
    // Group starts keep their numbers.
    const std::pair<std::size_t, std::string_view> starts[] = {
        {0, "\""}, {1, "v"}, {4, "h"}, {77, "d"}, {92, "<BS>"}, {94, "x"}, {102, "X"},
        {105, "S"}, {106, "s"}, {107, "C"}, {109, "x"}, {117, "ii"}, {157, "i"}, {181, "o"},
        {183, "<Esc>"}, {189, "/"}, {197, "gn"}, {199, "m"}, {202, "<C-o>"}, {209, "<C-e>"},
        {244, "<C-c>"}, {254, ":"}, {268, "<C-w>h"}, {278, "Q"}, {281, "zd"}};
    // Looks rows up by index because a notation can occur more than once: "x" starts the groups at
    // 94 and at 109. A row added at 50 would move the "d" of row 77 to 78 and fail here.
    for (const auto& [row, notation] : starts)
        EXPECT_EQ(table.row(row).notation, notation) << row;
}

TEST(VimKeyTable, OneNotationMeansWhatItsModeSays)
{
    using enum VimTableMode;
    // The meaning of the first byte depends on the kind: for "gn" as a text object, 0 means not
    // around, and for "<C-v>", 2 means blockwise.
    const struct {
        VimTableMode mode;
        std::string_view notation;
        Kind kind;
        std::uint8_t first;
    } cases[] = {
        {Normal, "x", Kind::OperatorShortcut, std::uint8_t(VimOperator::Delete)},
        {Visual, "x", Kind::Operator, std::uint8_t(VimOperator::Delete)},
        {Normal, "s", Kind::OperatorShortcut, std::uint8_t(VimOperator::Change)},
        {Visual, "s", Kind::Operator, std::uint8_t(VimOperator::Change)},
        {OperatorPending, "s", Kind::Surround, 0},
        {Normal, "o", Kind::Action, std::uint8_t(VimAction::OpenLineBelow)},
        {Visual, "o", Kind::Action, std::uint8_t(VimAction::VisualOtherEnd)},
        {Normal, "<C-h>", Kind::Motion, std::uint8_t(VimMotion::BackspaceLeft)},
        {OperatorPending, "<C-h>", Kind::Motion, std::uint8_t(VimMotion::BackspaceLeft)},
        {Visual, "<C-h>", Kind::VisualBackspace, 0},
        {Insert, "<C-h>", Kind::Action, std::uint8_t(VimAction::InsertBackspace)},
        {Normal, "<C-r>", Kind::Action, std::uint8_t(VimAction::Redo)},
        {Insert, "<C-r>", Kind::Action, std::uint8_t(VimAction::InsertRegister)},
        {Normal, "gn", Kind::Action, std::uint8_t(VimAction::SelectNextMatch)},
        {Visual, "gn", Kind::TextObject, 0},
        {OperatorPending, "gn", Kind::TextObject, 0},
        {Normal, "<CR>", Kind::Motion, std::uint8_t(VimMotion::NextLineStart)},
        {Normal, "<lt>", Kind::Operator, std::uint8_t(VimOperator::ShiftLeft)},
        {OperatorPending, "d", Kind::Operator, std::uint8_t(VimOperator::Delete)},
        {OperatorPending, "<C-v>", Kind::ForceMotionKind, 2},
        {Normal, "<C-p>", Kind::Motion, std::uint8_t(VimMotion::Up)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.notation) + " in mode " + std::to_string(int(c.mode)));
        const std::optional<std::uint16_t> row = row_of(c.mode, c.notation);
        // Ends the whole test on a missing row, since the next line dereferences it.
        ASSERT_TRUE(row.has_value());
        const VimTableCommand& command = vim_key_table().row(*row).command;
        // The second byte is not compared, so for "x" in Normal mode this checks the delete but
        // not the motion it covers.
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(command.first, c.first);
    }
    for (VimTableMode mode : {Normal, Visual, OperatorPending, Insert})
        EXPECT_EQ(row_of(mode, "<C-c>").has_value(), mode != OperatorPending);
    EXPECT_FALSE(row_of(Normal, "<Esc>").has_value());
    EXPECT_FALSE(row_of(OperatorPending, "<Esc>").has_value());
    EXPECT_FALSE(row_of(OperatorPending, "u").has_value()); // visual-only operators stay out
    EXPECT_FALSE(row_of(OperatorPending, "i").has_value()); // no actions
    EXPECT_FALSE(row_of(Normal, "g").has_value());          // only a prefix
    std::set<std::string_view> insert_rows;
    for (std::size_t r = 0; r < vim_key_table_rows; ++r) {
        // Comparing with r keeps only the row that the Insert tree itself reaches. A notation such
        // as "<C-h>" has other meanings in other modes, and those rows must not count. An empty
        // result never equals r.
        if (row_of(Insert, vim_key_table().row(r).notation) == r)
            insert_rows.insert(vim_key_table().row(r).notation);
    }
    EXPECT_EQ(insert_rows, (std::set<std::string_view>{"<Esc>", "<C-c>", "<C-h>", "<C-w>",
                                                       "<C-u>", "<C-t>", "<C-d>", "<C-r>",
                                                       "<C-o>", "<C-e>", "<C-y>"}));
}

// Vim writes a Ctrl letter in capitals and two keys by names of their own; everything else it
// writes as the engine does, except a Ctrl+Shift letter, whose Shift the engine keeps.
std::string vim_spelling_as_ours(const std::string& text)
{
    // A scan by hand: "<", modifiers "M-", "S-" or "D-", "C-", a capital, ">".
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i + 1;
        if (text[i] == '<') {
            // Steps over modifiers before "C-". In "<M-C-X>" j goes from 1 to 3, where the "C"
            // stands; the bound keeps the look at j + 1 inside the text.
            while (j + 1 < text.size() && (text[j] == 'M' || text[j] == 'S' || text[j] == 'D') &&
                   text[j + 1] == '-')
                j += 2;
            // The ">" right after the capital is required, so "<C-Space>" is left alone although
            // an "S" follows its "C-".
            if (j + 3 < text.size() && text[j] == 'C' && text[j + 1] == '-' &&
                text[j + 2] >= 'A' && text[j + 2] <= 'Z' && text[j + 3] == '>') {
                // Copies up to and including "C-", then the letter in lower case, 32 higher in
                // ASCII. For "<M-C-X>" this appends "<M-C-", "x" and ">", and i moves to 7, past
                // the bracket.
                out += text.substr(i, j + 2 - i) + char(text[j + 2] + 32) + ">";
                i = j + 4;
                continue;
            }
        }
        out.push_back(text[i]);
        i += 1;
    }
    for (const auto& [name, ours] : {std::pair<std::string, std::string>{"<Nul>", "<C-@>"},
                                     {"<NL>", "<C-j>"}}) {
        // Ends because neither replacement contains the name it replaces.
        for (std::size_t at; (at = out.find(name)) != std::string::npos;)
            out.replace(at, name.size(), ours);
    }
    return out;
}

TEST(VimKeyTable, NotationIsWrittenAsVimWritesIt)
{
    const char* source = std::getenv("QUORV_SOURCE_DIR");
    // Must come before the path is built, as a std::string cannot be made from a null pointer.
    ASSERT_NE(source, nullptr);
    std::ifstream golden(std::string(source) + "/quorv-vim/testdata/keytrans.tsv");
    ASSERT_TRUE(golden.good());
    const std::set<std::string> kept_shift = {"<C-S-a>"};
    std::size_t compared = 0;
    for (std::string line; std::getline(golden, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        // Each data line holds a notation, a tab and Vim's spelling of it.
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string notation = line.substr(0, tab);
        const std::string ours = vim_key_notation_format(vim_key_notation_parse(notation));
        if (kept_shift.contains(notation))
            EXPECT_EQ(ours, notation);
        else
            EXPECT_EQ(ours, vim_spelling_as_ours(line.substr(tab + 1))) << notation;
        ++compared;
    }
    // Guards against a golden file that is cut short, which would otherwise pass with few
    // comparisons or none.
    EXPECT_GE(compared, vim_key_table_rows);
    // Every row's keys read back from what is written.
    for (std::size_t r = 0; r < vim_key_table_rows; ++r) {
        const std::vector<VimKey>& keys = vim_key_table().row_keys(r);
        // Compares keys and not text, because different spellings can name one key, as "<S-a>" and
        // "<S-A>" do.
        EXPECT_EQ(vim_key_notation_parse(vim_key_notation_format(keys)), keys) << r;
    }
}

} // namespace
} // namespace quorv::vim
