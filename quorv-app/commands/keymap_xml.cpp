/*
 * Flattens an XML text into a list of its start tags in document order, each with its attributes;
 * nesting and character data are dropped. Expat calls the handlers during a single XML_Parse, and
 * they share one ElementScan through the user data pointer. Malformed text, a doctype or too many
 * elements gives nullopt, never a partial list.
 */
#include "quorv-app/commands/keymap_xml.h"

#include <climits>
#include <expat.h>

namespace quorv::app {
namespace {

struct ElementScan {
    XML_Parser parser = nullptr;
    std::vector<XmlElement> elements;
    bool refused = false;
};

// Stops for good, not resumably, so XML_Parse returns an error.
void refuse(ElementScan& scan)
{
    scan.refused = true;
    XML_StopParser(scan.parser, XML_FALSE);
}

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto& scan = *static_cast<ElementScan*>(data);
    if (scan.elements.size() >= xml_max_elements) {
        refuse(scan);
        return;
    }
    // Copies the strings, because expat's pointers are valid only during the callback.
    XmlElement element{name, {}};
    for (const XML_Char** pair = attributes; *pair != nullptr; pair += 2)
        element.attributes.emplace_back(pair[0], pair[1]);
    scan.elements.push_back(std::move(element));
}

void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    refuse(*static_cast<ElementScan*>(data));
}

} // namespace

const std::string* XmlElement::find_attribute(std::string_view attribute) const
{
    for (const auto& [key, value] : attributes) {
        if (key == attribute)
            return &value;
    }
    return nullptr;
}

std::optional<std::vector<XmlElement>> xml_read_elements(std::string_view text)
{
    // XML_Parse takes its length as an int.
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    ElementScan scan;
    scan.parser = XML_ParserCreate("UTF-8");
    if (scan.parser == nullptr)
        return std::nullopt;
    XML_SetUserData(scan.parser, &scan);
    XML_SetStartElementHandler(scan.parser, on_start);
    XML_SetStartDoctypeDeclHandler(scan.parser, on_doctype);
    XML_SetParamEntityParsing(scan.parser, XML_PARAM_ENTITY_PARSING_NEVER);
    const XML_Status status =
        XML_Parse(scan.parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
    // Freed before the result is checked, so both outcomes release it.
    XML_ParserFree(scan.parser);
    if (status != XML_STATUS_OK || scan.refused)
        return std::nullopt;
    return std::move(scan.elements);
}

} // namespace quorv::app
