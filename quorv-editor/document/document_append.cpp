/*
 * Grows a rope text at its end, turns special titles into ordinary names, guards late loads and
 * builds regex queries for symbols. The append takes the old last line and old length first,
 * applies the change, then repairs folds, highlighting and the change record from those two
 * values, so that order must hold. The remaining functions stand alone, and the symbol query needs
 * no document at all.
 */
#include "quorv-editor/document/document_append.h"

#include "quorv-core/editing/fold_refresh.h"
#include "quorv-core/editing/history.h"
#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/document/document_path.h"

#include <array>
#include <re2/re2.h>

namespace quorv::editor {

namespace {

// The pattern of a symbol: the name itself as a whole word, in one named part.
std::string symbol_pattern_join(const std::string& name)
{
    // QuoteMeta makes regex signs in the name match literally; the word boundaries stop foo from
    // matching inside foobar.
    return "(?P<p0>\\b" + RE2::QuoteMeta(name) + "\\b)";
}

} // namespace

void doc_append_text(Document& doc, std::string_view text)
{
    if (!doc.text.is_rope() || text.empty())
        return;
    const std::uint64_t line = core::text_len_lines(doc.text) - 1;
    const CharIndex end = core::text_len_chars(doc.text);
    // Streamed output keeps the line filter the user set over it.
    std::vector<core::LineRange> filters = std::move(doc.fold_layout.filter_ranges);
    core::doc_apply_change(doc, end, CharIndex(0), text);
    core::fold_refresh_changed_lines(doc);
    // doc_apply_change clears the filter ranges, so they go back only after it and the fold
    // refresh have run.
    doc.fold_layout.filter_ranges = std::move(filters);
    if (doc.highlighter && doc.highlighter->has_cache()) {
        const bool from_start = doc.language.id == "ruby" || doc.language.id == "elixir";
        const std::uint64_t restart = from_start || line < 256 ? 0 : line - 256;
        doc.highlighter->invalidate_from_line(LineIndex(line), LineIndex(restart), std::nullopt);
    }
    core::doc_note_edit(doc, end, LineIndex(line));
    // Needed even without folds, as the filter put back above is not in the index yet.
    if (!doc.fold_layout.entries.empty() || !doc.fold_layout.filter_ranges.empty())
        core::fold_index_rebuild(doc.fold_layout);
}

void doc_release_special_title(Document& doc)
{
    const bool own_view = doc.diff_view || doc.log_view || doc.output_view || doc.hex_view ||
                          doc.terminal_tab || doc.unsupported || doc.image_preview ||
                          doc.table_view;
    if (own_view || !doc.special_title)
        return;
    doc.custom_name = std::move(doc.special_title);
    // Clearing the title also makes a second call return early at the check above.
    doc.special_title.reset();
    doc.read_only = false;
    doc.created_empty = core::text_len_chars(doc.text).value() == 0;
}

bool doc_load_result_applies(const std::string& path, std::uint64_t version, const Document& doc)
{
    // The version catches edits made since the load began; the history check catches a text that
    // already had unsaved changes then.
    return doc.version == version && doc.path && path_equal(*doc.path, path) &&
           core::history_current_seq(doc.history) == doc.history.saved_seq;
}

std::optional<SymbolQuery> symbol_query_new(std::string_view text,
                                            const core::EditLanguage& language)
{
    if (text.empty() || !core::utf8_is_valid(text))
        return std::nullopt;
    std::vector<char32_t> chars;
    for (std::size_t pos = 0; pos < text.size();)
        chars.push_back(core::utf8_next(text, pos));
    for (const char32_t c : chars) {
        if (core::unicode_is_white_space(c))
            return std::nullopt;
    }
    // A name of the language is made of the chars it takes in words.
    const bool name = std::all_of(chars.begin(), chars.end(),
                                  [&](char32_t c) { return core::lang_is_word_char(language, c); });
    if (!name)
        return std::nullopt;
    const std::string owned(text);
    RE2::Options options;
    options.set_log_errors(false);
    auto pattern = std::make_shared<const RE2>(symbol_pattern_join(owned), options);
    if (!pattern->ok())
        return std::nullopt;
    return SymbolQuery{owned, std::move(pattern), language.id, chars.front()};
}

} // namespace quorv::editor
