#pragma once

#include "quorv-core/editing/document.h"
#include "quorv-core/job_executor.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-core/text/wrap.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// Wrap rows of a whole document text: sequentially over a range of lines, or over a large
// text in parallel shares cut at line starts.
namespace quorv::editor {

/// The per-line limit of a rope text: longer lines wrap only their first chars.
inline constexpr std::uint64_t k_wrap_rope_line_limit = 10'000;
/// A share never holds fewer lines than this on average.
inline constexpr std::uint64_t k_wrap_lines_per_share = 64;
inline constexpr std::uint64_t k_wrap_shares_per_thread = 8;

/// What the per-line wrap step reads besides the line: the per-line char limit (none for a
/// large text), the long-line state that lifts it, and the inline hints.
struct WrapParams {
    std::optional<std::uint64_t> line_limit;
    const core::LongLines* long_lines = nullptr;
    const core::InlineHints* hints = nullptr;
};

/// The wrap rows of a range of lines, in line order: (line, rows beyond the first) for every
/// line that wraps, and row checkpoints of very long lines.
struct WrapRows {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> rows;
    std::vector<core::WrapCheckpoints> breaks;

    friend bool operator==(const WrapRows&, const WrapRows&) = default;
};

/// Lines [first, end) of the text (`end` past the last line means to the end).
WrapRows text_wrap_rows_range(const core::DocText& text, std::uint64_t first, std::uint64_t end,
                              std::uint64_t wrap_width, std::uint64_t tab_width,
                              const WrapParams& params);

/// Replaces the fold layout's wrap layout with the row starts of the whole text (none without
/// a width), clears the pending-wrap flag and rebuilds the row tables.
void doc_install_wrap_layout(core::FoldLayout& layout, const core::DocText& text,
                             std::optional<std::pair<std::uint64_t, std::uint64_t>> width_and_tab,
                             const core::LongLines& long_lines, const core::InlineHints* hints);

/// Input of a parallel run: a snapshot of the large text (tables copied, file and edit chunks
/// shared), so the event loop may keep editing the document meanwhile.
struct LargeWrapJob {
    core::LargeText text;
    std::uint64_t wrap_width = 80;
    std::uint64_t tab_width = 4;
    std::uint64_t version = 0;
};

struct LargeWrapResult {
    WrapRows rows;
    std::uint64_t wrap_width = 0;
    std::uint64_t tab_width = 0;
    std::uint64_t version = 0;
};

/// Share boundaries: ascending line numbers, one more than there are shares. Shares hold
/// about equal numbers of chars and never split a line.
std::vector<std::uint64_t> wrap_share_boundaries(const core::LargeText& text, unsigned threads);

/// Wraps the whole snapshot on the calling thread and up to (parallelism - 1) executor jobs,
/// and waits for them. Runs on a background thread.
LargeWrapResult large_wrap_rows_parallel(LargeWrapJob job, JobExecutor& executor);

} // namespace quorv::editor
