/*
 * Gives tests grammars compiled from inline source and turns highlighter output into text that is
 * easy to compare. Source goes through the assembler into records, and each record through
 * compile_language. A compiled language is then run into a sink, whose spans are filtered, merged
 * and printed as text=style items.
 */
#include "welk-hl/testing/grammar.h"

#include "quorv-core/assert.h"

#include <gtest/gtest.h>

namespace welk::hl::testing {

bool CollectSink::spans(std::span<const Span> batch)
{
    spans_seen.insert(spans_seen.end(), batch.begin(), batch.end());
    batch_sizes.push_back(batch.size());
    // True asks the run to stop here, while checkpoint() below answers false for the same request,
    // so the two results must not be made alike.
    return stop_at_batch != 0 && batch_sizes.size() == stop_at_batch;
}

bool CollectSink::checkpoint(std::uint32_t position, const ResumeState& state)
{
    checkpoints.emplace_back(position, state);
    return !(stop_at_checkpoint != 0 && checkpoints.size() == stop_at_checkpoint);
}

TestGrammars::TestGrammars(std::string source)
{
    const assembler::SourceFile file{"test.wg", std::move(source)};
    auto assembly = assembler::assemble(std::span(&file, 1));
    if (!assembly) {
        ADD_FAILURE() << assembly.failure().text();
        return;
    }
    m_records = std::make_unique<assembler::RecordSet>(std::move(assembly).value());
    for (const LanguageRecord& record : m_records->records()) {
        auto compiled = compile_language(record);
        if (!compiled) {
            // The failure is recorded without ending the constructor, so the other languages still
            // compile; looking up the one left out trips the assert in operator[].
            ADD_FAILURE() << record.name << ": " << compiled.failure().text();
            continue;
        }
        m_languages.emplace(std::string(record.name), std::move(compiled).value());
    }
}

const CompiledLanguage& TestGrammars::operator[](std::string_view name) const
{
    auto found = m_languages.find(name);
    QUORV_ASSERT(found != m_languages.end(), "no test grammar of that name");
    return *found->second;
}

std::vector<Span> styled_only(const std::vector<Span>& spans)
{
    std::vector<Span> out;
    for (const Span& span : spans) {
        if (span.style == 0 || span.start >= span.end)
            continue;
        // Comparing with the last kept span lets a whole run merge: 0-3, 3-5 and 5-6 of one style
        // become 0-6.
        if (!out.empty() && out.back().end == span.start && out.back().style == span.style)
            out.back().end = span.end;
        else
            out.push_back(span);
    }
    return out;
}

std::vector<Span> styled_spans(const CompiledLanguage& language, std::string_view text,
                               const Registry* registry)
{
    CollectSink sink;
    highlight_text(language, text, sink, nullptr, registry);
    return styled_only(sink.spans_seen);
}

std::string describe(std::string_view text, const std::vector<Span>& spans)
{
    std::string out;
    // Filtering again here means that raw sink output can be passed in as well.
    for (const Span& span : styled_only(spans)) {
        if (!out.empty())
            out += ' ';
        out += std::string(text.substr(span.start, span.end - span.start)) + "=" +
               std::to_string(span.style);
    }
    return out;
}

} // namespace welk::hl::testing
