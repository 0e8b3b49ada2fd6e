#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorv::search {

/// An encoding of the WHATWG Encoding Standard, in the standard's order. The codecs below follow
/// the standard byte for byte; they are the only converters the editor uses for legacy text.
enum class Charset : std::uint8_t {
    Utf8,
    Ibm866,
    Iso8859p2,
    Iso8859p3,
    Iso8859p4,
    Iso8859p5,
    Iso8859p6,
    Iso8859p7,
    Iso8859p8,
    Iso8859p8I,
    Iso8859p10,
    Iso8859p13,
    Iso8859p14,
    Iso8859p15,
    Iso8859p16,
    Koi8R,
    Koi8U,
    Macintosh,
    Windows874,
    Windows1250,
    Windows1251,
    Windows1252,
    Windows1253,
    Windows1254,
    Windows1255,
    Windows1256,
    Windows1257,
    Windows1258,
    XMacCyrillic,
    Gbk,
    Gb18030,
    Big5,
    EucJp,
    Iso2022Jp,
    ShiftJis,
    EucKr,
    Replacement,
    Utf16Be,
    Utf16Le,
    XUserDefined,
};

inline constexpr int charset_count = static_cast<int>(Charset::XUserDefined) + 1;

/// The standard's name of the encoding ("windows-1252", "Shift_JIS", "gb18030").
std::string_view charset_name(Charset charset);

/// The standard's "get an encoding" from a label: ASCII white space trimmed, ASCII case
/// ignored, the exact label table. None when the label is unknown.
std::optional<Charset> charset_for_label(std::string_view label);

/// The encoding text is written in: UTF-8 for the replacement and UTF-16 encodings, which have
/// no encoder of their own.
Charset charset_output(Charset charset);

/// A streaming decoder to UTF-8. Bytes split across calls are kept until the next call.
class Decoder {
public:
    explicit Decoder(Charset charset);

    Charset charset() const { return m_charset; }

    /// Decodes `input`, appending UTF-8 to `out`; `last` marks the end of the stream and flushes
    /// what is held. Malformed input becomes U+FFFD; returns true when that happened in this
    /// call.
    bool decode(std::span<const std::uint8_t> input, bool last, std::string& out);

    /// The most UTF-8 bytes one call with `input_length` bytes can produce, or none when that
    /// size cannot be represented.
    static std::optional<std::size_t> max_utf8_length(std::size_t input_length);

private:
    enum class Step : std::uint8_t {
        Continue,
        Error,
        Finished,
    };
    Step handle(int byte, std::string& out);
    Step handle_utf8(int byte, std::string& out);
    Step handle_single_byte(int byte, std::string& out);
    Step handle_gb18030(int byte, std::string& out);
    Step handle_big5(int byte, std::string& out);
    Step handle_euc_jp(int byte, std::string& out);
    Step handle_iso2022jp(int byte, std::string& out);
    Step handle_shift_jis(int byte, std::string& out);
    Step handle_euc_kr(int byte, std::string& out);
    Step handle_utf16(int byte, std::string& out);
    void prepend(int byte);
    /// At the end of the input: an error when a lead byte still waits for its trail.
    Step finish_lead();
    /// A byte with no lead waiting in the double-byte encodings: ASCII as it is, 0x81..0xFE
    /// waits for its trail, anything else is an error.
    Step ascii_or_lead(int byte, std::string& out);
    /// The char a lead and trail byte gave (nonzero), else an error that reads an ASCII trail
    /// byte again.
    Step emit_pair(char32_t c, int byte, std::string& out);
    /// True when no bytes are held, so a run of plain input can be copied as it is.
    bool idle() const;

    Charset m_charset;
    int m_table = -1;
    // Per-decoder state of the standard's algorithms; which fields mean what depends on the
    // encoding.
    int m_first = 0;
    int m_second = 0;
    int m_third = 0;
    std::uint32_t m_code_point = 0;
    int m_needed = 0;
    int m_seen = 0;
    int m_lower = 0x80;
    int m_upper = 0xBF;
    bool m_flag = false;
    int m_state = 0;
    int m_output_state = 0;
    bool m_done = false;
    // Bytes put back in front of the stream, read back first (at most three; -1 is the end).
    int m_pending[4] = {};
    int m_pending_count = 0;
};

/// Decodes a whole buffer with replacement of malformed input.
struct DecodedBytes {
    std::string text;
    bool had_errors = false;
};
DecodedBytes decode_bytes(Charset charset, std::span<const std::uint8_t> bytes);
DecodedBytes decode_bytes(Charset charset, std::string_view bytes);

enum class EncodeStatus : std::uint8_t {
    InputEmpty,
    OutputFull,
    Unmappable,
};

/// What one call of `Encoder::encode` did.
struct EncodeStep {
    std::size_t read = 0;
    std::size_t written = 0;
    EncodeStatus status = EncodeStatus::InputEmpty;
    /// The character that could not be encoded (with `Unmappable`); `read` stops before it.
    char32_t unmappable = 0;
};

/// A streaming encoder from UTF-8, without replacement. The input must be valid UTF-8 ending
/// on a character boundary.
class Encoder {
public:
    /// Encodes into the output encoding of `charset` (see `charset_output`).
    explicit Encoder(Charset charset);

    Charset charset() const { return m_charset; }

    /// Encodes as much of `utf8` as fits into `out`. With `last` set and all input read, the
    /// encoder also writes what ends its output (the return to ASCII of ISO-2022-JP).
    EncodeStep encode(std::string_view utf8, std::span<std::uint8_t> out, bool last);

private:
    /// Encodes one character into `out` (room for 8 bytes), moving `state`; the count
    /// written, or -1 when the character has no mapping.
    int encode_char(char32_t c, std::uint8_t* out, int& state);

    Charset m_charset;
    int m_table = -1;
    int m_state = 0;
};

/// Bytes of a whole text, or the first character that cannot be encoded.
struct EncodedBytes {
    std::string bytes;
    std::optional<char32_t> unencodable;
};

/// Encodes a whole UTF-8 text with the output encoding of `charset`. On failure the reported
/// character is the first one, in text order, that cannot be encoded on its own (U+FFFD when
/// each can be).
EncodedBytes encode_bytes(Charset charset, std::string_view utf8);

} // namespace quorv::search
