#pragma once

#include "quorv-core/editing/document.h"
#include "quorv-editor/document/highlight_progress.h"
#include "quorv-syntax/cache/highlight_cache.h"
#include "quorv-syntax/cache/line_run.h"
#include "quorv-syntax/language.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// A document's highlighter: the syntax component's highlight cache, driven by the editor's
// highlight progress and told of edits through the document's change path.
namespace quorv::editor {

/// Holds one document's highlight cache. The editor's progress helpers decide which lines to
/// scan and when (continuing from the highlighted lines, or a window near a far line); this
/// class only turns their input into line batches and serves the cached tokens.
class SyntaxHighlighter final
    : public core::DocumentHighlighter
    , public HighlightProgress
    , public HighlightCacheAccess {
public:
    explicit SyntaxHighlighter(const syntax::LanguageDef& language);

    // core::DocumentHighlighter
    bool has_cache() const override;
    void invalidate_from_line(LineIndex first_changed, LineIndex restart,
                              std::optional<core::HighlightSpan> span) override;
    std::optional<bool> quote_closes_string(const core::DocText& text, CharIndex caret,
                                            char32_t quote) const override;

    // HighlightProgress
    bool reload_grammar_if_changed() override;
    HighlightCacheAccess* find_cache() override;
    const HighlightCacheAccess* find_cache() const override;
    std::optional<HighlightLink> link() const override;
    std::string_view language_id() const override;
    core::ScratchLineRules line_rules() const override;

    // HighlightCacheAccess
    std::uint64_t valid_end() const override;
    bool main_covers(LineIndex line) const override;
    std::optional<LineIndex> last_highlighted_line() const override;
    bool has_kept_lines() const override;
    LineIndex resume_line() const override;
    bool run(const HighlightInput& input, LineIndex target,
             std::optional<HighlightDeadline> deadline) override;
    bool start_island(const HighlightInput& input, LineIndex valid_from) override;
    std::optional<bool> line_flag(LineIndex line) const override;
    std::optional<bool> line_tokens(LineIndex line, std::vector<HighlightToken>& out,
                                    TokenMode mode) const override;

    const syntax::DocumentHighlighter& state() const { return m_state; }

private:
    void fill_batch(const HighlightInput& input);

    syntax::DocumentHighlighter m_state;
    syntax::LineBatch m_batch;
    mutable std::vector<syntax::HighlightToken> m_tokens;
};

/// A highlighter for the language when the engine has a grammar for it; null otherwise (the
/// document is painted as plain text).
std::unique_ptr<SyntaxHighlighter> make_syntax_highlighter(std::string_view language_id);

} // namespace quorv::editor
