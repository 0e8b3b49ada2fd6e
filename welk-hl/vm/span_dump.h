#pragma once

#include <string>
#include <string_view>

namespace welk::hl {

class CompiledLanguage;
struct Registry;

/// Highlights `text` and lists its styled spans, one per line: line number, byte range, style
/// name and the first 40 bytes of the span with tabs and line feeds escaped. The form of the
/// reviewed span dumps of the grammar samples.
std::string dump_spans(const CompiledLanguage& language, std::string_view text,
                       const Registry* registry);

} // namespace welk::hl
