/*
 * Keeps a text as an array of characters with an index of line starts, and applies batches of
 * edits to it. The line lookups rely on that index, so every change to the text has to be followed
 * by index_lines, as the constructor and apply_edits do. The two free functions use only the
 * VimDocument interface and so work on any document.
 */
#include "quorv-vim/vim/vim_document.h"

#include "quorv-core/text/utf8.h"

#include <algorithm>

namespace quorv::vim {

std::size_t doc_vim_line_count(const VimDocument& doc)
{
    const std::size_t lines = doc.len_lines();
    const std::size_t len = doc.len_chars();
    // "a\nb\n" is stored as 3 lines and counts as 2. Empty text still counts as 1.
    if (lines > 1 && len > 0 && doc.char_at(len - 1) == U'\n')
        return lines - 1;
    return std::max<std::size_t>(lines, 1);
}

std::u32string doc_slice(const VimDocument& doc, std::size_t from, std::size_t to)
{
    std::u32string out;
    // An end beyond the text is cut back, and a `from` at or past the end gives an empty string.
    to = std::min(to, doc.len_chars());
    for (std::size_t i = from; i < to; ++i)
        out.push_back(doc.char_at(i));
    return out;
}

VimStringDocument::VimStringDocument(std::string_view utf8)
{
    std::size_t pos = 0;
    while (pos < utf8.size())
        text_.push_back(core::utf8_decode(utf8, pos));
    index_lines();
}

void VimStringDocument::index_lines()
{
    line_starts_.assign(1, 0);
    for (std::size_t i = 0; i < text_.size(); ++i)
        if (text_[i] == U'\n')
            line_starts_.push_back(i + 1);
}

std::size_t VimStringDocument::char_to_line(std::size_t at) const
{
    const auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), at);
    return static_cast<std::size_t>(it - line_starts_.begin()) - 1;
}

std::size_t VimStringDocument::line_to_char(std::size_t line) const
{
    return line < line_starts_.size() ? line_starts_[line] : text_.size();
}

std::size_t VimStringDocument::line_len_chars(std::size_t line) const
{
    if (line >= line_starts_.size())
        return 0;
    // The next line's start less one leaves out the line feed; the last line has none and runs to
    // the end of the text.
    const std::size_t end =
        line + 1 < line_starts_.size() ? line_starts_[line + 1] - 1 : text_.size();
    return end - line_starts_[line];
}

bool VimStringDocument::apply_edits(const std::vector<VimEdit>& edits, VimSelection after)
{
    // Checked whole first, so that a refused batch leaves the text as it was.
    for (const VimEdit& edit : edits)
        if (edit.start > text_.size() ||
            text_.compare(edit.start, edit.removed.size(), edit.removed) != 0)
            return false;
    // Applied from the back so that earlier starts stay valid.
    std::vector<const VimEdit*> order;
    for (const VimEdit& edit : edits)
        order.push_back(&edit);
    std::sort(order.begin(), order.end(),
              [](const VimEdit* a, const VimEdit* b) { return a->start > b->start; });
    for (const VimEdit* edit : order)
        text_.replace(edit->start, edit->removed.size(), edit->inserted);
    index_lines();
    selection_ = after;
    // Outside a group the batch counts as an undo step at once; inside one it only marks the group
    // as changed, and group_end counts a single step for all of them.
    ++version_;
    if (group_depth() == 0)
        ++undo_steps_;
    else
        note_change();
    return true;
}

std::string VimStringDocument::text() const
{
    std::string out;
    for (char32_t c : text_)
        core::utf8_push(out, c);
    return out;
}

} // namespace quorv::vim
