#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Fuzzy matching of a typed query against paths and titles: a subsequence test, then a score
// that favours matches at word starts, in unbroken runs, early in the text and inside the file
// name. Pure; any thread may score with its own scratch.
namespace quorv::app {

/// A typed query as the matcher compares it: white space dropped, "\" read as "/", every
/// character folded (ASCII letters lower-cased, characters from U+00C0 on to the first character
/// of their lower-case mapping).
std::u32string picker_fold_query(std::string_view text);

/// Buffers reused from call to call, so that scoring allocates nothing once they have grown.
struct FuzzyScratch {
    std::vector<char32_t> chars;
    std::vector<char32_t> folded;
    std::vector<std::size_t> forward;
    std::vector<std::size_t> first;
    std::vector<std::size_t> second;
};

struct FuzzyScore {
    bool matched = false;
    std::uint32_t score = 0;
};

/// Scores `path` (UTF-8) against the folded query; `name_chars` is the character count of the
/// part of the path after its last "/" (the whole text for a title). When `positions` is given
/// a match leaves in it one character index of `path` per query character, increasing.
FuzzyScore picker_fuzzy_score(std::u32string_view query, std::string_view path,
                              std::size_t name_chars, FuzzyScratch& scratch,
                              std::vector<std::size_t>* positions = nullptr);

/// The character count of the part of a path after its last "/".
std::size_t path_name_chars(std::string_view path);

/// The sorted, duplicate-free character positions at which the folded query matches the text;
/// empty when the query is empty or does not match.
std::vector<std::size_t> text_match_positions(std::u32string_view query, std::string_view text);

/// The positions of a command title for a command query: the query without its leading ">"
/// is split at white space and every word is matched alone; empty when any word does not match,
/// else the union of the words' positions.
std::vector<std::size_t> command_match_positions(std::string_view query, std::string_view title);

} // namespace quorv::app
