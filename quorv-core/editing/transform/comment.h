#pragma once

#include "quorv-core/editing/history.h"
#include "quorv-core/editing/operation.h"
#include "quorv-core/text/doc_text.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::core {

/// The line-comment token as inserted: the common short tokens get a trailing space ("//"
/// becomes "// "); others stay as declared.
std::string comment_token_spaced(std::string_view token);

/// The lines of [first, last] that hold more than spaces and tabs, ascending.
std::vector<LineIndex> non_blank_lines(const DocText& text, LineIndex first, LineIndex last);

/// Comments or uncomments the lines of the selection: with the context's line token when it
/// has one (every non-blank line, at their smallest indentation), else with its block pair
/// around the non-blank part. Nothing when there is no comment syntax or only blank lines.
std::optional<HistoryEntry> toggle_comment(const DocText& text, CharIndex anchor, CharIndex head,
                                           const TransformContext& context, MonoTime now);

} // namespace quorv::core
