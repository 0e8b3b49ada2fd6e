#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorv::editor {

class ShellEnvironment;

/// The TeX engine family a build uses.
enum class LatexEngine : std::uint8_t {
    PdfLatex = 0,
    XeLatex = 1,
    LuaLatex = 2,
};

/// The program that builds a LaTeX document.
struct LatexTool {
    enum class Kind : std::uint8_t {
        /// Nothing configured and nothing installed.
        None,
        /// A configured program that was not found; `configured` holds its text.
        Unresolved,
        /// A latexmk-like driver (also any configured program that is neither of the others).
        Latexmk,
        Tectonic,
        /// Engines called directly, in the order pdflatex, xelatex, lualatex.
        Engines,
    };
    Kind kind = Kind::None;
    std::string path;
    std::vector<std::pair<LatexEngine, std::string>> engines;
    std::string configured;

    friend bool operator==(const LatexTool&, const LatexTool&) = default;
};

/// The build tool: the configured command alone when one is given (a path when it holds a
/// slash or backslash, "~/" standing for HOME; else looked up on the environment's PATH),
/// otherwise latexmk, then tectonic, then the engines found on the PATH.
LatexTool latex_tool_resolve(const std::optional<std::string>& configured, ShellEnvironment& env);

std::optional<LatexEngine> latex_engine_from_name(std::string_view name);

/// The value of a "% !TEX key = value" line among the first 20 lines (key compared without
/// case, a "ts-" prefix ignored); none when no line gives a non-empty value.
std::optional<std::string> latex_magic_comment(std::string_view text, std::string_view key);

/// The text with every comment cut (a "%" not escaped by an odd run of backslashes).
std::string latex_strip_comments(std::string_view text);

/// The braced argument of every "\name" (optional bracket arguments skipped), as views into
/// `text`.
std::vector<std::string_view> latex_command_arguments(std::string_view text, std::string_view name);

/// Whether one of the arguments (an included file, ".tex" added to a name without extension)
/// names `target` when read from `base`.
bool latex_references_file(const std::vector<std::string_view>& arguments,
                           const std::filesystem::path& base, const std::filesystem::path& target);

/// Whether a class or package name needs XeLaTeX (fontspec, xeCJK and the like).
bool latex_is_unicode_package(std::string_view name);
/// Whether an item of a comma-separated package list does.
bool latex_any_unicode_package(std::string_view list);

/// An open document: its path and full text.
struct LatexSource {
    std::filesystem::path path;
    std::string text;
};

/// The root file of the document at `path`: the one its "root" magic comment names, itself when
/// it has a document class, else the first of `others` with a document class that includes it.
std::optional<std::filesystem::path> latex_find_root(const std::filesystem::path& path,
                                                     std::string_view text,
                                                     const std::vector<LatexSource>& others);

/// A problem placed in a file by a line of the build's log or output.
struct LatexLogLocation {
    std::filesystem::path file;
    std::uint64_t line = 0;
    std::string message;

    friend bool operator==(const LatexLogLocation&, const LatexLogLocation&) = default;
};

/// Reads "file.tex:12: message" (and the other TeX file extensions), the file relative to
/// `root_dir`.
std::optional<LatexLogLocation> latex_log_location(std::string_view line,
                                                   const std::filesystem::path& root_dir);

} // namespace quorv::editor
