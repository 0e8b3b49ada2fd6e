# Writes a C++ source holding the message resources as byte arrays, so the program carries
# them without reading files at run time.
#   cmake -DSOURCE_DIR=<resources dir> -DOUTPUT=<file.cpp> -P embed_resources.cmake
set(locales zh-CN en-US)
set(areas common commands editor workspace git terminal preview settings config format menu lsp)

set(body "")
set(table "")
set(index 0)
foreach(locale IN LISTS locales)
    foreach(area IN LISTS areas)
        file(READ "${SOURCE_DIR}/${locale}/${area}.ftl" content HEX)
        string(LENGTH "${content}" hex_length)
        math(EXPR size "${hex_length} / 2")
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," content "${content}")
        string(APPEND body "constexpr char resource_${index}[] = {${content} '\\0'};\n")
        string(APPEND table
               "    {\"${locale}\", \"${area}\", std::string_view(resource_${index}, ${size})},\n")
        math(EXPR index "${index} + 1")
    endforeach()
endforeach()

set(text "// Generated from quorv-i18n/resources by embed_resources.cmake; do not edit.
#include \"quorv-i18n/embedded_resources.h\"

namespace quorv::i18n {
namespace {
${body}
constexpr EmbeddedResource resources[] = {
${table}};
} // namespace

std::span<const EmbeddedResource> embedded_resources()
{
    return resources;
}

} // namespace quorv::i18n
")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
