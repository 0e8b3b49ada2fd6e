#pragma once

#include "quorv-core/editing/edit.h"
#include "quorv-core/units.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorv::core {

/// The comparison key of a line for hunks: its content without the ending, and whether it had
/// one. CR LF and LF endings compare equal; a last line without an ending differs from the same
/// line with one.
struct LineKey {
    std::string_view content;
    bool has_ending = false;

    friend bool operator==(const LineKey&, const LineKey&) = default;
};

/// One changed region of a line (or token) comparison. Ranges are half-open; an empty old range
/// is a pure insertion, an empty new range a pure deletion. Hunk lists are ascending and there is
/// at least one equal element between two hunks.
struct DiffHunk {
    std::uint64_t old_start = 0;
    std::uint64_t old_end = 0;
    std::uint64_t new_start = 0;
    std::uint64_t new_end = 0;

    friend bool operator==(const DiffHunk&, const DiffHunk&) = default;
};

/// Splits text into lines that keep their endings (LF, CR, CR LF). An empty text has no lines
/// and a final line break does not start an empty last line.
std::vector<std::string_view> split_text_lines(std::string_view text);

std::vector<LineKey> strip_line_endings(std::span<const std::string_view> lines);

/// Hunks between two key lists: common prefix and suffix stripped, the middles searched. When the
/// shortest edit search gives up, lines common to both middles that occur once on each side
/// anchor them and the search runs again between anchors (over short windows where nothing
/// anchors), so hunks stay close to the real changes in bounded work, though not always minimal.
std::vector<DiffHunk> diff_line_keys(std::span<const LineKey> old_keys,
                                     std::span<const LineKey> new_keys);

std::vector<DiffHunk> diff_text_lines(std::string_view old_text, std::string_view new_text);

/// The shortest edit script between two id sequences as hunks, or nothing when the search
/// gives up (edit distance over 1000, or about twenty million steps of work).
std::optional<std::vector<DiffHunk>> diff_id_sequences(std::span<const std::uint32_t> old_ids,
                                                       std::span<const std::uint32_t> new_ids);

/// A short list of whole-line edits that turns `old_text` into `new_text` byte for byte. The
/// list runs last edit first with unchanged lines between edits, so every start is also a char
/// index of the old text.
std::vector<Edit> edits_between_texts(std::string_view old_text, std::string_view new_text);

/// One token of the word diff: a run of word chars, of line breaks or of blanks, or a single
/// other char. Char indexes count in the tokenised string.
struct WordToken {
    std::string_view text;
    CharIndex char_start;
    CharIndex char_end;

    friend bool operator==(const WordToken&, const WordToken&) = default;
};

/// The comparison key of a token: a line-break run compares by its number of breaks only.
struct WordTokenKey {
    std::string_view text;
    std::uint64_t line_breaks = 0;

    friend bool operator==(const WordTokenKey&, const WordTokenKey&) = default;
};

struct WordTokenKeyHash {
    std::size_t operator()(const WordTokenKey& key) const noexcept
    {
        return std::hash<std::string_view>{}(key.text) ^ (key.line_breaks * 0x9E3779B97F4A7C15ULL);
    }
};

/// The id map that both sides of one word comparison share (old side interned first).
using WordIdMap = std::unordered_map<WordTokenKey, std::uint32_t, WordTokenKeyHash>;

std::vector<WordToken> tokenize_for_word_diff(std::string_view text);
WordTokenKey word_token_key(const WordToken& token);
std::vector<std::uint32_t> intern_word_tokens(std::span<const WordTokenKey> keys, WordIdMap& map);

} // namespace quorv::core
