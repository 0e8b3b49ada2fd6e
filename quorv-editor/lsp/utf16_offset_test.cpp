/*
 * Checks prefixes of one text that holds both a CR LF pair and an emoji.
 */
#include "quorv-editor/lsp/utf16_offset.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

TEST(Utf16Offset, CountsACrLfPairOnceAndAnAstralCharTwice)
{
    core::Rope text("a\r\nb\xF0\x9F\x98\x80");
    EXPECT_EQ(text_utf16_offset_crlf_once(text, CharIndex(4)), 3u);
    // This prefix ends between CR and LF, so nothing is subtracted.
    EXPECT_EQ(text_utf16_offset_crlf_once(text, CharIndex(2)), 2u);
    EXPECT_EQ(text_utf16_offset_crlf_once(text, CharIndex(5)), 5u);
}

} // namespace
} // namespace quorv::editor
