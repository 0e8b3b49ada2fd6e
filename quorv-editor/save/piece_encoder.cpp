/*
 * Converts runs of UTF-8 to the target encoding and hands the result to a sink. Each run takes one
 * of three paths: kinds that are neither UTF-16 nor legacy go through untouched, UTF-16 is built
 * here slice by slice, and legacy charsets go through a stateful converter with a fixed output
 * buffer. All paths end in the same send step, which turns a sink error into a failure. The
 * byte-order mark is not written by the encoder; callers fetch it separately and write it first.
 */
#include "quorv-editor/save/piece_encoder.h"

#include "quorv-core/text/large_text.h"
#include "quorv-editor/save/encoding_choice.h"

namespace quorv::editor {

namespace {

using search::TextEncodingKind;

/// The character at `at` of valid UTF-8; moves `at` past it.
char32_t next_valid_char(std::string_view text, std::size_t& at)
{
    // The step through unsigned char matters where char is signed: 0xE2 would otherwise widen to
    // 0xFFFFFFE2 and fall past every lead byte test below.
    auto byte = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(text[i]));
    };
    // The lead byte alone decides the length, and no bounds or continuation bytes are checked.
    // That relies on the validity check in write and on slices that end on a character boundary.
    char32_t lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    if (lead < 0xE0) {
        char32_t c = ((lead & 0x1F) << 6) | (byte(at + 1) & 0x3F);
        at += 2;
        return c;
    }
    if (lead < 0xF0) {
        // For E2 98 83 the parts are 0x2000, 0x600 and 0x03, which make U+2603.
        char32_t c = ((lead & 0x0F) << 12) | ((byte(at + 1) & 0x3F) << 6) | (byte(at + 2) & 0x3F);
        at += 3;
        return c;
    }
    char32_t c = ((lead & 0x07) << 18) | ((byte(at + 1) & 0x3F) << 12) |
                 ((byte(at + 2) & 0x3F) << 6) | (byte(at + 3) & 0x3F);
    at += 4;
    return c;
}

// Expects a unit of at most 0xFFFF. 0x2603 is stored as 03 26 in little-endian order and as 26 03
// in big-endian order.
void append_unit(std::string& out, char32_t unit, bool big_endian)
{
    char high = static_cast<char>(unit >> 8);
    char low = static_cast<char>(unit & 0xFF);
    out.push_back(big_endian ? high : low);
    out.push_back(big_endian ? low : high);
}

} // namespace

PieceEncoder::PieceEncoder(const search::TextEncoding& encoding, backend::ByteSink& sink)
    : m_encoding(encoding)
    , m_sink(sink)
    , m_utf16(encoding.kind == TextEncodingKind::Utf16Le ||
              encoding.kind == TextEncodingKind::Utf16Be)
{
    // An engaged converter is also what write uses to recognise a legacy target, so the other
    // kinds must leave it empty.
    if (encoding.kind == TextEncodingKind::Legacy) {
        m_encoder.emplace(encoding.legacy);
        m_output.assign(piece_encoder_block, 0);
    }
}

Result<void> PieceEncoder::write(std::string_view utf8, bool last)
{
    // This comes before the validity check so that texts which are not valid UTF-8 keep their
    // bytes.
    if (!m_utf16 && !m_encoder)
        return send(utf8);
    // The whole run is checked before any of it is converted, so an invalid run sends nothing, not
    // even its valid beginning.
    if (!core::utf8_is_valid(utf8))
        return backend::IoError(backend::IoErrorKind::Other, "stream did not contain valid UTF-8")
            .to_failure();
    if (m_utf16)
        return write_utf16(utf8);
    return write_legacy(utf8, last);
}

Result<void> PieceEncoder::write_utf16(std::string_view utf8)
{
    bool big_endian = m_encoding.kind == TextEncodingKind::Utf16Be;
    while (!utf8.empty()) {
        std::string_view slice = utf8.substr(0, piece_encoder_block);
        // A cut at the block size can split a character, so its partial tail is left for the next
        // slice. The final slice is not trimmed, because the run itself must end on a boundary.
        if (slice.size() < utf8.size())
            slice = slice.substr(0, core::utf8_trim_partial_tail(slice));
        m_slice.clear();
        for (std::size_t at = 0; at < slice.size();) {
            char32_t c = next_valid_char(slice, at);
            if (c > 0xFFFF) {
                // Characters above U+FFFF need a surrogate pair: U+1F600 gives v = 0xF600, whose
                // top bits 0x3D make D83D and whose low ten bits 0x200 make DE00.
                char32_t v = c - 0x10000;
                append_unit(m_slice, 0xD800 + (v >> 10), big_endian);
                append_unit(m_slice, 0xDC00 + (v & 0x3FF), big_endian);
            } else {
                append_unit(m_slice, c, big_endian);
            }
        }
        QUORV_TRY_VOID(send(m_slice));
        utf8.remove_prefix(slice.size());
    }
    return {};
}

Result<void> PieceEncoder::write_legacy(std::string_view utf8, bool last)
{
    while (true) {
        // The bytes produced are sent before the status is examined, so text ahead of an
        // unmappable character still reaches the sink.
        search::EncodeStep step = m_encoder->encode(utf8, m_output, last);
        if (step.written > 0)
            QUORV_TRY_VOID(send({reinterpret_cast<const char*>(m_output.data()), step.written}));
        utf8.remove_prefix(step.read);
        switch (step.status) {
        case search::EncodeStatus::InputEmpty:
            return {};
        case search::EncodeStatus::OutputFull:
            // This continues the outer loop: the buffer has just been sent, so the converter can
            // go on with the rest of the input.
            continue;
        case search::EncodeStatus::Unmappable:
            return unencodable_char_error(step.unmappable, m_encoding);
        }
    }
}

Result<void> PieceEncoder::send(std::string_view bytes)
{
    // The closing call carries no bytes, so on the pass-through path it causes no write to the
    // sink.
    if (bytes.empty())
        return {};
    backend::IoResult<void> written = m_sink.write(bytes);
    if (!written.ok())
        return written.failure();
    return {};
}

std::string_view piece_encoder_mark(const search::TextEncoding& encoding)
{
    if (encoding.kind == TextEncodingKind::Utf16Le)
        return "\xFF\xFE";
    if (encoding.kind == TextEncodingKind::Utf16Be)
        return "\xFE\xFF";
    return {};
}

} // namespace quorv::editor
