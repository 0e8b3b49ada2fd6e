#pragma once

#include "quorv-backend/fs/reader.h"
#include "quorv-core/result.h"
#include "quorv-search/charset.h"
#include "quorv-search/text_encoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::editor {

/// The output buffer of a legacy target and the longest slice of a UTF-16 target.
inline constexpr std::size_t piece_encoder_block = 131072;

/// Encodes a large text into a byte sink run by run, never holding more than one block of
/// output besides its input. One encoder serves one save; the sink must outlive it.
class PieceEncoder {
public:
    PieceEncoder(const search::TextEncoding& encoding, backend::ByteSink& sink);

    const search::TextEncoding& encoding() const { return m_encoding; }

    /// Encodes one run of UTF-8 that ends on a character boundary. The last call is made with
    /// no bytes and `last` set; it flushes what the converter still holds. Fails with
    /// `unencodable_char_error` for a character the target cannot hold, with an I/O failure
    /// for bytes that are not UTF-8 (UTF-16 and legacy targets only) and with the sink's error.
    Result<void> write(std::string_view utf8, bool last);

private:
    Result<void> write_utf16(std::string_view utf8);
    Result<void> write_legacy(std::string_view utf8, bool last);
    Result<void> send(std::string_view bytes);

    search::TextEncoding m_encoding;
    backend::ByteSink& m_sink;
    bool m_utf16 = false;
    std::optional<search::Encoder> m_encoder;
    std::vector<std::uint8_t> m_output;
    std::string m_slice;
};

/// The byte-order mark the large-text writer puts before the first run: FF FE or FE FF for
/// the UTF-16 targets, nothing otherwise (the UTF-8 mark is the writer's own business).
std::string_view piece_encoder_mark(const search::TextEncoding& encoding);

inline Result<void> piece_encoder_write(PieceEncoder& encoder, std::string_view utf8, bool last)
{
    return encoder.write(utf8, last);
}

} // namespace quorv::editor
