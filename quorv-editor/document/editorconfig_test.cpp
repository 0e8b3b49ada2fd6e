#include "quorv-editor/document/editorconfig.h"

#include "quorv-core/testing/temp_dir.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

bool glob_matches(std::string_view glob, std::string_view relative)
{
    std::string text = "[" + std::string(glob) + "]\nindent_size = 3\n";
    EditorConfigFile file = editorconfig_parse(text, "/d");
    return file.sections.size() == 1 && editorconfig_section_matches(file.sections[0], relative);
}

TEST(EditorConfigGlob, Matching)
{
    struct Case {
        std::string_view glob;
        std::string_view path;
        bool matches;
    };
    const Case cases[] = {
        {"*.py", "src/a.py", true},
        {"src/*.py", "src/a.py", true},
        {"src/*.py", "x/src/a.py", false},
        {"/a.py", "a.py", true},
        {"/a.py", "sub/a.py", false},
        {"**/test/*.c", "test/x.c", true},
        {"**/test/*.c", "a/b/test/x.c", true},
        {"a/**/b.c", "a/b.c", true},
        {"a/**/b.c", "a/x/y/b.c", true},
        {"*.{js,ts}", "x.js", true},
        {"*.{js,ts}", "x.ts", true},
        {"*.{js,ts}", "x.jsx", false},
        {"file{1..3}.txt", "file2.txt", true},
        {"file{1..3}.txt", "file+3.txt", true},
        {"file{1..3}.txt", "file4.txt", false},
        {"file{1..3}.txt", "fileA.txt", false},
        {"f{3..1}", "f2", true},
        {"{a,{1..2}}", "a", false},
        {"{x}", "{x}", true},
        {"{x}", "x", false},
        {"{x", "{x", true},
        {"[!a]b", "xb", true},
        {"[!a]b", "ab", false},
        {"[^a]b", "^b", true},
        {"[^a]b", "ab", true},
        {"a[b", "a[b", true},
        {"[]", "x", false},
        {"[z-a]", "b", false},
        {"?.c", "a.c", true},
        {"?.c", "/.c", false},
        {"a\\*b", "a*b", true},
        {"a\\*b", "axb", false},
        {"**", "deep/er/file", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.glob) + " ~ " + std::string(c.path));
        EXPECT_EQ(glob_matches(c.glob, c.path), c.matches);
    }
}

// A glob built to make a backtracking engine take exponential time stays fast, and a glob
// past the length cap never matches.
TEST(EditorConfigGlob, HostileGlobsAreHarmless)
{
    std::string glob;
    for (int i = 0; i < 40; ++i)
        glob += "*a";
    glob += "b";
    EXPECT_FALSE(glob_matches(glob, std::string(60, 'a')));
    std::string huge(editorconfig_glob_max + 1, 'a');
    EXPECT_FALSE(glob_matches(huge, huge));
}

TEST(EditorConfig, FilesAboveAFileApplyNearestLast)
{
    quorv::testing::TempDir dir;
    dir.write("a/.editorconfig", "root = TRUE\n[*]\nindent_size = 2\nindent_style = tab\n"
                                 "end_of_line = CRLF\ntab_width = 8\n");
    dir.write("a/b/.editorconfig", "[*]\nIndent_Style = Space\nindent_size = 4\n"
                                   "tab_width = 4 # four\n[*.md]\nindent_size = unset\n"
                                   "insert_final_newline = true\nend_of_line = native\n");
    dir.write(".editorconfig", "[*]\ntrim_trailing_whitespace = true\n");
    std::filesystem::path root = dir.path();

    EditorConfigSettings code = editorconfig_for_path(root / "a/b/c/x.c");
    EXPECT_EQ(code.indent_style, 1);
    EXPECT_EQ(code.indent_size.number, 4u);
    EXPECT_EQ(code.tab_width, 8u);
    EXPECT_EQ(code.end_of_line, 1);
    // The root file stops the walk: the top folder's file is not read.
    EXPECT_EQ(code.trim_trailing_whitespace, 2);

    EditorConfigSettings notes = editorconfig_for_path(root / "a/b/n.md");
    EXPECT_EQ(notes.indent_size, EditorConfigSettings::IndentSize{});
    EXPECT_EQ(notes.insert_final_newline, 1);
    EXPECT_EQ(notes.end_of_line, 1);

    EXPECT_EQ(editorconfig_for_path(root / "top.txt").trim_trailing_whitespace, 1);
}

TEST(EditorConfig, SkippedFiles)
{
    quorv::testing::TempDir dir;
    dir.write(".editorconfig", "[*]\nindent_size = 6\n");
    dir.write("bad/.editorconfig", "root = true\n[*]\nindent_size = 2\n\xFF\n");
    dir.write("bom/.editorconfig", "\xEF\xBB\xBFroot = true\n[*]\ntab_width = 3\n");
    dir.write("inner/.editorconfig", "[*]\nroot = true\n");
    EXPECT_EQ(editorconfig_for_path(dir.path() / "bad/x").indent_size.number, 6u);
    EditorConfigSettings bom = editorconfig_for_path(dir.path() / "bom/x");
    EXPECT_EQ(bom.tab_width, 3u);
    EXPECT_EQ(bom.indent_size.number, 6u);
    EXPECT_EQ(editorconfig_for_path(dir.path() / "inner/x").indent_size.number, 6u);
}

} // namespace
} // namespace quorv::editor
