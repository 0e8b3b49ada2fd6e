#pragma once

#include "quorv-app/app/app.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/panes/document_set.h"

#include <string>
#include <vector>

// What the editor command tests share: a window with a text document, and what it showed.
namespace quorv::app::testing {

/// Opens `text` as a new active tab of the window.
inline editor::Document& open_text(WindowState& window, std::string text)
{
    const std::size_t index = editor::docs_insert_open(
        window.docs, editor::doc_new(++window.docs.next_id, core::Rope(std::move(text))));
    window.docs.active = index;
    return window.docs.docs[index];
}

inline std::string text_of(const editor::Document& doc)
{
    return core::text_slice_to_string(doc.text, CharIndex(0), core::text_len_chars(doc.text));
}

inline std::string repeated(const std::string& piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

/// Every notice text shown so far: the status message and the toasts.
inline std::vector<std::string> notices(const WindowState& window)
{
    std::vector<std::string> out;
    if (window.notices.status)
        out.push_back(window.notices.status->text);
    for (const Notice& notice : window.notices.stack)
        out.push_back(notice.text);
    return out;
}

} // namespace quorv::app::testing
