#pragma once

#include "quorv-syntax/cache/highlight_cache.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorv::syntax {

/// One line of a batch.
struct BatchLine {
    std::uint64_t start = 0;
    /// One past the last byte, without the newline.
    std::uint64_t end = 0;
    std::uint64_t char_base = 0;
    /// Short enough for its tokens to be stored.
    bool highlightable = true;
    /// The text was left out because the line is too long to scan.
    bool omitted = false;
};

/// Consecutive lines joined by newlines, highlighted in one pass.
struct LineBatch {
    std::string text;
    std::vector<BatchLine> lines;
    std::uint64_t first_line = 0;

    /// Empties the batch and keeps its buffers.
    void clear();
};

/// Lines up to 10,000 characters keep their tokens.
bool line_is_highlightable(std::string_view line);
/// Appends a line (nothing: an omitted line) with a following newline when asked; false, and
/// nothing appended, when the batch would grow beyond `budget` bytes.
bool batch_push_line(LineBatch& batch, std::optional<std::string_view> line, bool newline,
                     std::uint64_t budget);

/// The state at the start of `line`: the default state at the cache's start, the stored one
/// in the block holding the line, nothing when no state is known there.
std::optional<LineState> state_at_line(const LineCache& cache, std::uint64_t line);
/// The nearest line at or before `line` (and not beyond the highlighted end) with a known state.
std::pair<std::uint64_t, LineState> resume_point(const LineCache& cache, std::uint64_t line);

/// Highlights the batch from `start_state` into one block and splices it into the cache. The
/// run stops at `end_line`, or earlier where it meets kept lines whose stored state equals
/// its own (then the kept lines are served again).
/// `runtime`, when given, is the compiled definition that highlights the language. With a
/// deadline the run also stops at the first line start it reaches once the deadline has
/// passed, after one line at least, so a caller with a time budget makes progress in slices.
void highlight_lines(LineCache& cache, const LanguageDef& language, const LineBatch& batch,
                     const LineState& start_state, std::uint64_t end_line,
                     const CompiledSyntax* runtime = nullptr,
                     std::optional<std::chrono::steady_clock::time_point> deadline = {});

} // namespace quorv::syntax
