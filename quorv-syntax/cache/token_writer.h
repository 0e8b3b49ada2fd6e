#pragma once

#include "quorv-syntax/cache/highlight_cache.h"
#include "quorv-syntax/cache/line_run.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quorv::syntax {

/// Writes ranges reported over a run of joined lines as per-line tokens of a block. Offsets
/// passed to `write` are relative to the run's text; rows of the block are the batch's lines.
struct TokenWriter {
    TokenWriter(std::string_view text, std::uint64_t base, std::span<const BatchLine> lines,
                std::size_t current, std::size_t line_end, TokenBlock& block, bool ascii);

    /// Writes [s, e) with `kind` (or `TokenKind::None` with flags only); false once the last
    /// line of the run is complete, when the caller stops the tokenizer.
    bool write(std::uint32_t s, std::uint32_t e, TokenKind kind, std::uint8_t flags);

    std::string_view text;
    /// Where the run's text begins in the batch text.
    std::uint64_t base = 0;
    std::span<const BatchLine> lines;
    std::size_t current = 0;
    std::size_t line_end = 0;
    TokenBlock& block;
    std::uint64_t pos_byte = 0;
    std::uint64_t pos_char = 0;
    bool ascii = true;
    /// Whether the last range written was a string, escape or comment.
    bool last_literal = false;
    /// Set while a construct is open whose line starts must not be recorded as resume points.
    bool block_open = false;

    /// Follows Ruby heredocs and YAML block scalars, whose first body line starts inside a
    /// literal although no token crosses into it.
    struct BlockTracker {
        bool on = false;
        bool ruby = false;
        bool open = false;
        std::uint64_t body_start = 0;
        std::uint64_t header_indent = 0;
    };
    BlockTracker tracker;

private:
    /// The start of a line to mark as starting inside a literal, when this token shows one.
    std::optional<std::uint64_t> track_block(std::uint64_t s, std::uint64_t e, TokenKind kind);
};

} // namespace quorv::syntax
