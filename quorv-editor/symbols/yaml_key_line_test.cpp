/*
 * Runs yaml_key_line over a table of lines and compares the complete result, from plain keys and
 * list items to quoted, flow and anchor forms that yield no key.
 */
#include "quorv-editor/symbols/yaml_key_line.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

TEST(YamlKeyLine, ReadsIndentItemsAndKeys)
{
    struct Case {
        const char* line;
        std::optional<YamlKeyLine> expected;
    };
    // Wraps the result in an optional, because a line without a key still has a value while blank
    // and comment lines have none.
    const auto key = [](std::uint64_t indent, bool item, std::uint64_t column,
                        std::optional<std::string> k) {
        return std::optional<YamlKeyLine>(YamlKeyLine{indent, item, column, std::move(k)});
    };
    // The column is a byte offset: "-   x" has it at 4, after the dash and three spaces, and "  -
    // " at 4, the line's end. A tab is no indentation, so "\tkey: 1" has indent 0 and the tab
    // stays in the key.
    const std::vector<Case> cases = {
        {"  name: value", key(2, false, 2, "name")},
        {"- name: x", key(0, true, 2, "name")},
        {"-   x", key(0, true, 4, std::nullopt)},
        {"-", key(0, true, 1, std::nullopt)},
        {"  - ", key(2, true, 4, std::nullopt)},
        {"\"a: b\": 1", key(0, false, 0, "a: b")},
        {"'x'y: 1", key(0, false, 0, std::nullopt)},
        {"'open: 1", key(0, false, 0, std::nullopt)},
        {"time: 10: 30", key(0, false, 0, "time")},
        {"key:value", key(0, false, 0, std::nullopt)},
        {"key:", key(0, false, 0, "key")},
        {"key  : 1", key(0, false, 0, "key")},
        {"-1: x", key(0, false, 0, "-1")},
        {"---", key(0, false, 0, std::nullopt)},
        {"&anchor x: 1", key(0, false, 0, std::nullopt)},
        {"*ref: 1", key(0, false, 0, std::nullopt)},
        {"[a, b]: 1", key(0, false, 0, std::nullopt)},
        {"\tkey: 1", key(0, false, 0, "\tkey")},
        {"# note", std::nullopt},
        {"   # note", std::nullopt},
        {"", std::nullopt},
        {"    ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(yaml_key_line(c.line), c.expected);
    }
}

} // namespace
} // namespace quorv::editor
