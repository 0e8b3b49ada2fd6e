/*
 * Turns marked-up test strings into plain text with ranges and back. The parser walks the bytes
 * once, drops the marks and counts characters, so range ends are character indexes even in
 * multi-byte text. The formatter copies the text forward in order of range start and puts the
 * marks back in; running one after the other gives a string its normal form.
 */
#include "quorv-core/testing/annotated.h"

#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

namespace quorv::testing {

AnnotatedText parse_annotated(std::string_view annotated)
{
    AnnotatedText result;
    std::optional<std::size_t> open_start;
    std::optional<std::size_t> head;
    bool open_primary = false;
    bool saw_primary = false;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < annotated.size(); ++i) {
        std::string_view rest = annotated.substr(i);
        if (rest.starts_with("#[") || rest.starts_with("#(")) {
            EXPECT_FALSE(open_start.has_value()) << "nested range in " << annotated;
            open_start = chars;
            open_primary = rest[1] == '[';
            // A head seen in an earlier range must not decide this one's direction.
            head.reset();
            ++i;
        } else if (open_start && (rest.starts_with("]#") || rest.starts_with(")#"))) {
            EXPECT_EQ(open_primary, rest[0] == ']') << "mismatched range marks in " << annotated;
            std::size_t start = *open_start;
            std::size_t end = chars;
            AnnotatedRange range;
            // Only a bar right after the opening mark turns the range around: in "ab#[|c]#" start
            // and head are 2 and end is 3, giving anchor 3 and head 2.
            if (head && *head == start && start != end)
                range = {end, start};
            else
                range = {start, end};
            if (open_primary) {
                EXPECT_FALSE(saw_primary) << "two primary ranges in " << annotated;
                saw_primary = true;
                result.primary = result.ranges.size();
            }
            result.ranges.push_back(range);
            open_start.reset();
            ++i;
        } else if (open_start && rest[0] == '|') {
            head = chars;
        } else {
            result.text += rest[0];
            // Counting lead bytes alone makes "é", two bytes, one character.
            if (!core::utf8_is_continuation(rest[0]))
                ++chars;
        }
    }
    EXPECT_FALSE(open_start.has_value()) << "unclosed range in " << annotated;
    return result;
}

std::string format_annotated(const AnnotatedText& text)
{
    std::vector<std::size_t> order(text.ranges.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    auto start_of = [&](std::size_t i) {
        return std::min(text.ranges[i].anchor, text.ranges[i].head);
    };
    // Stable, so an empty range and another one starting at the same place keep their given order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return start_of(a) < start_of(b); });

    std::string out;
    std::size_t byte = 0;
    std::size_t chars = 0;
    auto copy_to = [&](std::size_t target) {
        while (byte < text.text.size() &&
               (chars < target || core::utf8_is_continuation(text.text[byte]))) {
            out += text.text[byte++];
            // A character counts once its last byte is out, so a target never splits it: for "é"
            // the count rises after the second byte.
            if (byte == text.text.size() || !core::utf8_is_continuation(text.text[byte]))
                ++chars;
        }
    };
    for (std::size_t i : order) {
        const AnnotatedRange& range = text.ranges[i];
        bool primary = i == text.primary;
        copy_to(std::min(range.anchor, range.head));
        out += primary ? "#[" : "#(";
        if (range.head < range.anchor)
            out += '|';
        copy_to(std::max(range.anchor, range.head));
        if (range.head >= range.anchor)
            out += '|';
        out += primary ? "]#" : ")#";
    }
    // Whatever follows the last range still has to be copied.
    copy_to(core::utf8_char_count(text.text));
    return out;
}

std::string normal_annotated(std::string_view annotated)
{
    return format_annotated(parse_annotated(annotated));
}

} // namespace quorv::testing
