#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::testing {

/// One marked range of an annotated string, in character indexes of the plain text.
struct AnnotatedRange {
    std::size_t anchor = 0;
    std::size_t head = 0;

    friend bool operator==(const AnnotatedRange&, const AnnotatedRange&) = default;
};

/// Plain text with its marked ranges in text order and which of them is primary.
struct AnnotatedText {
    std::string text;
    std::vector<AnnotatedRange> ranges;
    std::size_t primary = 0;
};

/// Reads selection marks out of a test string: `#[` opens the primary range and `]#` closes
/// it, `#(` and `)#` a secondary one, and `|` inside a range marks its head (next to either
/// end; the anchor is the other end). `"ab#[c|]#d"` is the text "abcd" with a range from 2 to
/// 3 whose head is 3. Aborts the test on a malformed string.
AnnotatedText parse_annotated(std::string_view annotated);

/// The inverse of `parse_annotated`, for readable failure messages.
std::string format_annotated(const AnnotatedText& text);

/// An annotated string written the way `format_annotated` writes it, to compare with one.
std::string normal_annotated(std::string_view annotated);

} // namespace quorv::testing
