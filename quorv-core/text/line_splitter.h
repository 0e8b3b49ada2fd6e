#pragma once

#include "quorv-core/text/large_text.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorv::core {

/// One line handed to a line walk's handler.
struct SplitLine {
    std::uint64_t line = 0;
    /// The line's bytes without the line feed (cut to the cap).
    std::string_view bytes;
    /// The same bytes as text when they are known to be valid UTF-8.
    std::optional<std::string_view> text;
    std::uint64_t chars = 0;
    /// The bytes reach the line feed that ended the line (false when the cap cut them).
    bool line_feed = false;
    std::uint64_t cap = 0;
    /// Reusable for decoding lines that are not valid UTF-8.
    std::string* scratch = nullptr;
    /// The text's char offset of the line's first char.
    std::uint64_t start_char = 0;
};

enum class WalkStep {
    Continue,
    Stop,
};

enum class WalkOutcomeKind {
    Finished,
    Stopped,
    ResumeAfter,
};

struct WalkOutcome {
    WalkOutcomeKind kind = WalkOutcomeKind::Finished;
    /// The line after which a walk resumes (ResumeAfter).
    std::uint64_t line = 0;
};

using LineHandler = std::function<WalkStep(const SplitLine&)>;

/// Splits a stream of byte chunks into lines at line feeds and hands each line to the
/// handler. A line longer than the cap is handed over once, capped, and ends the walk with
/// "resume after" so that the walker can jump over the rest of it.
class LineSplitter {
public:
    LineSplitter(std::uint64_t first_line, CharIndex line_start, std::uint64_t cap,
                 LineHandler handler);

    /// Feeds a chunk; false when the walk ended (see `outcome`).
    bool push(std::string_view chunk);
    /// Hands the last line (the carry, possibly empty) to the handler.
    void finish();

    std::uint64_t line() const { return m_line; }
    CharIndex line_start() const { return CharIndex(m_line_start); }
    std::uint64_t cap() const { return m_cap; }
    const std::optional<WalkOutcome>& outcome() const { return m_outcome; }
    /// Starts a new leg at `line` with an empty carry and no outcome.
    void restart_at(std::uint64_t line, CharIndex line_start);

private:
    bool emit(std::string_view bytes, std::optional<std::string_view> text, std::uint64_t chars,
              bool line_feed);

    std::string m_carry;
    std::uint64_t m_line = 0;
    std::uint64_t m_line_start = 0;
    std::uint64_t m_cap = 0;
    std::string m_scratch;
    std::optional<WalkOutcome> m_outcome;
    LineHandler m_handler;
};

inline bool line_splitter_push(LineSplitter& splitter, std::string_view chunk)
{
    return splitter.push(chunk);
}
inline void line_splitter_finish(LineSplitter& splitter)
{
    splitter.finish();
}

/// Walks the lines of a large text from `first_line` to the end as a stream of chunks (edit
/// pieces whole, original pieces in blocks growing from 4 KiB to 128 KiB). Lines longer than
/// the splitter's cap are skipped through the line index. Reads only; no lock.
WalkOutcome large_walk_lines(const LargeText& text, LineIndex first_line, LineSplitter& splitter);

/// The text of a line handed to a handler: a CR before the line feed dropped, cut to the cap
/// at a char boundary, decoded into `scratch` when not valid UTF-8. The view points into the
/// line's bytes or into `scratch`.
std::string_view line_bytes_to_string(std::string_view bytes, bool line_feed, std::uint64_t cap,
                                      std::string& scratch);

} // namespace quorv::core
