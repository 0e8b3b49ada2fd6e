/*
 * Checks how engine messages become displayable failures, and how an output collects messages and
 * requests. The conversion is compared as ids and arguments rather than translated sentences, so
 * these tests need no language data.
 */
#include "quorv-vim/vim/vim_output.h"

#include <gtest/gtest.h>

namespace quorv::vim {
namespace {


// Covers the kinds whose result depends on a field: arguments built from a character or count, the
// branches on lines and difference, and text passed through. The read-only kind is run with each
// of its three contexts.
TEST(VimOutput, MessagesBecomeTheirTexts)
{
    using enum VimMessageKind;
    const struct {
        VimMessage message;
        Failure shown;
    } cases[] = {
        {{.kind = RegisterEmpty, .character = U'a'},
         Failure::message("editor-vim-register-empty", {{"name", "a"}})},
        {{.kind = BadPattern, .count = 4}, Failure::message("editor-vim-bad-pattern", {{"column", 5}})},
        {{.kind = Substituted, .count = 3}, Failure::message("editor-vim-substituted", {{"count", 3}})},
        {{.kind = Substituted, .count = 3, .lines = 2},
         Failure::message("editor-vim-substituted-lines", {{"count", 3}, {"lines", 2}})},
        {{.kind = LineCountChange, .difference = 4}, Failure::message("editor-vim-more-lines", {{"count", 4}})},
        {{.kind = LineCountChange, .difference = -3},
         Failure::message("editor-vim-fewer-lines", {{"count", 3}})},
        {{.kind = Text, .text = "hello"}, Failure::text("hello")},
        {{.kind = CharacterInfo, .character = U'a'}, Failure::text("<a> 97, Hex 61, Oct 141")},
        {{.kind = CharacterInfo, .character = U'\u00E9'}, Failure::text("<\u00E9> 233, Hex e9, Oct 351")},
        {{.kind = ReadOnly}, Failure::message("workspace-status-readonly")},
    };
    // The default context applies here, so the ReadOnly case expects the general status id.
    // Printing the expected failure tells which table entry broke.
    for (const auto& c : cases)
        EXPECT_EQ(vim_message_failure(c.message), c.shown) << c.shown.debug_string();
    EXPECT_EQ(vim_message_failure({.kind = ReadOnly}, {.diff_side = true}),
              Failure::message("editor-vim-diff-read-only"));
    EXPECT_EQ(vim_message_failure({.kind = ReadOnly},
                                  {.document_message = Failure::message("editor-read-only-x")}),
              Failure::message("editor-read-only-x"));
}

TEST(VimOutput, TheLastMessageShowsAndAJumpIsNotedOnce)
{
    // An output with no messages gives a null pointer, so callers must test shown() before reading
    // through it.
    VimOutput output;
    EXPECT_EQ(output.shown(), nullptr);
    output.message(VimMessageKind::NotFound);
    output.message(VimMessageKind::NoSearch);
    EXPECT_EQ(output.shown()->kind, VimMessageKind::NoSearch);
    output.request({.kind = VimRequestKind::JumpMade});
    // The scroll between the two jumps makes sure the duplicate is found even when it is not the
    // latest entry: three requests go in and two remain.
    output.request({.kind = VimRequestKind::ScrollTo, .sub_kind = 1});
    output.request({.kind = VimRequestKind::JumpMade});
    EXPECT_EQ(output.requests.size(), 2u);
    EXPECT_EQ(ex_app_command_text("  a.txt \t"), "a.txt");
    // Blank input must come back as absent, not as an empty string.
    EXPECT_EQ(ex_app_command_text(" \t"), std::nullopt);
}

} // namespace
} // namespace quorv::vim
