#pragma once

// The document as the Vim engine sees it: characters addressed by index, lines, the primary
// selection and batches of edits applied as one undo step. The editor adapts its own document to
// this; VimStringDocument keeps the text in memory for tools and tests.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorv::vim {

struct VimEdit {
    std::size_t start = 0;
    std::u32string removed;
    std::u32string inserted;
};

struct VimSelection {
    std::size_t anchor = 0;
    std::size_t head = 0;
    friend bool operator==(const VimSelection&, const VimSelection&) = default;
};

class VimDocument {
public:
    virtual ~VimDocument() = default;

    virtual std::size_t len_chars() const = 0;
    /// Lines as the text stores them: a final line break starts one more, empty, line.
    virtual std::size_t len_lines() const = 0;
    virtual std::size_t char_to_line(std::size_t at) const = 0;
    virtual std::size_t line_to_char(std::size_t line) const = 0;
    /// Without the line ending.
    virtual std::size_t line_len_chars(std::size_t line) const = 0;
    virtual char32_t char_at(std::size_t at) const = 0;

    virtual VimSelection selection() const = 0;
    virtual void set_selection(VimSelection selection) = 0;
    /// One undo step, or nothing at all when the document refuses the batch.
    virtual bool apply_edits(const std::vector<VimEdit>& edits, VimSelection after) = 0;

    /// Why the document cannot be edited; nothing when it can.
    virtual std::optional<std::string> read_only_reason() const { return std::nullopt; }
    virtual std::uint32_t tab_width() const { return 8; }
    virtual std::uint64_t version() const = 0;

    /// Nested groups record their edits as one undo step once the outermost ends.
    void group_begin()
    {
        if (group_depth_++ == 0)
            group_changed_ = false;
    }
    void group_end()
    {
        if (group_depth_ > 0 && --group_depth_ == 0 && group_changed_)
            group_finished();
    }
    std::uint32_t group_depth() const { return group_depth_; }

protected:
    void note_change() { group_changed_ = true; }
    virtual void group_finished() {}

private:
    std::uint32_t group_depth_ = 0;
    bool group_changed_ = false;
};

/// Lines in Vim's sense: a final line break makes no extra empty line.
std::size_t doc_vim_line_count(const VimDocument& doc);
std::u32string doc_slice(const VimDocument& doc, std::size_t from, std::size_t to);

class VimStringDocument : public VimDocument {
public:
    explicit VimStringDocument(std::string_view utf8 = {});

    std::size_t len_chars() const override { return text_.size(); }
    std::size_t len_lines() const override { return line_starts_.size(); }
    std::size_t char_to_line(std::size_t at) const override;
    std::size_t line_to_char(std::size_t line) const override;
    std::size_t line_len_chars(std::size_t line) const override;
    char32_t char_at(std::size_t at) const override { return at < text_.size() ? text_[at] : 0; }
    VimSelection selection() const override { return selection_; }
    void set_selection(VimSelection selection) override { selection_ = selection; }
    bool apply_edits(const std::vector<VimEdit>& edits, VimSelection after) override;
    std::uint64_t version() const override { return version_; }

    std::string text() const;
    /// Undo steps recorded so far (edits outside a group count one each).
    std::size_t undo_steps() const { return undo_steps_; }

protected:
    void group_finished() override { ++undo_steps_; }

private:
    void index_lines();

    std::u32string text_;
    std::vector<std::size_t> line_starts_;
    VimSelection selection_;
    std::uint64_t version_ = 0;
    std::size_t undo_steps_ = 0;
};

} // namespace quorv::vim
