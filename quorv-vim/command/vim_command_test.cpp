/*
 * Checks the Vim command parser by typing key notation at it and comparing the statuses and the
 * command that come back. feed() turns a notation string into keys with vim_key_notation_parse and
 * passes them one by one to vim_parser_feed, through a parser of its own or through one the caller
 * keeps, which is how state carried between calls is examined. Expected commands are built by
 * small helpers. The last test types the rows of the key table in four settings and compares the
 * resulting dump with a golden file found through QUORV_SOURCE_DIR.
 */
#include "quorv-vim/command/vim_command.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace quorv::vim {
namespace {

using S = VimParseStatus;

// statuses has one entry for each key fed, in order; command is what the last key returned, so a
// command finished by an earlier key is overwritten.
struct Fed {
    std::vector<S> statuses;
    VimCommand command;
};

// With kept null the keys go to a fresh parser; otherwise the caller's parser carries on from
// where the previous call left it.
Fed feed(VimMode mode, std::string_view notation, VimCommandParser* kept = nullptr)
{
    VimCommandParser local;
    VimCommandParser& parser = kept ? *kept : local;
    Fed fed;
    for (const VimKey& key : vim_key_notation_parse(notation)) {
        const VimParseResult result = vim_parser_feed(parser, mode, key);
        fed.statuses.push_back(result.status);
        fed.command = result.command;
    }
    return fed;
}

VimCommand motion(VimMotion m, std::uint32_t count = 1)
{
    VimCommand c;
    c.kind = VimCommandKind::Motion;
    c.motion = m;
    c.count = count;
    return c;
}

VimCommand with_op(VimCommandKind kind, VimOperator op, char32_t surround = 0)
{
    VimCommand c;
    c.kind = kind;
    c.op = {op, surround};
    return c;
}

TEST(VimCommandParser, KeysAssembleIntoCommands)
{
    using enum VimMode;
    // Counts before and after an operator multiply: 2d3w is expected as Delete over WordForward
    // with a count of 2 * 3 = 6.
    auto op_motion = [](VimOperator op, VimMotion m, std::uint32_t count = 1) {
        VimCommand c = with_op(VimCommandKind::OperatorMotion, op);
        c.motion = m;
        c.count = count;
        return c;
    };
    auto lines = [](VimOperator op, std::uint32_t count = 1, char32_t surround = 0) {
        VimCommand c = with_op(VimCommandKind::OperatorLines, op, surround);
        c.count = count;
        return c;
    };
    // Enter is a named key, whose character field stays zero, so the parser has to supply the
    // carriage return that the find looks for.
    VimCommand find_cr = motion(VimMotion::FindForward);
    find_cr.character = U'\r';
    VimCommand dvj = op_motion(VimOperator::Delete, VimMotion::Down);
    dvj.forced = VisualKind::Char;
    VimCommand ysiw = with_op(VimCommandKind::OperatorObject, VimOperator::Surround, U')');
    ysiw.object = {false, VimTextObject::Word};
    // The first character typed after cs goes into sub_kind and the second into character.
    VimCommand cs;
    cs.kind = VimCommandKind::Action;
    cs.action = VimAction::ChangeSurround;
    cs.sub_kind = U'\'';
    cs.character = U'"';
    // Counts on both sides of the register choice multiply too: 3 * 2 = 6.
    VimCommand yank_a = lines(VimOperator::Yank, 6);
    yank_a.reg = U'a';
    // Backspace in visual mode is expected to name register '-', while x in the same mode leaves
    // the register unset.
    VimCommand visual_bs = with_op(VimCommandKind::VisualOperator, VimOperator::Delete);
    visual_bs.reg = U'-';
    VimCommand visual_escape;
    visual_escape.kind = VimCommandKind::Action;
    visual_escape.action = VimAction::Escape;
    visual_escape.count = 3;
    // 7 is the sub_kind that the key table gives to z<CR>.
    VimCommand scroll;
    scroll.kind = VimCommandKind::Action;
    scroll.action = VimAction::Scroll;
    scroll.sub_kind = 7;

    // A command of nullopt means that the status alone is checked. A last status of Pending, as
    // for d2<Del>, means the keys run out with the parser still waiting.
    const struct {
        VimMode mode;
        std::string_view keys;
        S status;
        std::optional<VimCommand> command;
    } cases[] = {
        {Normal, "0", S::CommandReady, motion(VimMotion::LineStart)},
        {Normal, "10j", S::CommandWithCount, motion(VimMotion::Down, 10)},
        {Normal, "2d3w", S::CommandWithCount, op_motion(VimOperator::Delete, VimMotion::WordForward, 6)},
        {Normal, "3\"a2yy", S::CommandWithCount, yank_a},
        {Normal, "dd", S::CommandReady, lines(VimOperator::Delete)},
        {Normal, "dc", S::Invalid, std::nullopt},
        {Normal, "g~g~", S::CommandReady, lines(VimOperator::ToggleCase)},
        {Normal, "g~~", S::CommandReady, lines(VimOperator::ToggleCase)},
        {Normal, "gUU", S::CommandReady, lines(VimOperator::Uppercase)},
        {Normal, "gcc", S::CommandReady, lines(VimOperator::Comment)},
        {Normal, "gqq", S::Unsupported, std::nullopt},
        {Normal, "\"=", S::Unsupported, std::nullopt},
        {Normal, "\"!", S::Invalid, std::nullopt},
        {Normal, "f<Esc>", S::Cancelled, std::nullopt},
        {Normal, "f<CR>", S::CommandReady, find_cr},
        {Normal, "f<C-x>", S::Invalid, std::nullopt},
        {Normal, "2<Del>", S::Cancelled, std::nullopt},
        {Normal, "d2<Del>", S::Pending, std::nullopt},
        {Normal, "2<C-c>", S::Cancelled, std::nullopt},
        {Normal, "dvj", S::CommandReady, dvj},
        {Normal, "ysiw)", S::CommandReady, ysiw},
        {Normal, "cs'\"", S::CommandReady, cs},
        {Normal, "yss(", S::CommandReady, lines(VimOperator::Surround, 1, U'(')},
        {Normal, "gs", S::Invalid, std::nullopt},
        {Normal, "gx", S::Invalid, std::nullopt},
        {Normal, "<M-C-F5>", S::NotVimKey, std::nullopt},
        {Normal, "x", S::CommandReady, op_motion(VimOperator::Delete, VimMotion::Right)},
        {Normal, "S", S::CommandReady, lines(VimOperator::Change)},
        {Normal, "z<CR>", S::CommandReady, scroll},
        {Visual, "3<Esc>", S::CommandWithCount, visual_escape},
        {Visual, "<BS>", S::CommandReady, visual_bs},
        {Visual, "x", S::CommandReady, with_op(VimCommandKind::VisualOperator, VimOperator::Delete)},
        {Visual, "S)", S::CommandReady, with_op(VimCommandKind::VisualOperator, VimOperator::Surround, U')')},
        {Insert, "a", S::NotVimKey, std::nullopt},
        {Insert, "1", S::NotVimKey, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const Fed fed = feed(c.mode, c.keys);
        // back() below needs at least one status.
        ASSERT_FALSE(fed.statuses.empty());
        EXPECT_EQ(fed.statuses.back(), c.status);
        // Keys before the last must leave the parser waiting, so a sequence that ends too early
        // fails even when its last status happens to match.
        for (std::size_t i = 0; i + 1 < fed.statuses.size(); ++i)
            EXPECT_EQ(fed.statuses[i], S::Pending) << "key " << i;
        if (c.command) {
            EXPECT_EQ(fed.command, *c.command);
        }
    }
}

TEST(VimCommandParser, CountsStopAtTheirLimitAndKeysAreKept)
{
    VimCommandParser parser;
    const Fed fed = feed(VimMode::Normal, "9999999999999", &parser);
    EXPECT_EQ(parser.current_count.value, vim_count_max);
    EXPECT_EQ(parser.keys.size(), 9u); // the digits that changed nothing were not kept
    // j arrives at the same parser, so it takes the count typed in the call before.
    EXPECT_EQ(feed(VimMode::Normal, "j", &parser).command.count, vim_count_max);
    EXPECT_TRUE(parser.keys.empty());

    // Leaves a register and an operator waiting, so that the switch to Visual below has something
    // to drop; a reg of 'a' there would show state leaking between modes.
    feed(VimMode::Normal, "\"a", &parser);
    feed(VimMode::Normal, "d", &parser);
    EXPECT_EQ(vim_key_notation_format(parser.keys), "\"ad");
    // A change of mode starts afresh.
    EXPECT_EQ(feed(VimMode::Visual, "x", &parser).command.reg, std::nullopt);
}

TEST(VimCommandParser, ShiftLeftIsTypedAsLessThan)
{
    // <lt> reads as the single key "<", so this is the operator typed twice, which stands for
    // whole lines.
    const Fed fed = feed(VimMode::Normal, "<lt><lt>");
    EXPECT_EQ(fed.statuses.back(), S::CommandReady);
    EXPECT_EQ(fed.command, with_op(VimCommandKind::OperatorLines, VimOperator::ShiftLeft));
}

} // namespace
} // namespace quorv::vim

namespace quorv::vim {
namespace {

// These words are the cells of the golden file, so renaming one means regenerating it.
const char* status_name(S status)
{
    switch (status) {
    case S::CommandReady:
        return "ready";
    case S::CommandWithCount:
        return "count";
    case S::Pending:
        return "pending";
    case S::Unsupported:
        return "unsupported";
    case S::Invalid:
        return "invalid";
    case S::Cancelled:
        return "cancelled";
    case S::NotVimKey:
        return "not-vim";
    }
    return "?";
}

// Each row's keys (and "x" where the row takes a character) typed afresh in normal, visual and
// insert mode, and after "d" for operator-pending mode: the first status that ends the sequence,
// with the number of keys it took when that is fewer than all of them.
TEST(VimCommandParser, EveryRowInEveryModeEndsAsReviewed)
{
    std::string dump = "# row\tnotation\tnormal\tvisual\top-pending\tinsert\n";
    for (std::size_t r = 0; r < vim_key_table_rows; ++r) {
        const VimKeyEntry& row = vim_key_table().row(r);
        std::string keys(row.notation);
        if (row.takes_char)
            keys += "x";
        dump += std::to_string(r) + "\t" + std::string(row.notation);
        // The pairs follow the column order of the header line. Operator-pending is not passed as
        // a mode but reached by typing d in normal mode first.
        for (const auto& [mode, prefix] : {std::pair{VimMode::Normal, ""}, {VimMode::Visual, ""},
                                           {VimMode::Normal, "d"}, {VimMode::Insert, ""}}) {
            const Fed fed = feed(mode, prefix + keys);
            std::size_t end = 0;
            // Stops at the first status that is not Pending, or at the last key. Statuses of
            // Pending, Invalid, Pending stop at index 1 and give "invalid@2"; the d prefix counts
            // as a key.
            while (end + 1 < fed.statuses.size() && fed.statuses[end] == S::Pending)
                ++end;
            dump += "\t";
            dump += status_name(fed.statuses[end]);
            if (end + 1 < fed.statuses.size())
                dump += "@" + std::to_string(end + 1);
        }
        dump += "\n";
    }
    const char* source = std::getenv("QUORV_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::string path = std::string(source) + "/quorv-vim/testdata/parser_status.tsv";
    // The temporary stream closes at the end of its statement, so the new text is on disk before
    // it is read back for the comparison.
    if (const char* update = std::getenv("QUORV_UPDATE_GOLDEN");
        update != nullptr && std::string(update) == "1")
        std::ofstream(path) << dump;
    // A file that cannot be opened leaves golden empty, which fails the comparison.
    std::ifstream in(path);
    std::ostringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(dump, golden.str()) << "the parser's statuses changed; review and update " << path;
}

} // namespace
} // namespace quorv::vim
