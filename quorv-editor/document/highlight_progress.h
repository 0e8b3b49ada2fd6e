#pragma once

#include "quorv-core/editing/document.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-core/text/lines.h"
#include "quorv-core/text/rope.h"
#include "quorv-core/units.h"
#include "quorv-editor/document/large_ops.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// Driving a document's highlight cache forward to the lines a view shows, and reading the
// per-line flags and tokens it holds. The cache's blocks, islands and scanner belong to the
// highlighter; these helpers only decide which lines to hand it and when.
namespace quorv::editor {

using HighlightDeadline = std::chrono::steady_clock::time_point;

/// One token of a highlighted line: chars [start, end) of the line and its kind.
struct HighlightToken {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint8_t kind = 0;

    friend bool operator==(const HighlightToken&, const HighlightToken&) = default;
};

/// Which tokens a line read returns: 0 painting (tokens with a kind), 1 word queries (also
/// the tokens that are not code, as strings), 2 bracket matching (only tokens inside strings
/// and comments, as strings).
enum class TokenMode : std::uint8_t {
    Paint = 0,
    Words = 1,
    Brackets = 2,
};

/// The layer some grammars are supplied through: usable once resolved at the registry's
/// current count, and final once nothing is pending.
struct HighlightLink {
    bool resolved = false;
    std::uint64_t recorded_count = 0;
    std::uint64_t current_count = 0;
    bool stale = false;
    std::uint64_t pending = 0;

    bool in_step() const { return resolved && recorded_count == current_count; }
};

/// A document's highlight cache as the progress helpers drive it; the highlighter implements
/// it over its blocks of lines.
class HighlightCacheAccess {
public:
    virtual ~HighlightCacheAccess() = default;

    /// End of the range of valid lines of the main blocks (their highlighted end).
    virtual std::uint64_t valid_end() const = 0;
    /// Whether the main blocks hold the line inside their valid range.
    virtual bool main_covers(LineIndex line) const = 0;
    /// The last line the main blocks hold, when they hold any.
    virtual std::optional<LineIndex> last_highlighted_line() const = 0;
    /// Lines highlighted before an edit wait after the valid range to be confirmed; the main
    /// blocks then grow in steps of 128 lines.
    virtual bool has_kept_lines() const = 0;
    /// Where a continuing scan starts: the nearest line at or before the valid end (one line
    /// earlier while kept lines wait), not before the cache's start, with a saved state.
    virtual LineIndex resume_line() const = 0;
    /// Scans the input from the saved state at its first line and stores the lines through
    /// `target` at least; false when the scanner cannot start there. With a deadline the scan
    /// may stop at the first line start after it, once it has stored a new line.
    virtual bool run(const HighlightInput& input, LineIndex target,
                     std::optional<HighlightDeadline> deadline) = 0;
    /// Starts an island from the default state at the input's first line, storing lines from
    /// `valid_from` on; false when the scanner does not accept the window. The cache keeps at
    /// most four islands and drops the oldest for a fifth.
    virtual bool start_island(const HighlightInput& input, LineIndex valid_from) = 0;
    /// The flag of the line when a block (main or island) holds it.
    virtual std::optional<bool> line_flag(LineIndex line) const = 0;
    /// Appends the line's tokens in the mode; the line's flag, or none when no block holds it.
    virtual std::optional<bool> line_tokens(LineIndex line, std::vector<HighlightToken>& out,
                                            TokenMode mode) const = 0;
};

/// What highlight progress needs of a document's highlighter. The highlighter attached to a
/// document offers it by also deriving from this interface; a document without it behaves as
/// one whose language has no highlight cache.
class HighlightProgress {
public:
    virtual ~HighlightProgress() = default;

    /// Looks the language up again when the grammar registry changed (which replaces the
    /// cache); true when replaced.
    virtual bool reload_grammar_if_changed() = 0;
    /// The highlight cache; none for a language without a scanner.
    virtual HighlightCacheAccess* find_cache() = 0;
    virtual const HighlightCacheAccess* find_cache() const = 0;
    /// The grammar registry layer, for the languages that have one.
    virtual std::optional<HighlightLink> link() const = 0;
    /// The language's id ("ruby" and "elixir" scan to the end of the text).
    virtual std::string_view language_id() const = 0;
    /// Whether long lines must be read for comments to be tracked through them.
    virtual core::ScratchLineRules line_rules() const = 0;
};

/// The document highlighter's progress interface, when it has one.
HighlightProgress* find_highlight_progress(core::Document& doc);
const HighlightProgress* find_highlight_progress(const core::Document& doc);

/// What highlighting may take of a frame on the event loop; the rest waits for the next frame.
inline constexpr std::chrono::milliseconds frame_highlight_budget{6};

/// Sets the time one `highlight_advance_to_line` may spend (the program sets the frame budget
/// for its event loop); none, the default, lets it finish every call.
void set_highlight_call_budget(std::optional<std::chrono::steady_clock::duration> budget);

/// Highlights towards the line (clamped to the last line) and answers whether the highlighting
/// up to it is final. Within the call budget (a line already begun is finished): false while
/// lines up to it are still to be highlighted, which are shown plain until a later call
/// reaches them. Without a highlighter: true.
bool highlight_advance_to_line(HighlightProgress* state, const core::DocText& text, LineIndex line);
/// The same with its own budget instead of the one set for the program.
bool highlight_advance_to_line_within(HighlightProgress* state, const core::DocText& text,
                                      LineIndex line,
                                      std::optional<std::chrono::steady_clock::duration> budget);

/// Highlights until the cache covers the line: continuing from the highlighted lines when the
/// line starts within 512 KiB of the last one (rope texts only), else through an island near it.
/// With a deadline a continuing scan stops at a line start once it has passed.
void highlight_run_to_line(HighlightCacheAccess& cache, const HighlightProgress& language,
                           const core::DocText& text, LineIndex line,
                           std::optional<HighlightDeadline> deadline = std::nullopt);

/// For a rope text, highlights its head (the lines that start within its first 512 KiB, below
/// `limit`) in one go when the line lies in it.
void highlight_prefetch_head(HighlightCacheAccess& cache, const HighlightProgress& language,
                             const core::DocText& text, LineIndex line, std::uint64_t limit);

/// The cache's flag of the line, highlighting up to it first when it is not covered; false
/// when it cannot be told.
bool highlight_line_flag(HighlightProgress* state, const core::DocText& text, LineIndex line);

/// Makes a highlighter for one language, for a single call.
using HighlighterMaker = std::function<std::unique_ptr<HighlightProgress>()>;

/// Tokens of chosen lines of a separate rope text in the language `make` stands for, one list
/// per entry in list order (empty for lines past the end). The head of the text up to the last
/// entry is highlighted in one pass first; the highlighter lives for this call only.
std::vector<std::vector<HighlightToken>> highlight_text_lines(const core::Rope& text,
                                                              const HighlighterMaker& make,
                                                              std::span<const std::uint64_t> lines);

} // namespace quorv::editor
