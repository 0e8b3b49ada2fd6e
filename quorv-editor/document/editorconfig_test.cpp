/*
 * Checks .editorconfig handling at two levels: single globs are parsed and matched against
 * relative paths without touching the disk, and whole lookups run over real files in a temporary
 * folder. The glob tests go through editorconfig_parse and editorconfig_section_matches, and read
 * compiled_count to see which patterns were built. The lookup tests write files and call
 * editorconfig_for_path, passing their own EditorConfigCache where reuse or eviction is checked.
 * Reuse depends on a file's size, time and identity rather than its content, so the reuse test
 * sets modification times by hand.
 */
#include "quorv-editor/document/editorconfig.h"

#include "quorv-core/testing/temp_dir.h"

#include <re2/re2.h>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

// Wraps the glob in a one-section file. The section sets indent_size because a section without a
// known property would be dropped, and the size check turns a header that yields no section into
// "no match" while keeping index 0 valid.
bool glob_matches(std::string_view glob, std::string_view relative)
{
    std::string text = "[" + std::string(glob) + "]\nindent_size = 3\n";
    EditorConfigFile file = editorconfig_parse(text, "/d");
    return file.sections.size() == 1 && editorconfig_section_matches(file, 0, relative);
}

TEST(EditorConfigGlob, Matching)
{
    struct Case {
        std::string_view glob;
        std::string_view path;
        bool matches;
    };
    // Some rows pin down less obvious rules: {3..1} is taken as 1 to 3, a number may carry a sign
    // (file+3.txt), braces without a comma or range are literal text, and only "!" negates a
    // bracket, so [^a] matches "^" or "a".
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
        {"a\\", "a\\", true},
        {"*.p[xy]", "a.py", true},
        {"*.p[xy]", "a.pz", false},
        {"*{.c,.h}", "x.h", true},
        {"dir/", "dir/", true},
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
    // The path has plenty of a's for the stars but no b, so a match can fail only at the very end,
    // after which a backtracking engine would retry every way to split the a's.
    std::string glob;
    for (int i = 0; i < 40; ++i)
        glob += "*a";
    glob += "b";
    EXPECT_FALSE(glob_matches(glob, std::string(60, 'a')));
    // One character over the cap. Glob and path are equal, so only the cap can make this fail.
    std::string huge(editorconfig_glob_max + 1, 'a');
    EXPECT_FALSE(glob_matches(huge, huge));
}

// Asks every section in turn, so besides counting it triggers each compilation that this path
// calls for.
std::size_t matching_sections(const EditorConfigFile& file, std::string_view relative)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < file.sections.size(); ++i)
        count += editorconfig_section_matches(file, i, relative) ? 1 : 0;
    return count;
}

// A large file compiles only the patterns a path could match, and never more than its budget
// however many sections match.
TEST(EditorConfigGlob, PatternsCompileOnFirstNeedWithinABudget)
{
    // The [*.md] section is empty and [*.txt] sets only an unknown property, so both are dropped:
    // 1 + 3000 sections remain.
    std::string text = "[*]\nend_of_line = lf\n[*.md]\n[*.txt]\nauthor = someone\n";
    for (int i = 0; i < 3000; ++i)
        text += "[*" + std::to_string(10000 + i) + "]\ntab_width = 4\n";
    EditorConfigFile file = editorconfig_parse(text, "/d");
    // Sections that set nothing this editor reads are left out.
    ASSERT_EQ(file.sections.size(), 3001u);
    EXPECT_EQ(file.patterns->compiled_count(), 0u);
    // Only [*] and [*10042] can match this path; the other globs end in different digits and are
    // ruled out by their suffix. The second pass finds both patterns already made, so the count
    // stays at 2.
    EXPECT_EQ(matching_sections(file, "src/file10042"), 2u);
    EXPECT_EQ(matching_sections(file, "src/file10042"), 2u);
    EXPECT_EQ(file.patterns->compiled_count(), 2u);

    std::string all;
    // The empty alternative lets each of these 306 globs match "x" and leaves no fixed suffix to
    // rule it out, so the budget of 256 is what stops the last 50.
    for (std::size_t i = 0; i < editorconfig_compiled_max + 50; ++i)
        all += "[*{," + std::to_string(i) + "}]\ntab_width = 2\n";
    EditorConfigFile every = editorconfig_parse(all, "/d");
    EXPECT_EQ(matching_sections(every, "x"), editorconfig_compiled_max);
    EXPECT_EQ(every.patterns->compiled_count(), editorconfig_compiled_max);
}

// Sets an exact time, so whether two versions differ does not depend on how fast the test runs or
// how fine the file system's clock is.
void set_modified(const std::filesystem::path& path, int seconds)
{
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type(std::chrono::seconds(1'700'000'000 + seconds)));
}

TEST(EditorConfig, CacheKeepsParsedFilesUntilTheyChange)
{
    quorv::testing::TempDir dir;
    std::filesystem::path config = dir.write(".editorconfig", "[*]\ntab_width = 4\n");
    set_modified(config, 0);
    EditorConfigCache cache;
    EXPECT_EQ(editorconfig_for_path(dir.path() / "x", cache).tab_width, 4u);

    // Same size and time: the parsed file is reused without reading it.
    dir.write(".editorconfig", "[*]\ntab_width = 8\n");
    // Writing moved the time, so it is put back. "4" and "8" are both one digit, which keeps the
    // size equal too.
    set_modified(config, 0);
    EXPECT_EQ(editorconfig_for_path(dir.path() / "x", cache).tab_width, 4u);
    set_modified(config, 1);
    EXPECT_EQ(editorconfig_for_path(dir.path() / "x", cache).tab_width, 8u);
    EXPECT_EQ(cache.file_count(), 1u);

    // A file that is not UTF-8 is remembered as applying nothing.
    dir.write("bad/.editorconfig", "[*]\ntab_width = 2\n\xFF\n");
    // The 8 comes from the folder above, since the bad file applies nothing. It still takes a
    // cache entry, hence two files.
    EXPECT_EQ(editorconfig_for_path(dir.path() / "bad/x", cache).tab_width, 8u);
    EXPECT_EQ(cache.file_count(), 2u);
}

TEST(EditorConfig, CacheStaysWithinItsBounds)
{
    quorv::testing::TempDir dir;
    for (const char* folder : {"a", "b", "c"})
        dir.write(std::string(folder) + "/.editorconfig", "root = true\n[*]\nindent_size = 3\n");

    // With room for two files, loading c pushes out a, and the last round has to parse a again. A
    // limit of 64 bytes is below the estimate for any of these files, so nothing is kept, yet
    // lookups still return the right settings.
    EditorConfigCache two_files(2);
    EditorConfigCache no_room(8, 64);
    for (const char* folder : {"a", "b", "c", "a"}) {
        SCOPED_TRACE(folder);
        std::filesystem::path file = dir.path() / folder / "x";
        EXPECT_EQ(editorconfig_for_path(file, two_files).indent_size.number, 3u);
        EXPECT_EQ(editorconfig_for_path(file, no_room).indent_size.number, 3u);
    }
    EXPECT_EQ(two_files.file_count(), 2u);
    EXPECT_EQ(no_room.file_count(), 0u);
}

// Loads on several threads share one cache and one file's lazily compiled patterns.
TEST(EditorConfig, CacheIsSharedAcrossThreads)
{
    quorv::testing::TempDir dir;
    std::string text = "root = true\n";
    for (int i = 0; i < 8; ++i)
        text += "[*." + std::to_string(i) + "]\ntab_width = " + std::to_string(i + 1) + "\n";
    dir.write(".editorconfig", text);
    EditorConfigCache cache(4);
    std::vector<std::vector<std::uint64_t>> seen(4);
    {
        // The jthreads join when this block ends, so the results below are read only after all
        // writes are done.
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < seen.size(); ++t) {
            // The index is captured by value because the loop goes on changing it. Each thread
            // appends only to its own vector, so the results need no lock.
            threads.emplace_back([&, t] {
                for (int i = 0; i < 64; ++i) {
                    // The offset by thread makes different sections compile at the same time. For
                    // t = 3 and i = 6 the file is f.1, whose tab_width is 2.
                    std::filesystem::path file = dir.path() / ("f." + std::to_string((i + t) % 8));
                    seen[t].push_back(editorconfig_for_path(file, cache).tab_width.value_or(0));
                }
            });
        }
    }
    for (std::size_t t = 0; t < seen.size(); ++t) {
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(seen[t][i], (i + t) % 8 + 1);
    }
    EXPECT_EQ(cache.file_count(), 1u);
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
    EXPECT_EQ(code.indent_style, core::IndentKind::Spaces);
    EXPECT_EQ(code.indent_size.number, 4u);
    // The nearer file's "4 # four" is not accepted as a number, so the 8 from the outer file
    // stands.
    EXPECT_EQ(code.tab_width, 8u);
    EXPECT_EQ(code.end_of_line, core::LineEnding::CrLf);
    // The root file stops the walk: the top folder's file is not read.
    EXPECT_EQ(code.trim_trailing_whitespace, std::nullopt);

    EditorConfigSettings notes = editorconfig_for_path(root / "a/b/n.md");
    // "unset" clears the sizes set by the earlier sections, while the unknown value "native"
    // leaves the inherited CRLF alone.
    EXPECT_EQ(notes.indent_size, EditorConfigSettings::IndentSize{});
    EXPECT_EQ(notes.insert_final_newline, true);
    EXPECT_EQ(notes.end_of_line, core::LineEnding::CrLf);

    EXPECT_EQ(editorconfig_for_path(root / "top.txt").trim_trailing_whitespace, true);
}

TEST(EditorConfig, SkippedFiles)
{
    quorv::testing::TempDir dir;
    dir.write(".editorconfig", "[*]\nindent_size = 6\n");
    dir.write("bad/.editorconfig", "root = true\n[*]\nindent_size = 2\n\xFF\n");
    dir.write("bom/.editorconfig", "\xEF\xBB\xBFroot = true\n[*]\ntab_width = 3\n");
    dir.write("inner/.editorconfig", "[*]\nroot = true\n");
    // Invalid UTF-8 discards the whole file, its root line included, so the walk goes on and finds
    // 6 above.
    EXPECT_EQ(editorconfig_for_path(dir.path() / "bad/x").indent_size.number, 6u);
    EditorConfigSettings bom = editorconfig_for_path(dir.path() / "bom/x");
    EXPECT_EQ(bom.tab_width, 3u);
    // With a byte order mark in front, the first line does not act as a root line: the section
    // below it applies, but the outer file is still read.
    EXPECT_EQ(bom.indent_size.number, 6u);
    // A root line inside a section does not stop the walk.
    EXPECT_EQ(editorconfig_for_path(dir.path() / "inner/x").indent_size.number, 6u);
}

} // namespace
} // namespace quorv::editor
