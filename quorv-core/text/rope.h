#pragma once

#include "quorv-core/units.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::core {

/// Counts of a run of UTF-8 text. Line breaks are LF, CR and the pair CR LF, which counts once;
/// the two edge flags let counts of adjacent runs combine without reading them again.
struct TextSummary {
    std::size_t bytes = 0;
    std::size_t chars = 0;
    std::size_t utf16 = 0;
    std::size_t breaks = 0;
    bool starts_with_lf = false;
    bool ends_with_cr = false;

    /// Counts `text` by itself (a leading LF is a break of its own here).
    static TextSummary of(std::string_view text);

    /// The counts of `left` followed by `right`: a CR at the end of `left` and an LF at the
    /// start of `right` form one break.
    friend TextSummary operator+(const TextSummary& left, const TextSummary& right);
    friend bool operator==(const TextSummary&, const TextSummary&) = default;
};

namespace detail {
struct RopeNode;
using RopeNodePtr = std::shared_ptr<const RopeNode>;
} // namespace detail

class RopeSlice;
class RopeChunks;
class RopeChars;
class RopeLines;

/// UTF-8 text in a balanced tree of immutable chunks. Every node keeps the counts of its
/// subtree, so conversions between chars, bytes, UTF-16 units and lines cost O(log n).
///
/// Copies are O(1) and share nodes. Nodes are never changed once built, so a copy handed to
/// another thread stays readable while the original is edited here; each thread must use its
/// own `Rope` object. The text must be valid UTF-8.
///
/// Arguments past the end are clamped to the end (lines to the last line).
class Rope {
public:
    Rope();
    explicit Rope(std::string_view text);

    CharIndex len_chars() const;
    ByteOffset len_bytes() const;
    Utf16Offset len_utf16() const;
    /// Number of line breaks.
    std::size_t line_breaks() const;
    /// Number of lines: line breaks + 1.
    std::size_t len_lines() const { return line_breaks() + 1; }
    bool empty() const { return len_bytes().value() == 0; }
    const TextSummary& summary() const;

    /// The line that holds the char; a position inside a line ending (on the LF of CR LF)
    /// belongs to the line the ending ends.
    LineIndex char_to_line(CharIndex at) const;
    CharIndex line_to_char(LineIndex line) const;
    ByteOffset char_to_byte(CharIndex at) const;
    /// The char that holds the byte (the start of that char).
    CharIndex byte_to_char(ByteOffset at) const;
    ByteOffset line_to_byte(LineIndex line) const;
    LineIndex byte_to_line(ByteOffset at) const;
    Utf16Offset char_to_utf16(CharIndex at) const;
    /// The char that holds the UTF-16 unit (the start of a surrogate pair's char).
    CharIndex utf16_to_char(Utf16Offset at) const;
    /// The counts of the text before the char.
    TextSummary summary_before(CharIndex at) const;

    /// The char at the index; none at or past the end.
    std::optional<char32_t> char_at(CharIndex at) const;
    std::string slice_to_string(CharIndex start, CharIndex end) const;
    std::string to_string() const;
    RopeSlice slice(CharIndex start, CharIndex end) const;
    /// The line including its ending.
    RopeSlice line(LineIndex line) const;

    /// All chunks in order.
    RopeChunks chunks() const;
    /// The chunks that cover [start, end) bytes, cut to that range.
    RopeChunks chunks_in_bytes(ByteOffset start, ByteOffset end) const;
    /// The chunks from the start of the line to the end of the text.
    RopeChunks chunks_at_line(LineIndex line) const;
    /// Chars from the index, forward with `next` or backward with `prev`.
    RopeChars chars_at(CharIndex at) const;
    /// Every line in order, each including its ending.
    RopeLines lines() const;

    void insert(CharIndex at, std::string_view text);
    void remove(CharIndex start, CharIndex end);
    void replace(CharIndex start, CharIndex end, std::string_view text);
    /// Appends another rope; a CR at this end and an LF at its start become one break.
    void append(const Rope& other);

    /// True when both ropes hold the very same tree (a copy not edited since).
    bool same_tree(const Rope& other) const { return m_root == other.m_root; }
    /// Height of the tree (0 for a single chunk); for tests of balance.
    std::size_t height() const;

private:
    friend class RopeBuilder;
    friend class RopeSlice;
    friend class RopeChunks;
    friend class RopeChars;
    explicit Rope(detail::RopeNodePtr root);

    detail::RopeNodePtr m_root;
};

/// Builds a rope from pieces of text appended in order, in linear time. Pieces may cut a
/// UTF-8 sequence; the builder carries the cut bytes to the next piece.
class RopeBuilder {
public:
    RopeBuilder();
    ~RopeBuilder();
    RopeBuilder(RopeBuilder&&) noexcept;
    RopeBuilder& operator=(RopeBuilder&&) noexcept;

    void append(std::string_view text);
    Rope finish();

private:
    void flush_leaf(std::size_t length);

    std::string m_pending;
    std::vector<detail::RopeNodePtr> m_leaves;
};

/// A range of chars of a rope, or a light view over a borrowed string (an owned line of a
/// large text). A rope-backed slice keeps its tree alive; a light slice borrows its string,
/// which must outlive it.
class RopeSlice {
public:
    RopeSlice() = default;
    /// A light slice over `text`, counted once.
    static RopeSlice borrowed(std::string_view text);

    CharIndex len_chars() const { return m_char_len; }
    ByteOffset len_bytes() const { return ByteOffset(m_byte_end - m_byte_start); }
    Utf16Offset len_utf16() const;
    std::size_t line_breaks() const;
    bool empty() const { return m_byte_end == m_byte_start; }
    /// True for a slice over a borrowed string.
    bool is_light() const { return m_root == nullptr; }

    /// The char at the index relative to the slice; none at or past its end.
    std::optional<char32_t> char_at(CharIndex at) const;
    /// The sub-slice of chars [start, end) relative to this slice, clamped to it.
    RopeSlice slice(CharIndex start, CharIndex end) const;
    std::string to_string() const;
    RopeChunks chunks() const;
    /// Chars from the index relative to the slice.
    RopeChars chars_at(CharIndex at) const;

private:
    friend class Rope;
    friend class RopeChunks;
    friend class RopeChars;
    ByteOffset byte_of(CharIndex at) const;

    detail::RopeNodePtr m_root;
    std::string_view m_borrowed;
    std::size_t m_byte_start = 0;
    std::size_t m_byte_end = 0;
    std::size_t m_char_start = 0;
    CharIndex m_char_len;
};

/// Contiguous UTF-8 chunks of a byte range, in order; every chunk holds whole chars.
class RopeChunks {
public:
    /// The next chunk, or none after the last.
    std::optional<std::string_view> next();

private:
    friend class Rope;
    friend class RopeSlice;
    RopeChunks(detail::RopeNodePtr root, std::string_view borrowed, std::size_t start,
               std::size_t end);

    detail::RopeNodePtr m_root;
    std::string_view m_borrowed;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
};

/// A cursor between two chars of a range: `next` returns the char after it and moves past it,
/// `prev` the char before it and moves before it.
class RopeChars {
public:
    std::optional<char32_t> next();
    std::optional<char32_t> prev();

private:
    friend class Rope;
    friend class RopeSlice;
    RopeChars(detail::RopeNodePtr root, std::string_view borrowed, std::size_t start,
              std::size_t end, std::size_t pos);
    bool load_chunk(std::size_t byte);

    detail::RopeNodePtr m_root;
    std::string_view m_borrowed;
    std::size_t m_start = 0;
    std::size_t m_end = 0;
    std::size_t m_pos = 0;
    std::string_view m_chunk;
    std::size_t m_chunk_start = 0;
};

/// The lines of a rope in order, each a slice including its ending.
class RopeLines {
public:
    std::optional<RopeSlice> next();

private:
    friend class Rope;
    explicit RopeLines(Rope rope)
        : m_rope(std::move(rope))
    {
    }

    Rope m_rope;
    std::size_t m_line = 0;
};

} // namespace quorv::core
