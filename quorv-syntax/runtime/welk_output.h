#pragma once

#include "quorv-syntax/definition/compile.h"

#include <cstdint>
#include <string_view>

namespace welk::hl {
struct SpanWriter;
}

namespace quorv::syntax {

/// The highlighting engine's style for a token kind.
std::uint8_t token_kind_style(TokenKind kind);

/// Runs a compiled definition as a program of the highlighting engine: ranges become spans in
/// the engine's styles, line states become the writer's checkpoints with the 4-byte stack id
/// as payload (resumed from the writer's pending state), and embedded regions run the
/// languages of the writer's registry. The caller flushes the writer's buffer afterwards, as
/// for any engine program.
void syntax_scan_to_writer(const CompiledSyntax& syntax, std::string_view text,
                           const welk::hl::SpanWriter& writer);

} // namespace quorv::syntax
