#pragma once

#include "welk-hl/language.h"
#include "welk-hl/tools/asm/record_set.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace welk::hl::testing {

/// Keeps every span and checkpoint it is given; can ask the run to stop.
class CollectSink : public SpanSink {
public:
    bool spans(std::span<const Span> batch) override;
    bool checkpoint(std::uint32_t position, const ResumeState& state) override;

    std::vector<Span> spans_seen;
    std::vector<std::size_t> batch_sizes;
    std::vector<std::pair<std::uint32_t, ResumeState>> checkpoints;
    /// Answer "stop" to the n-th batch of spans (1-based); 0 never.
    std::size_t stop_at_batch = 0;
    /// Answer "stop" to the n-th checkpoint (1-based); 0 never.
    std::size_t stop_at_checkpoint = 0;
};

/// Grammars assembled from source text in the test and compiled.
class TestGrammars {
public:
    explicit TestGrammars(std::string source);
    const CompiledLanguage& operator[](std::string_view name) const;

private:
    std::unique_ptr<assembler::RecordSet> m_records;
    std::map<std::string, std::shared_ptr<const CompiledLanguage>, std::less<>> m_languages;
};

/// Spans of a whole text, merged where neighbours share a style, unstyled ones dropped.
std::vector<Span> styled_spans(const CompiledLanguage& language, std::string_view text,
                               const Registry* registry = nullptr);
/// Drops unstyled spans and merges touching spans of one style.
std::vector<Span> styled_only(const std::vector<Span>& spans);
/// The spans as "text=style" items, for readable expectations.
std::string describe(std::string_view text, const std::vector<Span>& spans);

} // namespace welk::hl::testing
