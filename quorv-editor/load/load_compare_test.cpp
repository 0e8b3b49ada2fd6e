/*
 * Checks the texts, refusals and diffs that comparison loads give for small files in a temporary
 * directory. Diffs are judged by their effect: apply_edits plays them on the old text and the
 * result must equal the new one, so the tests do not depend on how the edits are split.
 */
#include "quorv-editor/load/load_compare.h"

#include "quorv-core/testing/temp_dir.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using search::TextEncoding;
using search::TextEncodingKind;

/// Applies the diff's edits (last first, so each start is a char index of the old text).
std::string apply_edits(std::string text, const std::vector<core::Edit>& edits)
{
    core::Rope rope(text);
    // Inserting at 19 first leaves an edit at 4 valid; the other way round, replacing "two\n" with
    // "2\n" at 4 would shift 19 to 17.
    for (const core::Edit& edit : edits) {
        CharIndex removed = core::chars_of(edit.removed);
        // Catches an edit whose start or removed text does not match the rope before that edit is
        // applied.
        EXPECT_EQ(rope.slice_to_string(edit.start, edit.start + removed), edit.removed);
        rope.remove(edit.start, edit.start + removed);
        rope.insert(edit.start, edit.inserted);
    }
    return rope.to_string();
}

TEST(LoadCompare, WholeTextOrRefusal)
{
    quorv::testing::TempDir dir;
    auto text = doc_load_for_compare(dir.write("a.txt", "caf\xC3\xA9\r\n"), TextEncoding::utf8());
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, "caf\xC3\xA9\r\n");

    // A lone E9 byte is not valid UTF-8; the Windows-1252 hint decodes it, and the result comes
    // back as UTF-8.
    auto latin = doc_load_for_compare(dir.write("l.txt", "caf\xE9"),
                                      TextEncoding::legacy_of(search::Charset::Windows1252));
    ASSERT_TRUE(latin.ok());
    EXPECT_EQ(*latin, "caf\xC3\xA9");

    std::filesystem::path big = dir.write("big.txt", "");
    // Grows the file to one byte over the limit with zero bytes, so the expected message also
    // shows that size is judged before content.
    std::filesystem::resize_file(big, rope_size_limit + 1);
    auto large = doc_load_for_compare(big, TextEncoding::utf8());
    ASSERT_FALSE(large.ok());
    EXPECT_EQ(large.failure(), Failure::message("editor-large-cannot-compare"));

    // The length is given because a plain literal would end at the zero byte.
    auto binary =
        doc_load_for_compare(dir.write("b.bin", std::string_view("a\0b", 3)), TextEncoding::utf8());
    ASSERT_FALSE(binary.ok());
    EXPECT_EQ(binary.failure(), Failure::message("editor-open-binary"));

    auto missing = doc_load_for_compare(dir.path() / "none.txt", TextEncoding::utf8());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.failure().id(), "common-io-error");
}

TEST(LoadCompare, ReloadDiffAgainstCurrentRope)
{
    quorv::testing::TempDir dir;
    const std::string before = "one\ntwo\nthree\nfour\n";
    const std::string after = "one\n2\nthree\nfour\nfive\n";
    std::filesystem::path path = dir.write("r.txt", after);

    ReloadResult changed =
        doc_reload_with_diff({path, TextEncoding::utf8(), std::nullopt, core::Rope(before)});
    EXPECT_EQ(changed.path, path);
    ASSERT_TRUE(changed.diff.has_value());
    EXPECT_FALSE(changed.diff->empty());
    EXPECT_EQ(apply_edits(before, *changed.diff), after);

    // The base equals the file, so the diff is present but empty.
    ReloadResult same =
        doc_reload_with_diff({path, TextEncoding::utf8(), std::nullopt, core::Rope(after)});
    ASSERT_TRUE(same.diff.has_value());
    EXPECT_TRUE(same.diff->empty());

    // No base, a binary reload or a forced decoding that fails give no diff.
    EXPECT_FALSE(
        doc_reload_with_diff({path, TextEncoding::utf8(), std::nullopt, std::nullopt}).diff);
    std::filesystem::path binary = dir.write("b.bin", std::string_view("x\0y\n", 4));
    // The Binary encoding lets the load succeed, so the missing diff comes from the encoding check
    // and not from a failure.
    ReloadResult binary_reload = doc_reload_with_diff(
        {binary, TextEncoding::of(TextEncodingKind::Binary), std::nullopt, core::Rope("x")});
    ASSERT_TRUE(binary_reload.loaded.ok());
    EXPECT_FALSE(binary_reload.diff);
    std::filesystem::path invalid = dir.write("i.txt", "ok \xFF\n");
    // FF never occurs in UTF-8; the forced load still succeeds, but as Lossy, which rules out a
    // diff.
    ReloadResult lossy = doc_reload_with_diff(
        {invalid, TextEncoding::utf8(), TextEncoding::utf8(), core::Rope("ok\n")});
    ASSERT_TRUE(lossy.loaded.ok());
    EXPECT_EQ(lossy.loaded->encoding.kind, TextEncodingKind::Lossy);
    EXPECT_FALSE(lossy.diff);

    // A base alone is not enough: the failed load returns before any comparison.
    ReloadResult gone = doc_reload_with_diff(
        {dir.path() / "gone.txt", TextEncoding::utf8(), std::nullopt, core::Rope(before)});
    EXPECT_FALSE(gone.loaded.ok());
    EXPECT_FALSE(gone.diff);
}

} // namespace
} // namespace quorv::editor
