#pragma once

#include "quorv-core/text/doc_text.h"

#include <cstdint>
#include <functional>
#include <string_view>

// One sequential pass over the lines of a document text, for work that reads every line in
// order (replace all, scope lists) and should not look each line up again.
namespace quorv::editor {

/// Hands every line to `fn` in order: its number, its first char and its text without the
/// ending. A large text's lines are cut at `large_cap` bytes (and at its own line cap).
void for_each_doc_line(
    const core::DocText& text, std::uint64_t large_cap,
    const std::function<void(std::uint64_t line, std::uint64_t first_char, std::string_view)>& fn);

} // namespace quorv::editor
