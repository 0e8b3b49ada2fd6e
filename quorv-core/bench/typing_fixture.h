#pragma once

#include "quorv-core/editing/dispatch.h"

#include <cstdint>
#include <string>

// What the typing benchmarks share: the document they type into and the keys they type.
namespace quorv::core::bench {

/// 100,000 lines of code-like text.
inline std::string code_lines_text()
{
    std::string text;
    for (int line = 0; line < 100'000; ++line)
        text += "    let value_" + std::to_string(line) + " = compute(alpha, beta);\n";
    return text;
}

/// Types key number `typed` 30 ms after the previous one: a letter, or a space every eighth
/// key, which starts a new undo step as words do.
inline void type_key(Document& doc, ManualClock& clock, std::uint64_t typed)
{
    clock.advance_millis(30);
    const char c = typed % 8 == 7 ? ' ' : static_cast<char>('a' + typed % 26);
    doc_apply_action(doc, EditorAction::insert(std::string(1, c)), 1, 4, AutoPairOptions{});
}

} // namespace quorv::core::bench
