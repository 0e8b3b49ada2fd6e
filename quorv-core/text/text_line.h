#pragma once

#include "quorv-core/text/rope.h"

#include <string>
#include <utility>
#include <variant>

namespace quorv::core {

/// The text of one line: a rope line is a slice of the rope including its ending; a large
/// text's line is an owned string without its ending (CR dropped, cut to the line byte cap).
class TextLine {
public:
    TextLine() = default;
    explicit TextLine(RopeSlice slice)
        : m_line(std::move(slice))
    {
    }
    explicit TextLine(std::string owned)
        : m_line(std::move(owned))
    {
    }

    bool is_rope_line() const { return m_line.index() == 0; }
    const RopeSlice* find_rope_slice() const { return std::get_if<RopeSlice>(&m_line); }
    const std::string* find_owned() const { return std::get_if<std::string>(&m_line); }
    /// The line's text as a string (a rope line keeps its ending).
    std::string to_string() const;

private:
    std::variant<RopeSlice, std::string> m_line;
};

/// One shape for consumers: a rope line as it is, an owned line as a light slice that borrows
/// the line's string (the `TextLine` must outlive the slice).
RopeSlice text_line_as_rope_slice(const TextLine& line);

} // namespace quorv::core
