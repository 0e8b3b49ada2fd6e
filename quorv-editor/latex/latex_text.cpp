/*
 * Works out how to build a LaTeX document and reads facts from its source and log as plain text,
 * without running TeX. Tool selection turns a configured command, or whatever the environment's
 * PATH offers, into one LatexTool. The source scanners build on each other: lines are split,
 * comments are stripped, command arguments are collected as views, and the root search combines
 * them with magic comments. Path comparisons are lexical, so files named in the text need not
 * exist on disk. No state is kept between calls, but argument views stay valid only while the
 * scanned text lives.
 */
#include "quorv-editor/latex/latex_text.h"

#include "quorv-core/text/utf8.h"
#include "quorv-editor/lsp/lsp_command.h"
#include "quorv-editor/lsp/lsp_command_shell.h"
#include "quorv-editor/process/output_text.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace quorv::editor {

namespace {

constexpr std::string_view blanks = " \t\r\n\f\v";

bool is_ascii_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Calls `take` with each line (split at LF, a CR before it removed) until it returns false.
template <typename Take>
void for_each_line(std::string_view text, Take take)
{
    // An unterminated last line is passed on only when non-empty, so "a\n" gives one line and
    // empty text gives none. A CR is dropped only in front of an LF, not at the end of the text.
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        // When no LF is left, `end - start` is still a huge count, which substr clamps to the rest
        // of the text.
        std::string_view line = text.substr(start, end - start);
        if (end != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        if (end == std::string_view::npos) {
            if (!line.empty())
                take(line);
            return;
        }
        if (!take(line))
            return;
        start = end + 1;
    }
}

// Brings paths to one form so they can be compared with ==. lexically_normal keeps a trailing
// slash, so "/p/a/" would differ from "/p/a"; taking the parent drops it. The root path is left
// alone because it has nothing to drop.
std::filesystem::path normalize(const std::filesystem::path& path)
{
    std::filesystem::path normal = path.lexically_normal();
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path())
        normal = normal.parent_path();
    return normal;
}

std::filesystem::path join(const std::filesystem::path& base, std::string_view rest)
{
    std::filesystem::path tail{std::string(rest)};
    return normalize(tail.is_absolute() ? tail : base / tail);
}

// Classifies a program by its file name without directory and extension. "tectonic" may stand
// anywhere in the name, while an engine name must match in full; any other name is treated as a
// latexmk-like driver.
LatexTool tool_of_path(std::string path)
{
    std::string stem = core::ascii_lower(std::filesystem::path(path).stem().string());
    LatexTool tool;
    tool.path = std::move(path);
    if (stem.find("tectonic") != std::string::npos) {
        tool.kind = LatexTool::Kind::Tectonic;
    } else if (std::optional<LatexEngine> engine = latex_engine_from_name(stem)) {
        tool.kind = LatexTool::Kind::Engines;
        // Copies tool.path, which was filled from `path` above; `path` itself has been moved from
        // by now.
        tool.engines = {{*engine, tool.path}};
    } else {
        tool.kind = LatexTool::Kind::Latexmk;
    }
    return tool;
}

// Expects text that went through latex_strip_comments; otherwise a commented-out \documentclass
// would count.
bool has_document_class(std::string_view stripped)
{
    return !latex_command_arguments(stripped, "documentclass").empty();
}

} // namespace

LatexTool latex_tool_resolve(const std::optional<std::string>& configured, ShellEnvironment& env)
{
    // A configured value of only blanks counts as none, so the search on the PATH still runs.
    std::string_view wanted = configured ? trim_output(*configured) : std::string_view();
    if (!wanted.empty()) {
        std::optional<std::string> found;
        if (wanted.find_first_of("/\\") != std::string_view::npos) {
            std::string path(wanted);
            std::optional<std::string> home = env.variable("HOME");
            // substr(2) drops the slash as well as the tilde: appending "/bin/x" to a path would
            // replace the home folder, while "bin/x" extends it. Without HOME the text is kept as
            // written.
            if (path.starts_with("~/") && home)
                path = (std::filesystem::path(*home) / path.substr(2)).string();
            std::error_code error;
            auto status = std::filesystem::status(path, error);
            // A directory is refused even though it exists, since it cannot be run as a program.
            if (!error && std::filesystem::exists(status) && !std::filesystem::is_directory(status))
                found = path;
        } else {
            found = find_executable_in_path(env, wanted);
        }
        // A configured command that is not found ends the search here. Falling back to an
        // installed tool would hide the wrong setting, and the kept text lets a caller name it.
        if (!found)
            return LatexTool{LatexTool::Kind::Unresolved, {}, {}, std::string(wanted)};
        return tool_of_path(std::move(*found));
    }
    // The whole PATH is searched for latexmk before tectonic is tried, so the order of this list
    // outranks the order of PATH entries.
    for (std::string_view driver : {"latexmk", "tectonic"}) {
        if (std::optional<std::string> found = find_executable_in_path(env, driver)) {
            LatexTool tool;
            tool.kind = driver == "latexmk" ? LatexTool::Kind::Latexmk : LatexTool::Kind::Tectonic;
            tool.path = std::move(*found);
            return tool;
        }
    }
    // Collects each engine that is found, in the order of `names`. `path` stays empty here, unlike
    // a configured engine, for which tool_of_path fills both `path` and `engines`.
    LatexTool engines;
    constexpr std::array<std::pair<std::string_view, LatexEngine>, 3> names = {{
        {"pdflatex", LatexEngine::PdfLatex},
        {"xelatex", LatexEngine::XeLatex},
        {"lualatex", LatexEngine::LuaLatex},
    }};
    for (const auto& [name, engine] : names) {
        if (std::optional<std::string> found = find_executable_in_path(env, name))
            engines.engines.emplace_back(engine, std::move(*found));
    }
    // With no engine found the kind keeps its default, None.
    if (!engines.engines.empty())
        engines.kind = LatexTool::Kind::Engines;
    return engines;
}

// Compares the whole trimmed name without case, so "context" is no engine although it contains
// "tex". "lualatexmk" counts as LuaLaTeX, which makes tool_of_path treat it as an engine and not
// as a latexmk driver.
std::optional<LatexEngine> latex_engine_from_name(std::string_view name)
{
    std::string lower = core::ascii_lower(trim_output(name));
    if (lower == "latex" || lower == "pdftex" || lower == "pdflatex")
        return LatexEngine::PdfLatex;
    if (lower == "xetex" || lower == "xelatex")
        return LatexEngine::XeLatex;
    if (lower == "luatex" || lower == "lualatex" || lower == "lualatexmk")
        return LatexEngine::LuaLatex;
    return std::nullopt;
}

// Takes the raw text, since stripping comments first would remove the very lines it looks for. The
// first matching line with a value wins, and the value keeps its case.
std::optional<std::string> latex_magic_comment(std::string_view text, std::string_view key)
{
    std::string wanted = core::ascii_lower(key);
    std::optional<std::string> value;
    int lines = 0;
    for_each_line(text, [&](std::string_view line) {
        // Blank and ordinary lines count towards the 20 as well; the 21st line stops the scan.
        if (++lines > 20)
            return false;
        // On a blank line find_first_not_of gives npos; the min turns that into the line's size,
        // so substr yields an empty line and does not throw.
        line = line.substr(std::min(line.size(), line.find_first_not_of(" \t")));
        if (!line.starts_with('%'))
            return true;
        line.remove_prefix(1);
        line = line.substr(std::min(line.size(), line.find_first_not_of(" \t")));
        if (line.size() < 4 || core::ascii_lower(line.substr(0, 4)) != "!tex")
            return true;
        line.remove_prefix(4);
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return true;
        std::string found = core::ascii_lower(trim_output(line.substr(0, equals)));
        // "TS-program" becomes "program", so callers pass the key without the prefix.
        if (found.starts_with("ts-") && found.size() > 2)
            found.erase(0, 3);
        std::string_view rest = trim_output(line.substr(equals + 1));
        // An empty value does not end the search; a later line may still set the key.
        if (found != wanted || rest.empty())
            return true;
        value = std::string(rest);
        return false;
    });
    return value;
}

std::string latex_strip_comments(std::string_view text)
{
    std::string out;
    // One byte more than the input, because a last line without LF gains one.
    out.reserve(text.size() + 1);
    for_each_line(text, [&](std::string_view line) {
        std::size_t backslashes = 0;
        std::size_t cut = line.size();
        for (std::size_t i = 0; i < line.size(); ++i) {
            // A percent sign after an even run of backslashes starts a comment: in "\%" it is
            // escaped, while in "\\%" the backslashes pair up and the rest is cut.
            if (line[i] == '%' && backslashes % 2 == 0) {
                cut = i;
                break;
            }
            backslashes = line[i] == '\\' ? backslashes + 1 : 0;
        }
        out.append(line.substr(0, cut));
        // Keeps one output line per input line, and stops a word before a comment from running
        // into the next line.
        out.push_back('\n');
        return true;
    });
    return out;
}

std::vector<std::string_view> latex_command_arguments(std::string_view text, std::string_view name)
{
    std::vector<std::string_view> out;
    std::string needle = "\\" + std::string(name);
    std::size_t at = 0;
    while ((at = text.find(needle, at)) != std::string_view::npos) {
        std::size_t pos = at + needle.size();
        at = pos;
        // A letter right after the name means a longer command, so a search for "input" passes
        // over "\inputenc".
        if (pos < text.size() && is_ascii_letter(text[pos]))
            continue;
        // Skips any number of bracket groups and the blanks around them: for
        // "\documentclass[a4]{book}" it stops at the brace. A group ends at its first "]".
        for (;;) {
            while (pos < text.size() && blanks.find(text[pos]) != std::string_view::npos)
                ++pos;
            if (pos >= text.size() || text[pos] != '[')
                break;
            std::size_t close = text.find(']', pos);
            // An unclosed bracket puts `pos` past the end, which leaves the loop and fails the
            // brace test, so the command gives no argument.
            pos = close == std::string_view::npos ? text.size() + 1 : close + 1;
        }
        if (pos >= text.size() || text[pos] != '{')
            continue;
        std::size_t close = text.find('}', pos);
        if (close == std::string_view::npos)
            continue;
        out.push_back(text.substr(pos + 1, close - pos - 1));
    }
    return out;
}

bool latex_references_file(const std::vector<std::string_view>& arguments,
                           const std::filesystem::path& base, const std::filesystem::path& target)
{
    std::filesystem::path wanted = normalize(target);
    for (std::string_view argument : arguments) {
        std::string name(trim_output(argument));
        if (name.empty())
            continue;
        // Only the last component is checked for a dot: "v1.2/intro" becomes "v1.2/intro.tex",
        // while "fig.tikz" stays as it is. A single leading dot does not count as an extension.
        std::string last = std::filesystem::path(name).filename().string();
        std::size_t dot = last.rfind('.');
        if (last != ".." && (dot == std::string::npos || dot == 0))
            name += ".tex";
        if (join(base, name) == wanted)
            return true;
    }
    return false;
}

bool latex_is_unicode_package(std::string_view name)
{
    return name == "xeCJK" || name == "xltxtra" || name == "fontspec" || name == "unicode-math" ||
           name.starts_with("ctex");
}

bool latex_any_unicode_package(std::string_view list)
{
    // Items are trimmed before the test, so "amsmath, xeCJK" matches on its second item. An empty
    // list is one empty item and gives false.
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = list.find(',', start);
        if (latex_is_unicode_package(trim_output(list.substr(start, comma - start))))
            return true;
        if (comma == std::string_view::npos)
            return false;
        start = comma + 1;
    }
}

// The checks run from the most explicit to the weakest, and a magic comment wins even over the
// file's own document class. Its path is relative to the file's folder and is not checked for
// existence.
std::optional<std::filesystem::path> latex_find_root(const std::filesystem::path& path,
                                                     std::string_view text,
                                                     const std::vector<LatexSource>& others)
{
    std::filesystem::path dir = path.parent_path();
    if (std::optional<std::string> root = latex_magic_comment(text, "root"))
        return join(dir, *root);
    if (has_document_class(latex_strip_comments(text)))
        return path;
    std::filesystem::path current = normalize(path);
    for (const LatexSource& other : others) {
        // The document may itself be among `others`; it must not be taken as its own root.
        if (normalize(other.path) == current)
            continue;
        // Has to outlive the argument views used in the loop below, which point into it.
        std::string stripped = latex_strip_comments(other.text);
        if (!has_document_class(stripped))
            continue;
        // Arguments are resolved against the folder of the including file, and only its direct
        // includes are compared.
        std::filesystem::path base = other.path.parent_path();
        for (std::string_view command : {"input", "include", "subfile"}) {
            if (latex_references_file(latex_command_arguments(stripped, command), base, current))
                return other.path;
        }
    }
    return std::nullopt;
}

std::optional<LatexLogLocation> latex_log_location(std::string_view line,
                                                   const std::filesystem::path& root_dir)
{
    constexpr std::array<std::string_view, 7> markers = {
        ".tex:", ".sty:", ".cls:", ".ltx:", ".dtx:", ".bib:", ".bbl:"};
    std::size_t marker = std::string_view::npos;
    std::size_t marker_size = 0;
    // The first marker of the list that occurs anywhere in the line is used, even if another one
    // stands further left.
    for (std::string_view candidate : markers) {
        if ((marker = line.find(candidate)) != std::string_view::npos) {
            marker_size = candidate.size();
            break;
        }
    }
    if (marker == std::string_view::npos)
        return std::nullopt;
    // Keeps the extension but not the colon: in "./chapter.tex:12: x" the marker is at 9 with size
    // 5, so the first 13 characters are the file.
    std::string_view file = trim_output(line.substr(0, marker + marker_size - 1));
    if (file.empty() || file.starts_with('('))
        return std::nullopt;
    if (file.starts_with("./"))
        file.remove_prefix(2);
    std::string_view rest = line.substr(marker + marker_size);
    std::size_t separator = rest.find(": ");
    if (separator == std::string_view::npos)
        return std::nullopt;
    std::string_view number = rest.substr(0, separator);
    // from_chars accepts no plus sign, so it is removed first.
    if (number.starts_with('+'))
        number.remove_prefix(1);
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The number must fill the whole field: "1x", an empty field and a value too large for 64 bits
    // all give no location.
    if (number.empty() || error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return LatexLogLocation{join(root_dir, file), value,
                            std::string(trim_output(rest.substr(separator + 2)))};
}

} // namespace quorv::editor
