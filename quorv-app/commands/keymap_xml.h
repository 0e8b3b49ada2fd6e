#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorv::app {

/// A start tag of an XML document: its name and attributes in document order.
struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;

    /// The value of an attribute; none when the element lacks it.
    const std::string* find_attribute(std::string_view attribute) const;
};

/// At most this many elements are read from one file; keymap files hold a few thousand.
inline constexpr std::size_t xml_max_elements = 200000;

/// The start tags of an XML text in document order. None when the text is not well-formed,
/// has a document type declaration (so no entity can expand) or holds more than
/// `xml_max_elements` elements.
std::optional<std::vector<XmlElement>> xml_read_elements(std::string_view text);

} // namespace quorv::app
