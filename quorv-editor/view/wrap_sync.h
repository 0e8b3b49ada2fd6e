#pragma once

#include "quorv-editor/document/document.h"
#include "quorv-editor/layout/wrap_rows.h"

#include <cstdint>
#include <optional>

// Keeping a document's soft wrap in step with the text area's width and the settings while the
// same text stays at the top of the view. A rope is wrapped at once; a large text first gets
// rows around the view and then its whole layout from a background job.
namespace quorv::editor {

/// The wrap width in columns for a text area: max(10, (width - gutter pad - 12) / char width),
/// the pad being 8 with line numbers and 2 without.
std::uint64_t wrap_width_columns(float text_width, float char_width, bool line_numbers);

/// The parameters a wrap layout is made for.
struct WrapRequest {
    std::uint64_t width = 0;
    std::uint64_t tab_width = 0;
    std::uint64_t version = 0;

    friend bool operator==(const WrapRequest&, const WrapRequest&) = default;
};

/// What the window keeps per document between syncs: the wanted layout of a large text, the
/// job computing one, and what a provisional layout was made for. A document's layout is
/// provisional while its fold layout's `wrap_pending` is set.
struct DocWrapSync {
    std::optional<WrapRequest> request;
    std::optional<WrapRequest> running;
    std::optional<WrapRequest> provisional;
};

/// The geometry and settings a sync reads.
struct WrapSyncInput {
    float text_width = 0;
    float text_height = 0;
    float char_width = 8;
    float line_height = 20;
    bool line_numbers = true;
    bool word_wrap = false;
    /// Long lines are shown whole (no per-line limit).
    bool whole_lines = false;
    /// A splitter or the sidebar is moving: an existing layout keeps its width.
    bool resizing = false;
    std::uint64_t tab_width = 4;
};

/// The outcome of a sync: the job to start for a large text's whole layout (the caller runs it
/// off the event loop with `large_wrap_rows_parallel` and hands the result to
/// `wrap_apply_result`), and whether the rows changed.
struct WrapSyncStep {
    std::optional<LargeWrapJob> job;
    bool rows_changed = false;
};

/// Brings the document's wrap layout in line with the input, keeping the first visible line
/// (and the row inside it, as far as it still has one) at the top. Event-loop thread; wraps at
/// most 256 lines of a large text here.
WrapSyncStep editor_sync_wrap(Document& doc, DocWrapSync& state, const WrapSyncInput& input);

/// Installs a job's layout when it is still the one the document waits for, keeping the first
/// visible line; clears the running job either way. False for a stale result (the caller syncs
/// again, which starts a job for the newer request).
bool wrap_apply_result(Document& doc, DocWrapSync& state, LargeWrapResult result);

} // namespace quorv::editor
