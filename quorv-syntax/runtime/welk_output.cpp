/*
 * Adapts syntax_scan to the highlighting engine's span writer. A pending resume state is taken
 * from the writer first and decoded to a stack id, then the scan runs with a WriterSink that
 * passes each callback on to the writer. Line states are encoded and decoded here, and the two
 * byte orders must agree.
 */
#include "quorv-syntax/runtime/welk_output.h"

#include "quorv-syntax/runtime/scanner.h"
#include "welk-hl/language.h"
#include "welk-hl/span.h"

#include <array>

namespace quorv::syntax {
namespace {

// Indexed by the numeric value of TokenKind, so the entries must stay in that enum's order.
// Several kinds share a style.
constexpr std::array<std::uint8_t, 23> kind_styles = {
    0, 1, 3, 2, 5, 6, 4, 7, 8, 1, 10, 9, 9, 1, 10, 13, 2, 1, 8, 14, 15, 16, 12,
};

// Holds a view and a reference, so it must not outlive the call that made it.
class WriterSink : public ScanSink {
public:
    WriterSink(std::string_view text, const welk::hl::SpanWriter& writer)
        : m_text(text)
        , m_writer(writer)
    {
    }

    void range(std::size_t start, std::size_t end, TokenKind kind) override
    {
        // Offsets narrow to 32 bits, which limits the text to less than 4 GiB.
        welk::hl::span_emit(m_writer, static_cast<std::uint32_t>(start),
                            static_cast<std::uint32_t>(end), token_kind_style(kind));
    }

    bool line_state(std::size_t offset, std::uint32_t state, bool) override
    {
        // Low byte first, as resumed_state reads it: state 258 becomes 2, 1, 0, 0.
        const std::array<std::uint8_t, 4> payload = {
            static_cast<std::uint8_t>(state), static_cast<std::uint8_t>(state >> 8),
            static_cast<std::uint8_t>(state >> 16), static_cast<std::uint8_t>(state >> 24)};
        return welk::hl::span_output_marker(m_writer, static_cast<std::uint32_t>(offset), payload);
    }

    bool wants_line_states() const override
    {
        // Inside the engine's own nested runs, and without a resume slot, states are not kept.
        const welk::hl::SpanBuffer& buffer = *m_writer.buffer;
        return buffer.depth == 0 && buffer.resume != nullptr && buffer.resume->nesting == 0;
    }

    bool run_embedded(std::string_view language, std::size_t start, std::size_t end,
                      TokenKind region_kind) override
    {
        const welk::hl::CompiledLanguage* found =
            m_writer.registry != nullptr
                ? welk::hl::find_language_by_name(*m_writer.registry, language)
                : nullptr;
        // Without a registry or a match, the scanner leaves the region in its own kind.
        if (found == nullptr)
            return false;
        // Passes the whole text with a range, not a substring, so offsets stay those of the
        // document.
        welk::hl::highlight_embedded_range(m_writer, m_text, static_cast<std::uint32_t>(start),
                                           static_cast<std::uint32_t>(end), found,
                                           token_kind_style(region_kind));
        return true;
    }

private:
    std::string_view m_text;
    const welk::hl::SpanWriter& m_writer;
};

/// The stack id a resumed run starts from, taken out of the writer's pending state.
std::optional<std::uint32_t> resumed_state(const welk::hl::SpanWriter& writer)
{
    welk::hl::SpanBuffer& buffer = *writer.buffer;
    if (buffer.depth != 0 || buffer.resume == nullptr || !buffer.resume->pending)
        return std::nullopt;
    // Copied, because the reset below destroys the original.
    const welk::hl::ResumeState pending = *buffer.resume->pending;
    // A state of another form stays pending, and the scan starts as at the start of a document.
    if (pending.mode != welk::hl::ResumeState::foreign_mode || pending.stack_len != 4)
        return std::nullopt;
    buffer.resume->pending.reset();
    const auto& bytes = pending.inline_stack;
    // The casts keep the shifts unsigned; a byte of 128 or more shifted by 24 as int would reach
    // the sign bit.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

} // namespace

std::uint8_t token_kind_style(TokenKind kind)
{
    const auto index = static_cast<std::size_t>(kind);
    // A kind beyond the table gets style 0.
    return index < kind_styles.size() ? kind_styles[index] : 0;
}

void syntax_scan_to_writer(const CompiledSyntax& syntax, std::string_view text,
                           const welk::hl::SpanWriter& writer)
{
    WriterSink sink(text, writer);
    syntax_scan(syntax, text, resumed_state(writer), sink);
}

} // namespace quorv::syntax
