#pragma once

#include "quorv-core/text/rope.h"
#include "quorv-editor/symbols/symbol_patterns.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The C family declares functions and types in ways one-line keyword patterns miss: typedefs,
// names after a struct's closing brace, return types on the line above, attributes, globals
// and members whose body starts lines later.
namespace quorv::editor {

/// An enclosing symbol while the lines of a document are read: every symbol that can hold
/// others, with the level it was found at.
struct SymbolContainer {
    std::string name;
    std::uint64_t level = 0;
    SymbolKind kind = SymbolKind::Function;
};

/// What the C rules carry from line to line within one read of a document.
struct CSymbolState {
    /// The last non-blank line that reached the rules, without its ending.
    std::string previous_line;
    /// From a "typedef" line without ";" to a line that begins with "}".
    bool inside_typedef = false;
};

/// A parenthesised signature read ahead to tell a definition from a declaration.
struct SignatureScan {
    std::uint64_t depth = 1;
    bool in_comment = false;
};

enum class SignatureAnswer : std::uint8_t {
    NotDefinition = 0,
    Definition = 1,
    /// More text is needed.
    Undecided = 2,
};

/// Reads on through `text`, keeping depth and comment state in `scan` for the next text.
SignatureAnswer c_signature_scan(SignatureScan& scan, std::string_view text);

/// Whether a white-space-separated word of `text` equals one of `words`.
bool words_contain_any(std::span<const std::string_view> words, std::string_view text);

/// The symbol one C-family line declares (`line` without its ending, `line_index` its index in
/// `text`), with the rules for typedefs, globals, attributes, GNU-style definitions and
/// members around the plain line patterns. `containers` is the enclosing stack, innermost
/// last; members look ahead at most 16 lines and 4096 bytes of `text`.
std::optional<LineSymbol> c_line_symbol(std::string_view line, std::string_view language_id,
                                        CSymbolState& state,
                                        std::span<const SymbolContainer> containers,
                                        const core::Rope& text, std::uint64_t line_index);

} // namespace quorv::editor
