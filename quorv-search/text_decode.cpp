/*
 * Turns bytes of unknown or chosen encoding into UTF-8 text. Automatic decoding runs its tests
 * from the surest to the weakest: a mark or the NUL pattern of UTF-16, strict UTF-8, the ratio of
 * good to bad sequences, then a detector's guess on a window around the first high byte. A guess
 * counts only if the whole text decodes cleanly with it; otherwise the text ends as lossy UTF-8.
 * The regional hint is the one piece of shared state and must be set before decoding starts.
 * Searching for a declared encoding is separate: it reads labels and decodes nothing.
 */
#include "quorv-search/text_decode.h"

#include "quorv-core/editing/transform/unicode_escape.h"
#include "quorv-search/utf8_internal.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <uchardet/uchardet.h>

namespace quorv::search {

namespace {

// Even, so that cutting a long text here never splits a two-byte unit or fails the parity test on
// its own.
constexpr std::size_t utf16_sniff_window = 512;
// Half of detector_window_size, so a window that starts this far back still has 32768 bytes from
// the first high byte on.
constexpr std::size_t detector_look_back = 32768;

/// The detector hint, two letters packed in one value so that it can be read lock-free;
/// 0 when there is none. Written once at start-up.
std::atomic<std::uint16_t> s_detector_hint{0};

// Little-endian Latin text has a NUL at each odd index and none at even ones; big-endian is the
// reverse. "A\0B\0" gives 2 and "\0A\0B" gives 3, while a single character above U+00FF within the
// window gives 255.
std::uint8_t utf16_pattern(std::string_view bytes)
{
    std::size_t n = std::min(bytes.size(), utf16_sniff_window);
    // The search for a NUL also rejects empty input, for which both flags below would stay true.
    if (n % 2 != 0 || bytes.substr(0, n).find('\0') == std::string_view::npos)
        return 255;
    bool little = true;
    bool big = true;
    for (std::size_t i = 0; i < n; ++i) {
        bool nul = bytes[i] == '\0';
        bool even = i % 2 == 0;
        little = little && (even ? !nul : nul);
        big = big && (even ? nul : !nul);
    }
    if (little)
        return 2;
    if (big)
        return 3;
    return 255;
}

bool starts_with(std::string_view bytes, std::string_view prefix)
{
    return bytes.substr(0, prefix.size()) == prefix;
}

// Keeps a leading byte-order mark as a character, so callers that don't want it cut it off first.
DecodedWith decode_utf8_lossy(std::string_view bytes)
{
    DecodedBytes decoded = decode_bytes(Charset::Utf8, bytes);
    return {std::move(decoded.text), decoded.had_errors};
}

/// Maps the detector's answer to an encoding of the standard.
std::optional<Charset> charset_from_detector_name(std::string_view name)
{
    std::string lower(name);
    for (char& c : lower)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // The detector's spelling lacks the "x-" of the standard's label, so it is mapped before the
    // lookup.
    if (lower == "mac-cyrillic")
        return Charset::XMacCyrillic;
    std::optional<Charset> charset = charset_for_label(lower);
    // An answer refused here counts as no answer, which lets the regional hint decide in
    // detect_legacy_charset.
    if (!charset || *charset == Charset::Replacement || *charset == Charset::Utf16Le ||
        *charset == Charset::Utf16Be)
        return std::nullopt;
    return charset;
}

// Also the validity test for set_encoding_detector_hint: whatever is accepted here has exactly two
// characters. The comparison is case-sensitive, so "JP" gives none.
std::optional<Charset> charset_for_hint(std::string_view hint)
{
    if (hint == "cn")
        return Charset::Gb18030;
    if (hint == "jp")
        return Charset::ShiftJis;
    if (hint == "kr")
        return Charset::EucKr;
    if (hint == "tw")
        return Charset::Big5;
    return std::nullopt;
}

// Lets a unique_ptr own the C handle, so it is freed on every way out; a null handle never reaches
// the call.
struct DetectorDeleter {
    void operator()(uchardet* detector) const { uchardet_delete(detector); }
};

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Quotes, semicolons, spaces and angle brackets are left out, so an unquoted label ends by itself:
// "gb2312>" yields "gb2312".
bool is_label_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':';
}

char lower_ascii_char(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Position of `needle` (lower-case) in `text` at or after `from`, ignoring ASCII case.
std::size_t find_ignoring_case(std::string_view text, std::string_view needle, std::size_t from)
{
    // The sum on the left keeps this right when the text is shorter than the needle; a subtraction
    // of the unsigned sizes would wrap.
    for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
        std::size_t k = 0;
        while (k < needle.size() && lower_ascii_char(text[at + k]) == needle[k])
            ++k;
        if (k == needle.size())
            return at;
    }
    return std::string_view::npos;
}

std::size_t skip_spaces(std::string_view text, std::size_t at)
{
    while (at < text.size() && is_space(text[at]))
        ++at;
    return at;
}

/// The label after "=" or ":" at `at`: quoted, or a run of label characters.
std::string_view label_at(std::string_view text, std::size_t at)
{
    at = skip_spaces(text, at);
    if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
        std::size_t close = text.find(text[at], at + 1);
        // An unclosed quote yields an empty label, which callers take as no label.
        if (close == std::string_view::npos)
            return {};
        return text.substr(at + 1, close - at - 1);
    }
    std::size_t end = at;
    while (end < text.size() && is_label_char(text[end]))
        ++end;
    return text.substr(at, end - at);
}

/// `<?xml version="1.0" encoding="..."?>` at the very start.
std::string_view xml_declared_label(std::string_view head)
{
    if (!starts_with(head, "<?xml"))
        return {};
    std::size_t end = head.find("?>");
    if (end == std::string_view::npos)
        return {};
    // Cutting at "?>" keeps an "encoding" attribute of a later element from being taken for the
    // declaration's.
    std::string_view declaration = head.substr(0, end);
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return {};
    at = skip_spaces(declaration, at + 8);
    if (at >= declaration.size() || declaration[at] != '=')
        return {};
    at = skip_spaces(declaration, at + 1);
    // label_at would also accept an unquoted label, so the quote is demanded here.
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        return {};
    return label_at(declaration, at);
}

/// "coding:" or "coding=" on one of the first two lines, as editors and interpreters write it
/// in a comment ("-*- coding: latin-1 -*-", "vim: set fileencoding=cp1252").
std::string_view coding_comment_label(std::string_view head)
{
    // With fewer than two newlines second_end is npos, and the whole head is searched.
    std::size_t first_end = head.find('\n');
    std::size_t second_end =
        first_end == std::string_view::npos ? first_end : head.find('\n', first_end + 1);
    std::string_view lines = head.substr(0, second_end);
    // Only the end of the word matters, so "fileencoding=cp1252" matches too: "coding" is found at
    // 6 and the "=" stands at 12. A hit not directly followed by ":" or "=" is skipped and the
    // search goes on.
    for (std::size_t at = lines.find("coding"); at != std::string_view::npos;
         at = lines.find("coding", at + 1)) {
        std::size_t after = at + 6;
        if (after >= lines.size() || (lines[after] != ':' && lines[after] != '='))
            continue;
        std::size_t start = after + 1;
        while (start < lines.size() && (lines[start] == ' ' || lines[start] == '\t'))
            ++start;
        std::size_t end = start;
        while (end < lines.size() && is_label_char(lines[end]))
            ++end;
        if (end > start)
            return lines.substr(start, end - start);
    }
    return {};
}

/// `<meta charset="...">` or `<meta http-equiv=... content="text/html; charset=...">`.
std::string_view meta_charset_label(std::string_view head)
{
    for (std::size_t at = find_ignoring_case(head, "<meta", 0); at != std::string_view::npos;
         at = find_ignoring_case(head, "<meta", at + 5)) {
        // A tag cut off by the end of the head runs to that end, so its label can still be found.
        std::size_t close = head.find('>', at);
        std::string_view tag =
            head.substr(at, close == std::string_view::npos ? close : close - at);
        // Looks inside quoted attribute values as well, which is how the charset within
        // content="text/html; charset=..." is reached. The 5 skips "<meta".
        std::size_t name = find_ignoring_case(tag, "charset", 5);
        while (name != std::string_view::npos) {
            std::size_t equals = skip_spaces(tag, name + 7);
            if (equals < tag.size() && tag[equals] == '=') {
                std::string_view label = label_at(tag, equals + 1);
                if (!label.empty())
                    return label;
            }
            // A "charset" without "=" or with an empty label does not end the search in this tag.
            name = find_ignoring_case(tag, "charset", name + 7);
        }
    }
    return {};
}

} // namespace

// Marks are tested before the pattern because a marked UTF-16 text fails it: neither FF FE nor FE
// FF holds the NUL that the pattern wants in the first two bytes.
std::uint8_t sniff_bom_or_utf16(std::string_view bytes)
{
    if (bytes.empty())
        return 255;
    if (starts_with(bytes, "\xEF\xBB\xBF"))
        return 1;
    if (starts_with(bytes, "\xFF\xFE"))
        return 2;
    if (starts_with(bytes, "\xFE\xFF"))
        return 3;
    return utf16_pattern(bytes);
}

bool text_looks_like_utf16(std::string_view bytes)
{
    if (starts_with(bytes, "\xFF\xFE") || starts_with(bytes, "\xFE\xFF"))
        return true;
    return !bytes.empty() && utf16_pattern(bytes) != 255;
}

bool path_has_properties_extension(std::string_view path)
{
    std::size_t slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return false;
    std::size_t dot = name.find_last_of('.');
    // A dot in first place marks a hidden file, not an extension, so ".properties" is refused.
    if (dot == std::string_view::npos || dot == 0)
        return false;
    std::string_view extension = name.substr(dot + 1);
    constexpr std::string_view properties = "properties";
    if (extension.size() != properties.size())
        return false;
    for (std::size_t i = 0; i < extension.size(); ++i) {
        char c = extension[i];
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (c != properties[i])
            return false;
    }
    return true;
}

// Walks the block as runs of valid bytes separated by invalid sequences. The caller must put the
// unconsumed bytes in front of the next block: "ab\xE2\x82" returns 2 when more follows, but 4
// with one invalid sequence when it is the last block.
std::size_t utf8_stats_add(Utf8Stats& stats, std::string_view block, bool last)
{
    std::size_t at = 0;
    while (at < block.size()) {
        std::size_t valid = core::utf8_valid_up_to(block.substr(at));
        // Within a valid run a byte from 0xC0 up can only be a lead, so each multi-byte character
        // counts once.
        for (std::size_t i = at; i < at + valid; ++i)
            stats.multi_byte += static_cast<std::uint8_t>(block[i]) >= 0xC0 ? 1 : 0;
        at += valid;
        if (at >= block.size())
            break;
        // A sequence with a good lead that runs into the end may go on in the next block.
        const core::Utf8Step step = core::utf8_step(block, at);
        const auto lead = static_cast<std::uint8_t>(block[at]);
        // Leads outside C2 to F4 can't start a character, so no later block could complete them
        // and they count as invalid at once.
        const bool incomplete = lead >= 0xC2 && lead <= 0xF4 && at + step.length == block.size();
        if (incomplete && !last)
            return at;
        ++stats.invalid;
        at += step.length;
    }
    return block.size();
}

void set_encoding_detector_hint(std::string_view hint)
{
    std::uint16_t packed = 0;
    // Checked before hint[0] and hint[1] are read, since a shorter hint has no such bytes. "jp"
    // packs to 0x6A70; an unknown hint stores 0, meaning none.
    if (charset_for_hint(hint))
        packed = static_cast<std::uint16_t>((static_cast<unsigned char>(hint[0]) << 8) |
                                            static_cast<unsigned char>(hint[1]));
    s_detector_hint.store(packed, std::memory_order_relaxed);
}

std::optional<std::string> encoding_detector_hint()
{
    // One atomic value holds both letters, so a reader can't see half of a hint, and relaxed order
    // is enough.
    std::uint16_t packed = s_detector_hint.load(std::memory_order_relaxed);
    if (packed == 0)
        return std::nullopt;
    return std::string{static_cast<char>(packed >> 8), static_cast<char>(packed & 0xFF)};
}

// The detector's answer is weighed against the regional hint. The test for a single-byte guess
// relies on the order of the Charset enumerators from Ibm866 to XMacCyrillic, so a new enumerator
// must not break that range.
std::optional<Charset> detect_legacy_charset(std::string_view window, bool last)
{
    // The detector library takes no top-level-domain hint; the hint decides only when the
    // library has no answer of its own.
    (void)last;
    std::unique_ptr<uchardet, DetectorDeleter> detector(uchardet_new());
    std::optional<Charset> charset;
    if (detector) {
        if (uchardet_handle_data(detector.get(), window.data(), window.size()) == 0) {
            // The detector settles its answer only when told that the data has ended, so this must
            // come before asking for the name.
            uchardet_data_end(detector.get());
            const char* name = uchardet_get_charset(detector.get());
            if (name != nullptr && *name != '\0')
                charset = charset_from_detector_name(name);
        }
    }
    if (std::optional<std::string> hint = encoding_detector_hint()) {
        const std::optional<Charset> regional = charset_for_hint(*hint);
        // The region's multi-byte encoding wins over a single-byte guess when the window
        // decodes cleanly in it: short CJK texts are often taken for a single-byte encoding.
        const bool single_byte =
            charset && *charset >= Charset::Ibm866 && *charset <= Charset::XMacCyrillic;
        // Without a guess the regional encoding is taken untested, and the caller's own decoding
        // has to check it. A multi-byte guess stands even when the hint names another region.
        if (!charset || (single_byte && regional && !decode_bytes(*regional, window).had_errors))
            charset = regional;
    }
    // gb18030 also covers the characters GBK has, so both answers lead to one result.
    if (charset == Charset::Gbk)
        charset = Charset::Gb18030;
    return charset;
}

// For a first high byte at 40000 on a line starting at 0 the window starts at 7232; had the line
// started at 30000, it would start there. The comparison keeps the unsigned difference from
// wrapping.
std::size_t detector_window_start(std::size_t first_high, std::size_t line_start)
{
    std::size_t back = first_high > detector_look_back ? first_high - detector_look_back : 0;
    return std::max(line_start, back);
}

DecodedText decode_text_auto(std::string_view bytes)
{
    std::uint8_t sniff = sniff_bom_or_utf16(bytes);
    if (sniff == 1) {
        std::string_view rest = bytes.substr(3);
        // Damage after the mark changes the reported kind to Lossy, and the mark is dropped either
        // way.
        if (core::utf8_is_valid(rest))
            return DecodedText(rest, TextEncoding::of(TextEncodingKind::Utf8Bom));
        return DecodedText(decode_utf8_lossy(rest).text, TextEncoding::of(TextEncodingKind::Lossy));
    }
    if (sniff == 2 || sniff == 3) {
        bool big = sniff == 3;
        std::string_view rest = bytes;
        // The pattern alone may have led here, so there may be no mark to remove.
        if (starts_with(rest, big ? "\xFE\xFF" : "\xFF\xFE"))
            rest.remove_prefix(2);
        DecodedBytes decoded = decode_bytes(big ? Charset::Utf16Be : Charset::Utf16Le, rest);
        // Malformed UTF-16 is still decoded as UTF-16 and only reported as Lossy; no other
        // encoding is tried.
        TextEncodingKind kind = decoded.had_errors
                                    ? TextEncodingKind::Lossy
                                    : (big ? TextEncodingKind::Utf16Be : TextEncodingKind::Utf16Le);
        return DecodedText(std::move(decoded.text), TextEncoding::of(kind));
    }
    if (core::utf8_is_valid(bytes))
        return DecodedText(bytes, TextEncoding::utf8());

    Utf8Stats stats;
    (void)utf8_stats_add(stats, bytes, true);
    // At least one sequence is invalid here, so eight good characters per bad one are needed: 8
    // against 1 stays UTF-8, 7 against 1 goes to the detector, and so does ASCII with one stray
    // byte.
    if (stats.multi_byte >= 8 * stats.invalid)
        return DecodedText(decode_utf8_lossy(bytes).text,
                           TextEncoding::of(TextEncodingKind::Lossy));

    // A high byte must exist, since pure ASCII would have passed as valid UTF-8.
    std::size_t first_high = 0;
    while (first_high < bytes.size() && static_cast<std::uint8_t>(bytes[first_high]) < 0x80)
        ++first_high;
    std::size_t newline = bytes.substr(0, first_high).rfind('\n');
    std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
    std::size_t start = detector_window_start(first_high, line_start);
    std::size_t end = std::min(start + detector_window_size, bytes.size());
    std::optional<Charset> guess =
        detect_legacy_charset(bytes.substr(start, end - start), end == bytes.size());
    if (guess && *guess != Charset::Utf8) {
        DecodedBytes decoded = decode_bytes(*guess, bytes);
        // The detector saw only a window, so a guess that fails anywhere in the whole text is
        // dropped.
        if (!decoded.had_errors)
            return DecodedText(std::move(decoded.text), TextEncoding::legacy_of(*guess));
    }
    return DecodedText(decode_utf8_lossy(bytes).text, TextEncoding::of(TextEncodingKind::Lossy));
}

OwnedDecodedText decode_text_auto_owned(std::string_view bytes)
{
    DecodedText decoded = decode_text_auto(bytes);
    // Copied out before the next line moves from the decoded value.
    TextEncoding encoding = decoded.encoding();
    return {std::move(decoded).into_owned(), encoding};
}

// A mark is removed only when the chosen kind is the one it belongs to; plain UTF-8 keeps it as a
// character.
DecodedWith decode_text_with(std::string_view bytes, const TextEncoding& encoding)
{
    switch (encoding.kind) {
    case TextEncodingKind::Utf8Bom:
        if (starts_with(bytes, "\xEF\xBB\xBF"))
            bytes.remove_prefix(3);
        return decode_utf8_lossy(bytes);
    case TextEncodingKind::Utf16Le:
    case TextEncodingKind::Utf16Be: {
        bool big = encoding.kind == TextEncodingKind::Utf16Be;
        if (starts_with(bytes, big ? "\xFE\xFF" : "\xFF\xFE"))
            bytes.remove_prefix(2);
        DecodedBytes decoded = decode_bytes(big ? Charset::Utf16Be : Charset::Utf16Le, bytes);
        return {std::move(decoded.text), decoded.had_errors};
    }
    case TextEncodingKind::Legacy: {
        DecodedBytes decoded = decode_bytes(encoding.legacy, bytes);
        return {std::move(decoded.text), decoded.had_errors};
    }
    case TextEncodingKind::UnicodeEscapes: {
        // Bytes that aren't valid UTF-8 are read as Latin-1 even without the flag. As every byte
        // has a Latin-1 character, nothing is replaced and the result reports false.
        std::string text = encoding.latin1 || !core::utf8_is_valid(bytes)
                               ? detail::latin1_to_utf8(bytes)
                               : std::string(bytes);
        return {core::unicode_escapes_decode_text(text), false};
    }
    case TextEncodingKind::Utf8:
    case TextEncodingKind::Lossy:
    case TextEncodingKind::Binary:
        break;
    }
    return decode_utf8_lossy(bytes);
}

// The first form that yields a label settles the matter: if that label is unknown, the later forms
// are not tried.
std::optional<Charset> find_encoding_declaration(std::string_view head)
{
    std::string_view label = xml_declared_label(head);
    if (label.empty())
        label = coding_comment_label(head);
    if (label.empty())
        label = meta_charset_label(head);
    if (label.empty())
        return std::nullopt;
    std::optional<Charset> charset = charset_for_label(label);
    if (!charset || *charset == Charset::Replacement)
        return std::nullopt;
    if (*charset == Charset::Utf16Le || *charset == Charset::Utf16Be)
        return Charset::Utf8;
    if (*charset == Charset::XUserDefined)
        return Charset::Windows1252;
    return charset;
}

} // namespace quorv::search
