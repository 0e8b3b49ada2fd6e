#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quorv::editor {

/// Characters owned elsewhere that a scanner reads without copying them.
struct CharSource {
    std::u32string_view chars;
};

/// The state a key-path parser of JSON, YAML and TOML documents moves through its source. What
/// the look-ahead slots and counters hold past their start belongs to that parser.
class CharScanner {
public:
    explicit CharScanner(std::u32string owned)
        : m_source(std::move(owned))
    {
    }
    explicit CharScanner(CharSource borrowed)
        : m_source(borrowed)
    {
    }

    /// The characters scanned: the scanner's own copy, or the borrowed source.
    std::u32string_view chars() const
    {
        if (const std::u32string* owned = std::get_if<std::u32string>(&m_source))
            return *owned;
        return std::get<CharSource>(m_source).chars;
    }

    std::size_t position = 0;
    std::array<std::optional<char32_t>, 2> lookahead{};
    std::uint64_t line = 0;
    std::uint64_t column = 0;

private:
    // Held by value so that a copied or moved scanner never points into another one's chars.
    std::variant<std::u32string, CharSource> m_source;
};

/// A scanner over its own copy of the text's characters (malformed UTF-8 reads as U+FFFD), at
/// position 0 with empty look-ahead and zero counters.
CharScanner char_scanner_new(std::string_view text);
/// A scanner over a borrowed source, which must outlive it.
CharScanner char_scanner_new(const CharSource& source);

} // namespace quorv::editor
