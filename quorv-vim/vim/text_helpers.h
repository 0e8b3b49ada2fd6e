#pragma once

// Small text functions the motions, text objects, operators and ex commands share: the classes
// words are made of, the tag reader of the tag object, surround pairs, indentation, case
// conversion, character replacement, display width and the case-changing append of
// ":substitute". None touches a document or the engine.

#include "quorv-vim/key/vim_key_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quorv::vim {

enum class VimWordKind : bool {
    Word = false,
    BigWord = true,
};

/// The class of a character: a word is a run of one class. 0 is blank; no character is blank.
std::uint32_t vim_char_class(std::optional<char32_t> c, VimWordKind kind = VimWordKind::Word);

enum class VimTagKind : std::uint8_t {
    Neither,
    Opening,
    Closing,
};

struct VimTag {
    VimTagKind kind = VimTagKind::Neither;
    std::u32string name{};
};

/// The tag starting at the "<" at `at` of `chars` (lines joined with line feeds). With a name,
/// only a tag of that name (Unicode case ignored) counts. Attribute characters are taken from
/// `budget`; running out gives Neither.
VimTag vim_tag_at(std::u32string_view chars, std::size_t at, std::optional<std::u32string_view> name,
                  std::uint64_t& budget);

/// The texts the surround commands put around a range for a typed character.
std::optional<std::pair<std::string, std::string>> surround_pair(char32_t c);

/// Every CR LF pair and every lone CR becomes an LF.
std::string text_normalize_breaks(std::string_view text);

std::string indent_text(std::uint64_t width, bool use_tabs, std::uint64_t tab_width);

/// ToggleCase, Lowercase, Uppercase or Rot13 applied char by char; other operators leave the
/// text as it is.
std::string case_convert_text(std::string_view text, VimOperator op);

/// Every grapheme cluster but a line break becomes one `c`.
std::string replace_graphemes(std::string_view text, char32_t c);

std::uint64_t text_display_width(std::string_view text, std::uint64_t tab_width);

enum class VimCase : std::uint8_t {
    None,
    Upper,
    Lower,
};

/// Appends `text` to `out` with the one-shot case (then cleared) and the ongoing case of a
/// substitute replacement; false when `out` would grow beyond `limit` bytes.
bool append_with_case(std::size_t limit, std::string& out, std::string_view text,
                      VimCase& one_shot, VimCase ongoing);

} // namespace quorv::vim
