/*
 * Runs the boundary functions over the Unicode conformance data, walking each sequence forward
 * from 0 and backward from its end and expecting the same inner boundaries both ways. The data is
 * read from disk, so the test is skipped when the file cannot be opened.
 */
#include "quorv-core/text/grapheme.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

std::string unicode_dir()
{
    const char* dir = std::getenv("QUORV_UNICODE_DIR");
    return dir != nullptr ? dir : "/usr/share/unicode";
}

// Every line of the conformance file gives chars with ÷ (boundary) or × (none) between them.
TEST(Grapheme, PassesTheConformanceFile)
{
    std::ifstream file(unicode_dir() + "/auxiliary/GraphemeBreakTest.txt");
    if (!file)
        GTEST_SKIP() << "GraphemeBreakTest.txt is not installed";
    std::string line;
    int cases = 0;
    while (std::getline(file, line)) {
        // Without a '#', find gives npos and the whole line is kept; a pure comment line becomes
        // empty.
        line = line.substr(0, line.find('#'));
        if (line.empty())
            continue;
        std::istringstream in(line);
        std::vector<char32_t> chars;
        std::vector<std::size_t> expected; // boundaries strictly inside the sequence
        std::string token;
        while (in >> token) {
            if (token == "\xC3\xB7") { // ÷
                if (!chars.empty())
                    expected.push_back(chars.size());
            } else if (token != "\xC3\x97") { // ×
                chars.push_back(static_cast<char32_t>(std::stoul(token, nullptr, 16)));
            }
        }
        // The closing ÷ marks the end of the sequence, which is not an inner boundary. The opening
        // one was passed over above because no char had been read yet.
        if (!expected.empty() && expected.back() == chars.size())
            expected.pop_back();
        SCOPED_TRACE(line);
        std::vector<std::size_t> forward;
        for (std::size_t at = grapheme_next_boundary(chars, 0); at < chars.size();
             at = grapheme_next_boundary(chars, at))
            forward.push_back(at);
        EXPECT_EQ(forward, expected);
        std::vector<std::size_t> backward;
        for (std::size_t at = grapheme_prev_boundary(chars, chars.size()); at > 0;
             at = grapheme_prev_boundary(chars, at))
            backward.insert(backward.begin(), at);
        EXPECT_EQ(backward, expected);
        ++cases;
    }
    // Without this, a file that yields no cases would pass.
    EXPECT_GT(cases, 500);
}

} // namespace
} // namespace quorv::core
