#pragma once

#include "quorv-core/cancel_token.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/symbols/symbol_patterns.h"
#include "quorv-syntax/language.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorv::editor {

/// One entry of a document's symbol list.
struct OutlineSymbol {
    std::string name;
    /// The symbol's own detail (a method's receiver type), else its container's name.
    std::optional<std::string> detail;
    std::uint64_t line = 0;
    /// Chars before the name on its line.
    std::uint64_t column = 0;
    /// How many containers enclose the symbol.
    std::uint64_t depth = 0;
    SymbolKind kind = SymbolKind::Function;
    /// 1 to 6 for a heading, else 0.
    std::uint8_t heading_level = 0;

    friend bool operator==(const OutlineSymbol&, const OutlineSymbol&) = default;
};

/// The symbols of a rope text in line order, skipping comments, multi-line strings and
/// Markdown code fences, nested by indentation. Pure; runs on any thread. A cancelled token
/// ends the read early with what was found so far.
std::vector<OutlineSymbol> document_symbols(const core::Rope& text,
                                            const syntax::LanguageDef& language,
                                            const CancelToken* cancel = nullptr);

/// A line range a caller offers as a possible function body.
struct LineRangeCandidate {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

/// The candidate range around `line` that begins on the line of a function or method symbol
/// strictly before `line`: the one with the greatest first line, later candidates winning
/// ties.
std::optional<LineRangeCandidate>
enclosing_function_range(const core::Rope& text, const syntax::LanguageDef& language,
                         std::span<const LineRangeCandidate> candidates, std::uint64_t line);

} // namespace quorv::editor
