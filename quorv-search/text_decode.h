#pragma once

#include "quorv-search/text_encoding.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorv::search {

/// A whole text decoded to UTF-8. Valid UTF-8 input is not copied: the text is then a view of
/// the input, which must outlive this value.
class DecodedText {
public:
    DecodedText(std::string_view borrowed, TextEncoding encoding)
        : m_borrowed(borrowed)
        , m_encoding(encoding)
    {
    }
    DecodedText(std::string owned, TextEncoding encoding)
        : m_owned(std::move(owned))
        , m_encoding(encoding)
    {
    }

    std::string_view text() const { return m_owned ? std::string_view(*m_owned) : m_borrowed; }
    const TextEncoding& encoding() const { return m_encoding; }
    bool is_view() const { return !m_owned.has_value(); }
    std::string into_owned() && { return m_owned ? std::move(*m_owned) : std::string(m_borrowed); }

private:
    std::optional<std::string> m_owned;
    std::string_view m_borrowed;
    TextEncoding m_encoding;
};

struct OwnedDecodedText {
    std::string text;
    TextEncoding encoding;
};

/// A text decoded with a chosen encoding; `replaced` tells that malformed input became U+FFFD.
struct DecodedWith {
    std::string text;
    bool replaced = false;
};

/// Counts over UTF-8 bytes that tell "mostly UTF-8 with a few damaged bytes" from a legacy
/// encoding.
struct Utf8Stats {
    /// Lead bytes of valid multi-byte characters.
    std::uint64_t multi_byte = 0;
    /// Maximal invalid sequences.
    std::uint64_t invalid = 0;
};

/// What the byte-order mark or the UTF-16 pattern says: 255 nothing, 1 UTF-8 with mark,
/// 2 UTF-16LE, 3 UTF-16BE.
std::uint8_t sniff_bom_or_utf16(std::string_view bytes);

/// True for a UTF-16 byte-order mark, or when the first min(length, 512) bytes hold a NUL,
/// are of even count and follow the strict pattern of UTF-16 text of Latin characters.
bool text_looks_like_utf16(std::string_view bytes);

/// True when the file name's extension is "properties" in any ASCII case.
bool path_has_properties_extension(std::string_view path);

/// Decides the encoding of a whole text and decodes it: byte-order mark or UTF-16 pattern,
/// valid UTF-8, mostly UTF-8 (lossy), then a statistical guess of a legacy encoding; lossy
/// UTF-8 as the last resort.
DecodedText decode_text_auto(std::string_view bytes);
OwnedDecodedText decode_text_auto_owned(std::string_view bytes);

/// Decodes with a chosen encoding; never fails.
DecodedWith decode_text_with(std::string_view bytes, const TextEncoding& encoding);

/// Adds the counts of one block; returns the bytes consumed, which stop before an incomplete
/// character at the end of a block that is not the last.
std::size_t utf8_stats_add(Utf8Stats& stats, std::string_view block, bool last);

/// Sets the two-letter top-level-domain hint ("cn", "jp", "kr", "tw") of the detector; called
/// once at start-up before any decoding. Other values clear it.
void set_encoding_detector_hint(std::string_view hint);
std::optional<std::string> encoding_detector_hint();

/// The statistical guess for a window of bytes (with the hint), as an encoding of the
/// standard; none when the detector has no usable answer. "GBK" is already gb18030 here.
std::optional<Charset> detect_legacy_charset(std::string_view window, bool last);

/// Where the detector window starts for a text whose first byte of 0x80 or above is at
/// `first_high` and whose line containing it starts at `line_start`.
std::size_t detector_window_start(std::size_t first_high, std::size_t line_start);

/// The encoding a text declares near its start: an XML declaration's encoding, a coding
/// comment on one of the first two lines ("coding: latin-1", "fileencoding=cp1252"), or an
/// HTML meta charset. Declared UTF-16 and x-user-defined mean UTF-8 and windows-1252, since
/// the bytes around the declaration were just read as ASCII; unknown labels and the
/// replacement encoding declare nothing.
std::optional<Charset> find_encoding_declaration(std::string_view head);

/// Length of the detector window.
inline constexpr std::size_t detector_window_size = 65536;

} // namespace quorv::search
