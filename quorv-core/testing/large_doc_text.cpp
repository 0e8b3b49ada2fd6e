/*
 * Builds a large document text over a string in memory and works out the counts that go with the
 * original file by scanning the string.
 */
#include "quorv-core/testing/large_doc_text.h"

#include "quorv-core/text/byte_source.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <memory>

namespace quorv::testing {

core::DocText large_doc_text(const std::string& text, std::uint64_t line_cap)
{
    auto original = std::make_shared<core::OriginalFile>();
    original->reader = std::make_shared<core::MemoryByteSource>(text);
    original->byte_length = text.size();
    original->char_count = core::utf8_count_chars(text);
    original->line_feed_count =
        static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    std::uint64_t longest = 0;
    std::uint64_t current = 0;
    for (char c : text) {
        // A line feed resets the length and is not counted itself: "ab\nc" gives 2.
        current = c == '\n' ? 0 : current + 1;
        longest = std::max(longest, current);
    }
    original->longest_line = longest;
    return core::DocText(core::LargeText(original, line_cap));
}

} // namespace quorv::testing
