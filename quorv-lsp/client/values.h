#pragma once

#include "quorv-lsp/client/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The small protocol values that several decoders share. Values stay in protocol units: a
// column counts in the server's position encoding until it is applied to a document.

namespace quorv::lsp {

struct LspPosition {
    std::uint64_t line = 0;
    std::uint64_t character = 0;

    friend bool operator==(const LspPosition&, const LspPosition&) = default;
};

struct LspRange {
    LspPosition start;
    LspPosition end;

    friend bool operator==(const LspRange&, const LspRange&) = default;
};

struct LspTextEdit {
    LspRange range;
    std::string new_text;

    friend bool operator==(const LspTextEdit&, const LspTextEdit&) = default;
};

enum class MarkupFormat : std::uint8_t {
    PlainText,
    Markdown,
    Code,
};

struct MarkupText {
    std::string value;
    MarkupFormat format = MarkupFormat::PlainText;
    /// The language of a code block.
    std::string language;

    friend bool operator==(const MarkupText&, const MarkupText&) = default;
};

struct LspLocation {
    std::string uri;
    LspRange range;
    LspRange selection_range;
    std::optional<LspRange> origin_range;

    friend bool operator==(const LspLocation&, const LspLocation&) = default;
};

/// A value is literal true only as the exact text `true`.
bool json_literal_true(std::optional<LspJson> value);
/// Literal true or an object: how servers announce a provider.
bool json_supported(std::optional<LspJson> value);

/// Integers from a value's text: an optional sign, digits and nothing else, within the type.
std::optional<std::uint8_t> json_read_u8(std::optional<LspJson> value);
std::optional<std::uint32_t> json_read_u32(std::optional<LspJson> value);
std::optional<std::int32_t> json_read_i32(std::optional<LspJson> value);
std::optional<std::uint64_t> json_read_u64(std::optional<LspJson> value);

/// The decoded text of a string value.
std::optional<std::string> json_read_string(std::optional<LspJson> value);

std::optional<LspPosition> decode_position(LspJson value);
std::optional<LspRange> decode_range(LspJson value);
std::optional<LspTextEdit> decode_text_edit(LspJson value);
std::optional<std::vector<LspTextEdit>> decode_text_edit_list(LspJson value);
std::optional<std::vector<std::string>> decode_string_list(LspJson value);
std::optional<MarkupText> decode_markup_text(LspJson value);
std::optional<LspLocation> decode_location(LspJson value);

} // namespace quorv::lsp
