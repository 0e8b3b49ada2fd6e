/*
 * Turns highlighter output into readable text, one line for each styled span. dump_spans runs
 * highlight_text with a DumpSink, which receives batches of spans and appends formatted rows to
 * out. The line counter carries over between batches, so spans must arrive in ascending order.
 */
#include "welk-hl/vm/span_dump.h"

#include "welk-hl/language.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace welk::hl {

namespace {

constexpr std::array<std::string_view, 17> style_names = {
    "none",        "keyword", "type",    "constant", "number",   "string",
    "escape",      "comment", "call",    "variable", "property", "operator",
    "punctuation", "heading", "success", "deleted",  "failure"};

// The two callbacks answer in opposite senses: spans returns false to continue, checkpoint returns
// true.
class DumpSink : public SpanSink {
public:
    explicit DumpSink(std::string_view text)
        : m_text(text)
    {
    }

    bool spans(std::span<const Span> batch) override
    {
        for (const Span& span : batch) {
            if (span.style == 0)
                continue;
            // Advances from the last known line start, counting line feeds before the span; one at
            // span.start itself belongs to the current line.
            while (m_line_start_at < span.start) {
                const std::size_t nl = m_text.find('\n', m_line_start_at);
                if (nl == std::string_view::npos || nl >= span.start)
                    break;
                m_line_start_at = nl + 1;
                ++m_line;
            }
            const std::string_view shown =
                m_text.substr(span.start, std::min<std::size_t>(span.end - span.start, 40));
            std::string escaped;
            for (char c : shown) {
                if (c == '\n')
                    escaped += "\\n";
                else if (c == '\t')
                    escaped += "\\t";
                else
                    escaped += c;
            }
            // Styles above 16 are clamped to the last name, which keeps the index inside the
            // array.
            fmt::format_to(std::back_inserter(out), "{}\t{}-{}\t{}\t{}\n", m_line, span.start,
                           span.end, style_names[std::min<std::size_t>(span.style, 16)], escaped);
        }
        return false;
    }
    bool checkpoint(std::uint32_t, const ResumeState&) override { return true; }

    std::string out;

private:
    std::string_view m_text;
    std::size_t m_line = 1;
    std::size_t m_line_start_at = 0;
};

} // namespace

std::string dump_spans(const CompiledLanguage& language, std::string_view text,
                       const Registry* registry)
{
    DumpSink sink(text);
    highlight_text(language, text, sink, nullptr, registry);
    // A member is not moved implicitly on return, so std::move avoids copying the text.
    return std::move(sink.out);
}

} // namespace welk::hl
