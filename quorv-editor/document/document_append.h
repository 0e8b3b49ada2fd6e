#pragma once

#include "quorv-core/editing/language.h"
#include "quorv-editor/document/document.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

// Small operations on a document besides editing proper: streamed appends, releasing a special
// title, deciding whether a reload may still land, and symbol queries from selected text.
namespace quorv::editor {

/// Appends streamed text at the end of a rope text without an undo step; a large text is left
/// alone. The version grows by one and a change record without spans marks the old end.
void doc_append_text(Document& doc, std::string_view text);
/// Turns a tab with a special title and no view of its own into an ordinary untitled document
/// named by that title.
void doc_release_special_title(Document& doc);
/// Whether a load or reload of `path`, started at document version `version`, may still
/// replace the text: same version and path, and no unsaved changes.
bool doc_load_result_applies(const std::string& path, std::uint64_t version, const Document& doc);

/// A search for a symbol: the text, the compiled pattern with one named group per part, the
/// language and the text's first char.
struct SymbolQuery {
    std::string text;
    std::shared_ptr<const re2::RE2> pattern;
    std::string language;
    char32_t first_char = 0;
};

/// A query for a name of the language; none for an empty text, a text holding white space or a
/// char the language does not take in names, and a pattern that does not compile.
std::optional<SymbolQuery> symbol_query_new(std::string_view text,
                                            const core::EditLanguage& language);

} // namespace quorv::editor
