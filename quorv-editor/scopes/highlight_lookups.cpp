/*
 * Forwards continuation questions to the document's highlight progress, either for one line or as
 * a callable that repeats the lookup each time it is asked.
 */
#include "quorv-editor/scopes/highlight_lookups.h"

#include "quorv-editor/document/highlight_progress.h"

namespace quorv::editor {

bool doc_line_in_continuation(core::Document& doc, std::uint64_t line)
{
    return highlight_line_flag(find_highlight_progress(doc), doc.text, LineIndex(line));
}

LineFlag doc_continuation_test(core::Document& doc)
{
    return [&doc](LineIndex line) {
        return doc_line_in_continuation(doc, line.value());
    };
}

} // namespace quorv::editor
