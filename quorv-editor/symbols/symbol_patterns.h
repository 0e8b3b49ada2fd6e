#pragma once

#include "quorv-search/capture_regex.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Document symbols from a fixed table of one-line patterns: which lines declare a symbol in a
// language, and what that symbol is.
namespace quorv::editor {

/// The kind of a document symbol; the numbers are stored and compared by the symbol list's
/// users.
enum class SymbolKind : std::uint8_t {
    Function = 0,
    Method = 1,
    Type = 2,
    Module = 3,
    Variable = 4,
    Heading = 5,
    Section = 6,
};

/// What one line declares.
struct LineSymbol {
    std::string name;
    /// Chars of the line before the name.
    std::uint64_t column = 0;
    /// The line's indent width; the level of a heading.
    std::uint64_t level = 0;
    SymbolKind kind = SymbolKind::Function;
    /// The receiver type of a method declared with a receiver.
    std::optional<std::string> detail;

    friend bool operator==(const LineSymbol&, const LineSymbol&) = default;
};

/// The stored symbol patterns, in table order.
enum class SymbolPattern : std::uint8_t {
    ArrowFunction,
    Declaration,
    CMember,
    CTypeLine,
    CGlobal,
    CGnuFunctionName,
    CFunction,
    CAttribute,
    CBraceName,
    CTypedef,
    CTypedefFunctionPointer,
    CDefine,
    PythonAssignment,
    Variable,
    Method,
    RustImpl,
    GoMethod,
    ShellFunction,
    MakeTarget,
    SqlCreate,
    YamlKey,
    Section,
    MarkdownHeading,
    JaiDeclaration,
};
inline constexpr std::size_t symbol_pattern_count = 24;

/// The stored text of a pattern, with the placeholders IDENT and ANNOTATIONS unexpanded.
std::string_view symbol_pattern_text(SymbolPattern pattern);
/// The text with its placeholders expanded: ANNOTATIONS first, then every IDENT.
std::string expand_symbol_pattern(std::string_view text);
/// The compiled pattern, built once per process on first use; a stored text that does not
/// compile is a program fault.
const search::CaptureRegex& symbol_pattern(SymbolPattern pattern);

/// A cheap test of what the pattern needs of a line (a char or word it cannot match without);
/// false only when the pattern cannot match.
bool symbol_pattern_may_match(SymbolPattern pattern, std::string_view line);
/// The pattern's match in the line, after that test.
std::optional<search::CaptureMatch> symbol_pattern_match(SymbolPattern pattern,
                                                         std::string_view line);

/// Leading white space of a line, a tab counting 4 and any other white-space char 1.
std::uint64_t indent_width(std::string_view line);
/// Chars before byte `at` of the line.
std::uint64_t char_column(std::string_view line, std::size_t at);

/// A name no declaration can have ("if", "return", "sizeof", ...).
bool is_non_name_word(std::string_view word);
/// "c", "cpp", "objective-c" and "objective-cpp".
bool is_c_family(std::string_view language_id);

/// A symbol from the `name` group of a match: absent when that group took no part; the level
/// is the line's indent width.
std::optional<LineSymbol> line_symbol_from_captures(const search::CaptureRegex& regex,
                                                    const search::CaptureMatch& match,
                                                    std::string_view line, SymbolKind kind);

/// The text of a named group of a match; none when it took no part.
std::optional<std::string_view> capture_text(const search::CaptureRegex& regex,
                                             const search::CaptureMatch& match,
                                             std::string_view line, std::string_view group);

/// The symbol a line (without its ending) declares in the language with this id. Pure; any
/// thread.
std::optional<LineSymbol> match_line_symbol(std::string_view line, std::string_view language_id);

} // namespace quorv::editor
