/*
 * Checks tool selection against small fake programs in a temporary folder, and the text functions
 * against literal strings. The environments are built by hand with their own PATH and HOME, so the
 * tools installed on the machine do not decide the results. Paths such as "/p/main.tex" are never
 * created, which works because those functions compare paths only as text.
 */
#include "quorv-editor/latex/latex_text.h"

#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/lsp/lsp_command_shell.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

namespace fs = std::filesystem;
using quorv::testing::TempDir;

// Writes a stub script and gives its owner all permissions, including execute, so it can stand for
// an installed program. The script is never run here.
fs::path executable(TempDir& dir, const std::string& name)
{
    fs::path path = dir.write(name, "#!/bin/sh\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// Each folder plays one PATH entry with its own mix of programs, so a case picks its situation by
// the PATH it passes.
TEST(LatexTool, ConfiguredCommandsAndTheSearchOrder)
{
    TempDir dir;
    fs::path xelatex = executable(dir, "home/bin/xelatex");
    executable(dir, "only-engines/xelatex");
    executable(dir, "only-engines/lualatex");
    executable(dir, "drivers/tectonic");
    // Lies beside tectonic so that the search has an engine it must pass over in favour of the
    // driver.
    executable(dir, "drivers/pdflatex");
    executable(dir, "named/lualatexmk");
    executable(dir, "named/mybuild");
    // A folder at a path that will be configured as the program, to show that existing is not
    // enough.
    fs::create_directories(dir.path() / "home/folder.d");
    std::string home = (dir.path() / "home").string();
    auto env_with = [&](const std::string& path) {
        return shell_env_new(EnvVars{{"PATH", path}, {"HOME", home}});
    };
    std::string drivers = (dir.path() / "drivers").string();
    std::string engines = (dir.path() / "only-engines").string();
    std::string named = (dir.path() / "named").string();

    // The PATH is empty, so the program can only be found through HOME; the blanks around the text
    // must be trimmed first.
    auto from_home = latex_tool_resolve(std::string("  ~/bin/xelatex "), *env_with(""));
    EXPECT_EQ(from_home.kind, LatexTool::Kind::Engines);
    ASSERT_EQ(from_home.engines.size(), 1u);
    EXPECT_EQ(from_home.engines[0], std::pair(LatexEngine::XeLatex, xelatex.string()));
    // The result keeps the text as configured, with "~/" not expanded.
    EXPECT_EQ(latex_tool_resolve(std::string("~/folder.d"), *env_with("")),
              (LatexTool{LatexTool::Kind::Unresolved, {}, {}, "~/folder.d"}));
    // The name ends in "mk" yet is classed as an engine, because engine names are matched before
    // the latexmk fallback.
    EXPECT_EQ(latex_tool_resolve(std::string("lualatexmk"), *env_with(named)).engines,
              (std::vector<std::pair<LatexEngine, std::string>>{
                  {LatexEngine::LuaLatex, named + "/lualatexmk"}}));
    // An unknown name that exists is accepted as a latexmk-like driver, while "absent" below
    // exists nowhere and stays unresolved.
    EXPECT_EQ(latex_tool_resolve(std::string("mybuild"), *env_with(named)).kind,
              LatexTool::Kind::Latexmk);
    EXPECT_EQ(latex_tool_resolve(std::string("absent"), *env_with(named)).kind,
              LatexTool::Kind::Unresolved);

    // The engines folder comes first on the PATH, yet tectonic wins: drivers are looked up on the
    // whole PATH before any engine.
    LatexTool tectonic = latex_tool_resolve(std::nullopt, *env_with(engines + ":" + drivers));
    EXPECT_EQ(tectonic.kind, LatexTool::Kind::Tectonic);
    EXPECT_EQ(tectonic.path, drivers + "/tectonic");
    // pdflatex is missing here, so the list closes up and still keeps the order xelatex, lualatex.
    LatexTool both = latex_tool_resolve(std::nullopt, *env_with(engines));
    EXPECT_EQ(both.engines, (std::vector<std::pair<LatexEngine, std::string>>{
                                {LatexEngine::XeLatex, engines + "/xelatex"},
                                {LatexEngine::LuaLatex, engines + "/lualatex"}}));
    EXPECT_EQ(latex_tool_resolve(std::nullopt, *env_with("/nonexistent")).kind,
              LatexTool::Kind::None);
}

TEST(LatexText, MagicCommentsAndEngineNames)
{
    std::string twenty_lines(20, '\n');
    struct Case {
        std::string text;
        std::string key;
        std::optional<std::string> value;
    };
    // Besides the line limit, the cases cover a "TS-" prefix with CRLF, an empty value passed over
    // for the next line, a comment without "!", and a different key.
    for (const Case& c : std::vector<Case>{
             {"a\nb\n%!TeX root=../main.tex\n", "root", "../main.tex"},
             {twenty_lines + "% !TEX root = late.tex\n", "root", std::nullopt},
             {"  %  !tex TS-program = XeLaTeX\r\n", "program", "XeLaTeX"},
             {"% !TEX program =   \n% !TEX program = lualatex\n", "program", "lualatex"},
             {"% TEX program = lualatex\n", "program", std::nullopt},
             {"%!TEX spellcheck = en\n", "program", std::nullopt},
         }) {
        // Adds the case's text to a failure message, since all cases share one expectation.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(latex_magic_comment(c.text, c.key), c.value);
    }
    // Blanks and case are ignored, but the name must match as a whole: "context" gives nothing.
    EXPECT_EQ(latex_engine_from_name(" PdfTeX "), LatexEngine::PdfLatex);
    EXPECT_EQ(latex_engine_from_name("xetex"), LatexEngine::XeLatex);
    EXPECT_EQ(latex_engine_from_name("lualatexmk"), LatexEngine::LuaLatex);
    EXPECT_EQ(latex_engine_from_name(""), std::nullopt);
    EXPECT_EQ(latex_engine_from_name("context"), std::nullopt);
}

TEST(LatexText, CommentsArgumentsAndPackages)
{
    // The first percent follows one backslash and stays; the one after "c" follows two and starts
    // a comment. The CR goes, and the last line gains an LF.
    EXPECT_EQ(latex_strip_comments("a\\%b % real\r\nc\\\\% cut\nd"), "a\\%b \nc\\\\\nd\n");
    // Kept in a named string because the results are views into it. The bracket left open at the
    // end must yield no argument and must not read past the text.
    std::string text = "\\usepackage[utf8]{inputenc}\\inputenc{x}\\input {ch1}\\input[x";
    EXPECT_EQ(latex_command_arguments(text, "usepackage"),
              std::vector<std::string_view>{"inputenc"});
    EXPECT_EQ(latex_command_arguments(text, "input"), std::vector<std::string_view>{"ch1"});
    EXPECT_TRUE(latex_any_unicode_package("amsmath, xeCJK"));
    // Package names are compared with case, so "xecjk" is not a match.
    EXPECT_FALSE(latex_any_unicode_package("amsmath, xecjk"));
    EXPECT_TRUE(latex_is_unicode_package("ctexart"));
    EXPECT_FALSE(latex_is_unicode_package("fontspecx"));
}

TEST(LatexText, RootFiles)
{
    std::string chapter = "\\section{Intro}\n";
    // Both files have a document class, so only the include decides. The first names another
    // chapter and must be passed over; in the second, "chapters/intro" matches once ".tex" is
    // added.
    std::vector<LatexSource> open = {
        {"/p/other.tex", "\\documentclass{article}\\input{chapters/else}"},
        {"/p/main.tex", "\\documentclass{article}\n% \\input{x}\n\\include{chapters/intro}"},
    };
    EXPECT_EQ(latex_find_root("/p/chapters/intro.tex", chapter, open), fs::path("/p/main.tex"));
    EXPECT_EQ(latex_find_root("/p/chapters/intro.tex", chapter, {}), std::nullopt);
    // "../main.tex" is resolved from /p/a and normalized to /p/main.tex, with no other document
    // open.
    EXPECT_EQ(latex_find_root("/p/a/ch.tex", "\n\n%!TeX root=../main.tex\n", {}),
              fs::path("/p/main.tex"));
    // A file with its own class is its own root, whatever else is open.
    EXPECT_EQ(latex_find_root("/p/solo.tex", "\\documentclass[a4]{book}", open),
              fs::path("/p/solo.tex"));
    // The include matches, but the class is commented out, so m.tex is no root.
    EXPECT_EQ(latex_find_root("/p/x.tex", chapter,
                              {{"/p/m.tex", "% \\documentclass{article}\n\\input{x}"}}),
              std::nullopt);
}

TEST(LatexText, LogLocations)
{
    EXPECT_EQ(latex_log_location("./chapter.tex:12: Undefined control sequence.", "/p"),
              (LatexLogLocation{"/p/chapter.tex", 12, "Undefined control sequence."}));
    // An absolute file ignores the root folder, and the plus sign before the number is dropped.
    EXPECT_EQ(latex_log_location("/abs/x.sty:+3: bad", "/p"),
              (LatexLogLocation{"/abs/x.sty", 3, "bad"}));
    EXPECT_EQ(latex_log_location("sub/../a.bib:7: entry", "/p"),
              (LatexLogLocation{"/p/a.bib", 7, "entry"}));
    // In turn: an opening parenthesis, a number with trailing text, an empty number, no blank
    // after the second colon, and no file at all.
    for (std::string_view line :
         {"(./chapter.tex:12: x", "a.tex:1x: x", "a.tex:: x", "a.tex:3:x", "plain text"})
        EXPECT_EQ(latex_log_location(line, "/p"), std::nullopt) << line;
}

} // namespace
} // namespace quorv::editor
