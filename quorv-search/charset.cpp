/*
 * Converts between UTF-8 and the character encodings of the WHATWG Encoding Standard. A label is
 * looked up to get a Charset; a Decoder then turns bytes into UTF-8 through a handler for its
 * charset, and an Encoder turns UTF-8 into bytes one character at a time. Both keep state between
 * calls, so a stream must go through one object in order, with last set on its final piece. The
 * multi-byte tables work with a pointer, a number computed from a character's bytes, which they
 * map to a code point and back. decode_bytes and encode_bytes do a whole text in one call.
 */
#include "quorv-search/charset.h"

#include "quorv-search/charset_tables_internal.h"
#include "quorv-search/utf8_internal.h"

#include <algorithm>
#include <array>
#include <limits>

namespace quorv::search {

namespace {

using core::utf8_push;

// Indexed by the Charset value in charset_name, so the order here must follow the enumerators; an
// entry out of place would rename the ones after it.
constexpr std::array<std::string_view, charset_count> names = {
    "UTF-8",        "IBM866",       "ISO-8859-2",   "ISO-8859-3",     "ISO-8859-4",
    "ISO-8859-5",   "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",     "ISO-8859-8-I",
    "ISO-8859-10",  "ISO-8859-13",  "ISO-8859-14",  "ISO-8859-15",    "ISO-8859-16",
    "KOI8-R",       "KOI8-U",       "macintosh",    "windows-874",    "windows-1250",
    "windows-1251", "windows-1252", "windows-1253", "windows-1254",   "windows-1255",
    "windows-1256", "windows-1257", "windows-1258", "x-mac-cyrillic", "GBK",
    "gb18030",      "Big5",         "EUC-JP",       "ISO-2022-JP",    "Shift_JIS",
    "EUC-KR",       "replacement",  "UTF-16BE",     "UTF-16LE",       "x-user-defined",
};

// A label and the charset it selects. Labels have to be in lower case, because charset_for_label
// folds only the text it is given.
struct Label {
    std::string_view label;
    Charset charset;
};

// The label table of the Encoding Standard.
constexpr Label labels[] = {
    {"unicode-1-1-utf-8", Charset::Utf8},
    {"unicode11utf8", Charset::Utf8},
    {"unicode20utf8", Charset::Utf8},
    {"utf-8", Charset::Utf8},
    {"utf8", Charset::Utf8},
    {"x-unicode20utf8", Charset::Utf8},
    {"866", Charset::Ibm866},
    {"cp866", Charset::Ibm866},
    {"csibm866", Charset::Ibm866},
    {"ibm866", Charset::Ibm866},
    {"csisolatin2", Charset::Iso8859p2},
    {"iso-8859-2", Charset::Iso8859p2},
    {"iso-ir-101", Charset::Iso8859p2},
    {"iso8859-2", Charset::Iso8859p2},
    {"iso88592", Charset::Iso8859p2},
    {"iso_8859-2", Charset::Iso8859p2},
    {"iso_8859-2:1987", Charset::Iso8859p2},
    {"l2", Charset::Iso8859p2},
    {"latin2", Charset::Iso8859p2},
    {"csisolatin3", Charset::Iso8859p3},
    {"iso-8859-3", Charset::Iso8859p3},
    {"iso-ir-109", Charset::Iso8859p3},
    {"iso8859-3", Charset::Iso8859p3},
    {"iso88593", Charset::Iso8859p3},
    {"iso_8859-3", Charset::Iso8859p3},
    {"iso_8859-3:1988", Charset::Iso8859p3},
    {"l3", Charset::Iso8859p3},
    {"latin3", Charset::Iso8859p3},
    {"csisolatin4", Charset::Iso8859p4},
    {"iso-8859-4", Charset::Iso8859p4},
    {"iso-ir-110", Charset::Iso8859p4},
    {"iso8859-4", Charset::Iso8859p4},
    {"iso88594", Charset::Iso8859p4},
    {"iso_8859-4", Charset::Iso8859p4},
    {"iso_8859-4:1988", Charset::Iso8859p4},
    {"l4", Charset::Iso8859p4},
    {"latin4", Charset::Iso8859p4},
    {"csisolatincyrillic", Charset::Iso8859p5},
    {"cyrillic", Charset::Iso8859p5},
    {"iso-8859-5", Charset::Iso8859p5},
    {"iso-ir-144", Charset::Iso8859p5},
    {"iso8859-5", Charset::Iso8859p5},
    {"iso88595", Charset::Iso8859p5},
    {"iso_8859-5", Charset::Iso8859p5},
    {"iso_8859-5:1988", Charset::Iso8859p5},
    {"arabic", Charset::Iso8859p6},
    {"asmo-708", Charset::Iso8859p6},
    {"csiso88596e", Charset::Iso8859p6},
    {"csiso88596i", Charset::Iso8859p6},
    {"csisolatinarabic", Charset::Iso8859p6},
    {"ecma-114", Charset::Iso8859p6},
    {"iso-8859-6", Charset::Iso8859p6},
    {"iso-8859-6-e", Charset::Iso8859p6},
    {"iso-8859-6-i", Charset::Iso8859p6},
    {"iso-ir-127", Charset::Iso8859p6},
    {"iso8859-6", Charset::Iso8859p6},
    {"iso88596", Charset::Iso8859p6},
    {"iso_8859-6", Charset::Iso8859p6},
    {"iso_8859-6:1987", Charset::Iso8859p6},
    {"csisolatingreek", Charset::Iso8859p7},
    {"ecma-118", Charset::Iso8859p7},
    {"elot_928", Charset::Iso8859p7},
    {"greek", Charset::Iso8859p7},
    {"greek8", Charset::Iso8859p7},
    {"iso-8859-7", Charset::Iso8859p7},
    {"iso-ir-126", Charset::Iso8859p7},
    {"iso8859-7", Charset::Iso8859p7},
    {"iso88597", Charset::Iso8859p7},
    {"iso_8859-7", Charset::Iso8859p7},
    {"iso_8859-7:1987", Charset::Iso8859p7},
    {"sun_eu_greek", Charset::Iso8859p7},
    {"csiso88598e", Charset::Iso8859p8},
    {"csisolatinhebrew", Charset::Iso8859p8},
    {"hebrew", Charset::Iso8859p8},
    {"iso-8859-8", Charset::Iso8859p8},
    {"iso-8859-8-e", Charset::Iso8859p8},
    {"iso-ir-138", Charset::Iso8859p8},
    {"iso8859-8", Charset::Iso8859p8},
    {"iso88598", Charset::Iso8859p8},
    {"iso_8859-8", Charset::Iso8859p8},
    {"iso_8859-8:1988", Charset::Iso8859p8},
    {"visual", Charset::Iso8859p8},
    {"csiso88598i", Charset::Iso8859p8I},
    {"iso-8859-8-i", Charset::Iso8859p8I},
    {"logical", Charset::Iso8859p8I},
    {"csisolatin6", Charset::Iso8859p10},
    {"iso-8859-10", Charset::Iso8859p10},
    {"iso-ir-157", Charset::Iso8859p10},
    {"iso8859-10", Charset::Iso8859p10},
    {"iso885910", Charset::Iso8859p10},
    {"l6", Charset::Iso8859p10},
    {"latin6", Charset::Iso8859p10},
    {"iso-8859-13", Charset::Iso8859p13},
    {"iso8859-13", Charset::Iso8859p13},
    {"iso885913", Charset::Iso8859p13},
    {"iso-8859-14", Charset::Iso8859p14},
    {"iso8859-14", Charset::Iso8859p14},
    {"iso885914", Charset::Iso8859p14},
    {"csisolatin9", Charset::Iso8859p15},
    {"iso-8859-15", Charset::Iso8859p15},
    {"iso8859-15", Charset::Iso8859p15},
    {"iso885915", Charset::Iso8859p15},
    {"iso_8859-15", Charset::Iso8859p15},
    {"l9", Charset::Iso8859p15},
    {"iso-8859-16", Charset::Iso8859p16},
    {"cskoi8r", Charset::Koi8R},
    {"koi", Charset::Koi8R},
    {"koi8", Charset::Koi8R},
    {"koi8-r", Charset::Koi8R},
    {"koi8_r", Charset::Koi8R},
    {"koi8-ru", Charset::Koi8U},
    {"koi8-u", Charset::Koi8U},
    {"csmacintosh", Charset::Macintosh},
    {"mac", Charset::Macintosh},
    {"macintosh", Charset::Macintosh},
    {"x-mac-roman", Charset::Macintosh},
    {"dos-874", Charset::Windows874},
    {"iso-8859-11", Charset::Windows874},
    {"iso8859-11", Charset::Windows874},
    {"iso885911", Charset::Windows874},
    {"tis-620", Charset::Windows874},
    {"windows-874", Charset::Windows874},
    {"cp1250", Charset::Windows1250},
    {"windows-1250", Charset::Windows1250},
    {"x-cp1250", Charset::Windows1250},
    {"cp1251", Charset::Windows1251},
    {"windows-1251", Charset::Windows1251},
    {"x-cp1251", Charset::Windows1251},
    {"ansi_x3.4-1968", Charset::Windows1252},
    {"ascii", Charset::Windows1252},
    {"cp1252", Charset::Windows1252},
    {"cp819", Charset::Windows1252},
    {"csisolatin1", Charset::Windows1252},
    {"ibm819", Charset::Windows1252},
    {"iso-8859-1", Charset::Windows1252},
    {"iso-ir-100", Charset::Windows1252},
    {"iso8859-1", Charset::Windows1252},
    {"iso88591", Charset::Windows1252},
    {"iso_8859-1", Charset::Windows1252},
    {"iso_8859-1:1987", Charset::Windows1252},
    {"l1", Charset::Windows1252},
    {"latin1", Charset::Windows1252},
    {"us-ascii", Charset::Windows1252},
    {"windows-1252", Charset::Windows1252},
    {"x-cp1252", Charset::Windows1252},
    {"cp1253", Charset::Windows1253},
    {"windows-1253", Charset::Windows1253},
    {"x-cp1253", Charset::Windows1253},
    {"cp1254", Charset::Windows1254},
    {"csisolatin5", Charset::Windows1254},
    {"iso-8859-9", Charset::Windows1254},
    {"iso-ir-148", Charset::Windows1254},
    {"iso8859-9", Charset::Windows1254},
    {"iso88599", Charset::Windows1254},
    {"iso_8859-9", Charset::Windows1254},
    {"iso_8859-9:1989", Charset::Windows1254},
    {"l5", Charset::Windows1254},
    {"latin5", Charset::Windows1254},
    {"windows-1254", Charset::Windows1254},
    {"x-cp1254", Charset::Windows1254},
    {"cp1255", Charset::Windows1255},
    {"windows-1255", Charset::Windows1255},
    {"x-cp1255", Charset::Windows1255},
    {"cp1256", Charset::Windows1256},
    {"windows-1256", Charset::Windows1256},
    {"x-cp1256", Charset::Windows1256},
    {"cp1257", Charset::Windows1257},
    {"windows-1257", Charset::Windows1257},
    {"x-cp1257", Charset::Windows1257},
    {"cp1258", Charset::Windows1258},
    {"windows-1258", Charset::Windows1258},
    {"x-cp1258", Charset::Windows1258},
    {"x-mac-cyrillic", Charset::XMacCyrillic},
    {"x-mac-ukrainian", Charset::XMacCyrillic},
    {"chinese", Charset::Gbk},
    {"csgb2312", Charset::Gbk},
    {"csiso58gb231280", Charset::Gbk},
    {"gb2312", Charset::Gbk},
    {"gb_2312", Charset::Gbk},
    {"gb_2312-80", Charset::Gbk},
    {"gbk", Charset::Gbk},
    {"iso-ir-58", Charset::Gbk},
    {"x-gbk", Charset::Gbk},
    {"gb18030", Charset::Gb18030},
    {"big5", Charset::Big5},
    {"big5-hkscs", Charset::Big5},
    {"cn-big5", Charset::Big5},
    {"csbig5", Charset::Big5},
    {"x-x-big5", Charset::Big5},
    {"cseucpkdfmtjapanese", Charset::EucJp},
    {"euc-jp", Charset::EucJp},
    {"x-euc-jp", Charset::EucJp},
    {"csiso2022jp", Charset::Iso2022Jp},
    {"iso-2022-jp", Charset::Iso2022Jp},
    {"csshiftjis", Charset::ShiftJis},
    {"ms932", Charset::ShiftJis},
    {"ms_kanji", Charset::ShiftJis},
    {"shift-jis", Charset::ShiftJis},
    {"shift_jis", Charset::ShiftJis},
    {"sjis", Charset::ShiftJis},
    {"windows-31j", Charset::ShiftJis},
    {"x-sjis", Charset::ShiftJis},
    {"cseuckr", Charset::EucKr},
    {"csksc56011987", Charset::EucKr},
    {"euc-kr", Charset::EucKr},
    {"iso-ir-149", Charset::EucKr},
    {"korean", Charset::EucKr},
    {"ks_c_5601-1987", Charset::EucKr},
    {"ks_c_5601-1989", Charset::EucKr},
    {"ksc5601", Charset::EucKr},
    {"ksc_5601", Charset::EucKr},
    {"windows-949", Charset::EucKr},
    {"csiso2022kr", Charset::Replacement},
    {"hz-gb-2312", Charset::Replacement},
    {"iso-2022-cn", Charset::Replacement},
    {"iso-2022-cn-ext", Charset::Replacement},
    {"iso-2022-kr", Charset::Replacement},
    {"replacement", Charset::Replacement},
    {"unicodefffe", Charset::Utf16Be},
    {"utf-16be", Charset::Utf16Be},
    {"csunicode", Charset::Utf16Le},
    {"iso-10646-ucs-2", Charset::Utf16Le},
    {"ucs-2", Charset::Utf16Le},
    {"unicode", Charset::Utf16Le},
    {"unicodefeff", Charset::Utf16Le},
    {"utf-16", Charset::Utf16Le},
    {"utf-16le", Charset::Utf16Le},
    {"x-user-defined", Charset::XUserDefined},
};

/// Row of `detail::single_byte_index` for a single-byte encoding, else -1.
int single_byte_table(Charset charset)
{
    int value = static_cast<int>(charset);
    if (charset >= Charset::Ibm866 && charset <= Charset::Iso8859p8)
        return value - static_cast<int>(Charset::Ibm866);
    if (charset >= Charset::Iso8859p8I && charset <= Charset::XMacCyrillic) {
        // Iso8859p8I has the same byte mapping as Iso8859p8 and borrows its row.
        if (charset == Charset::Iso8859p8I)
            return static_cast<int>(Charset::Iso8859p8) - static_cast<int>(Charset::Ibm866);
        // The extra 1 makes up for Iso8859p8I having no row of its own: Iso8859p8 is on row 7 and
        // Iso8859p10 on row 8, although their enum values are two apart.
        return value - static_cast<int>(Charset::Ibm866) - 1;
    }
    return -1;
}

bool is_ascii_whitespace(char c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool in(int byte, int low, int high)
{
    return byte >= low && byte <= high;
}

bool is_ascii_byte(int byte)
{
    return byte >= 0 && byte < 0x80;
}

// Passed through the handlers in place of a byte; being negative, it cannot clash with a value
// from 0 to 255.
constexpr int end_of_stream = -1;

/// Pointer of `c` in a sorted encode table, or -1.
template <typename CodePoint>
int find_pointer(const CodePoint* code_points, const std::uint16_t* pointers, std::size_t count,
                 char32_t c)
{
    const CodePoint* end = code_points + count;
    const CodePoint* it =
        std::lower_bound(code_points, end, c, [](CodePoint a, char32_t b) { return a < b; });
    // lower_bound gives the first entry not below c, which may be the end or a larger code point;
    // both mean that c has no pointer. The two arrays run in parallel, so a position in one is
    // used in the other.
    if (it == end || *it != c)
        return -1;
    return pointers[it - code_points];
}

char32_t gb18030_range_code_point(std::uint32_t pointer)
{
    // Pointers in the gap and past the end have no character, which 0 reports. The upper part,
    // 189000 to 1237575, has 1,048,576 pointers, as many as there are code points above U+FFFF.
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575)
        return 0;
    // This pair is kept outside the range table; gb18030_range_pointer has the matching case, and
    // both must change together.
    if (pointer == 7457)
        return 0xE7C7;
    const std::uint32_t* begin = detail::gb18030_range_pointers;
    const std::uint32_t* end = begin + std::size(detail::gb18030_range_pointers);
    // upper_bound finds the first range that starts after the pointer, so the one before it
    // contains the pointer. The distance from that range's start is then added to its first code
    // point.
    const std::uint32_t* it = std::upper_bound(begin, end, pointer) - 1;
    std::size_t row = static_cast<std::size_t>(it - begin);
    return detail::gb18030_range_code_points[row] + (pointer - *it);
}

// Reverse of gb18030_range_code_point. It has no way to report failure, so the caller must have
// dealt with ASCII and with characters in the two-byte table first.
std::uint32_t gb18030_range_pointer(char32_t c)
{
    if (c == 0xE7C7)
        return 7457;
    const std::uint32_t* begin = detail::gb18030_range_code_points;
    const std::uint32_t* end = begin + std::size(detail::gb18030_range_code_points);
    const std::uint32_t* it = std::upper_bound(begin, end, static_cast<std::uint32_t>(c)) - 1;
    std::size_t row = static_cast<std::size_t>(it - begin);
    return detail::gb18030_range_pointers[row] + (c - *it);
}

// ISO-2022-JP decoder and encoder states.
enum Iso2022State {
    Ascii,
    Roman,
    Katakana,
    LeadByte,
    TrailByte,
    EscapeStart,
    Escape,
    Jis0208,
};

} // namespace

std::string_view charset_name(Charset charset)
{
    return names[static_cast<std::size_t>(charset)];
}

// Finds a charset by label, ignoring ASCII case and surrounding ASCII whitespace: " Latin1\n" is
// trimmed to "Latin1", matches "latin1" and gives Windows1252. An unknown or empty label gives
// nothing.
std::optional<Charset> charset_for_label(std::string_view label)
{
    while (!label.empty() && is_ascii_whitespace(label.front()))
        label.remove_prefix(1);
    while (!label.empty() && is_ascii_whitespace(label.back()))
        label.remove_suffix(1);
    for (const Label& entry : labels) {
        if (entry.label.size() != label.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < label.size() && same; ++i)
            same = ascii_lower(label[i]) == entry.label[i];
        if (same)
            return entry.charset;
    }
    return std::nullopt;
}

// The charset to write for text that was read as charset. UTF-16 and replacement are decode-only
// here, so their text is encoded as UTF-8.
Charset charset_output(Charset charset)
{
    if (charset == Charset::Replacement || charset == Charset::Utf16Be ||
        charset == Charset::Utf16Le)
        return Charset::Utf8;
    return charset;
}

// m_table is -1 for a charset without a single-byte table; handle sends such charsets to other
// handlers, so the -1 is not used as an index.
Decoder::Decoder(Charset charset)
    : m_charset(charset)
    , m_table(single_byte_table(charset))
{
}

std::optional<std::size_t> Decoder::max_utf8_length(std::size_t input_length)
{
    // Every byte yields at most three UTF-8 bytes (a replacement character, or a BMP character
    // from a one-byte code); held bytes of the previous call may add a few more.
    constexpr std::size_t slack = 16;
    // Tests by dividing, since input_length * 3 + slack could itself overflow. For 10 bytes the
    // result is 46.
    if (input_length > (std::numeric_limits<std::size_t>::max() - slack) / 3)
        return std::nullopt;
    return input_length * 3 + slack;
}

// Puts a byte back to be read before further input. The buffer is a stack, so a handler that
// returns several bytes must push the last one first.
void Decoder::prepend(int byte)
{
    m_pending[m_pending_count++] = byte;
}

// Tells decode whether it may copy a run of bytes without calling the handler, which requires that
// no partial character is held. ISO-2022-JP, UTF-16 and replacement say no, since there a byte
// below 0x80 need not stand for itself.
bool Decoder::idle() const
{
    switch (m_charset) {
    case Charset::Utf8:
        return m_needed == 0;
    case Charset::Gbk:
    case Charset::Gb18030:
        return m_first == 0 && m_second == 0 && m_third == 0;
    case Charset::Big5:
    case Charset::EucJp:
    case Charset::ShiftJis:
    case Charset::EucKr:
        return m_first == 0;
    case Charset::Iso2022Jp:
    case Charset::Replacement:
    case Charset::Utf16Be:
    case Charset::Utf16Le:
        return false;
    default:
        return true;
    }
}

// End of stream for charsets that hold just a lead byte. A lead without its trail is first dropped
// and reported as an error; decode then passes end_of_stream again, and this time the stream
// finishes.
Decoder::Step Decoder::finish_lead()
{
    if (m_first == 0)
        return Step::Finished;
    m_first = 0;
    return Step::Error;
}

// Takes the first byte of a character in GBK, gb18030, Big5 and EUC-KR. Callers must handle
// end_of_stream before this, as -1 would pass the ASCII test. 0x80 and 0xFF are neither ASCII nor
// a lead.
Decoder::Step Decoder::ascii_or_lead(int byte, std::string& out)
{
    if (byte < 0x80) {
        out.push_back(static_cast<char>(byte));
        return Step::Continue;
    }
    if (in(byte, 0x81, 0xFE)) {
        m_first = byte;
        return Step::Continue;
    }
    return Step::Error;
}

// Ends a two-byte character, with c = 0 for a pair that has no mapping. An ASCII trail byte is put
// back so that a stray lead cannot swallow it: Big5 0x81 0x20 gives U+FFFD and then a space.
Decoder::Step Decoder::emit_pair(char32_t c, int byte, std::string& out)
{
    if (c != 0) {
        utf8_push(out, c);
        return Step::Continue;
    }
    if (is_ascii_byte(byte))
        prepend(byte);
    return Step::Error;
}

// Appends the text for input to out and returns whether this call met an error. Errors do not stop
// it: each becomes one U+FFFD. An unfinished character is kept for the next call, unless last is
// set, which makes it an error. Once finished, the decoder ignores further input.
bool Decoder::decode(std::span<const std::uint8_t> input, bool last, std::string& out)
{
    bool errors = false;
    std::size_t i = 0;
    const std::size_t n = input.size();
    while (!m_done) {
        int byte;
        if (m_pending_count > 0) {
            // Bytes put back come before new input and bypass the fast path below, which would
            // otherwise read ahead of them.
            byte = m_pending[--m_pending_count];
        } else if (i < n) {
            // Runs that need no state pass straight through: valid UTF-8, and ASCII in the
            // encodings that keep ASCII as it is.
            if (idle()) {
                std::size_t start = i;
                if (m_charset == Charset::Utf8) {
                    i += core::utf8_valid_up_to(detail::as_chars(input.data() + i, n - i));
                } else {
                    while (i < n && input[i] < 0x80)
                        ++i;
                }
                // With an empty run the loop must not continue here, or it would come back to the
                // same byte for ever.
                if (i > start) {
                    out.append(detail::as_chars(input.data() + start, i - start));
                    continue;
                }
            }
            byte = input[i++];
        } else if (last) {
            // Can be passed more than once: after an error at the end, the loop runs on until a
            // handler returns Finished.
            byte = end_of_stream;
        } else {
            break;
        }
        Step step = handle(byte, out);
        if (step == Step::Error) {
            errors = true;
            utf8_push(out, 0xFFFD);
        } else if (step == Step::Finished) {
            m_done = true;
        }
    }
    return errors;
}

Decoder::Step Decoder::handle(int byte, std::string& out)
{
    switch (m_charset) {
    case Charset::Utf8:
        return handle_utf8(byte, out);
    case Charset::Gbk:
    case Charset::Gb18030:
        return handle_gb18030(byte, out);
    case Charset::Big5:
        return handle_big5(byte, out);
    case Charset::EucJp:
        return handle_euc_jp(byte, out);
    case Charset::Iso2022Jp:
        return handle_iso2022jp(byte, out);
    case Charset::ShiftJis:
        return handle_shift_jis(byte, out);
    case Charset::EucKr:
        return handle_euc_kr(byte, out);
    case Charset::Utf16Be:
    case Charset::Utf16Le:
        return handle_utf16(byte, out);
    case Charset::Replacement:
        // Input that is not empty gives exactly one U+FFFD: the first byte sets the flag and
        // returns Error, and whatever comes next finishes the stream. Empty input gives no error.
        if (byte == end_of_stream)
            return Step::Finished;
        if (!m_flag) {
            m_flag = true;
            return Step::Error;
        }
        return Step::Finished;
    case Charset::XUserDefined:
        if (byte == end_of_stream)
            return Step::Finished;
        // Bytes from 0x80 move to the private-use range U+F780 to U+F7FF, so 0xFF becomes U+F7FF
        // and Encoder::encode_char can turn it back.
        utf8_push(out, byte < 0x80 ? static_cast<char32_t>(byte)
                                   : static_cast<char32_t>(0xF780 + byte - 0x80));
        return Step::Continue;
    default:
        return handle_single_byte(byte, out);
    }
}

Decoder::Step Decoder::handle_single_byte(int byte, std::string& out)
{
    if (byte == end_of_stream)
        return Step::Finished;
    if (byte < 0x80) {
        out.push_back(static_cast<char>(byte));
        return Step::Continue;
    }
    char32_t c = detail::single_byte_index[m_table][byte - 0x80];
    if (c == 0)
        return Step::Error;
    utf8_push(out, c);
    return Step::Continue;
}

// Collects one UTF-8 character over several calls. m_needed is the number of continuation bytes
// wanted, m_seen the number read, and m_lower and m_upper bound the next one. Bytes 0x80 to 0xC1
// and those above 0xF4 cannot start a character and are errors by themselves.
Decoder::Step Decoder::handle_utf8(int byte, std::string& out)
{
    if (byte == end_of_stream) {
        if (m_needed != 0) {
            m_needed = 0;
            return Step::Error;
        }
        return Step::Finished;
    }
    if (m_needed == 0) {
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
        } else if (in(byte, 0xC2, 0xDF)) {
            m_needed = 1;
            m_code_point = byte & 0x1F;
        } else if (in(byte, 0xE0, 0xEF)) {
            // After 0xE0, a byte below 0xA0 would give an over-long form of a character that fits
            // in two bytes.
            if (byte == 0xE0)
                m_lower = 0xA0;
            // After 0xED, a byte above 0x9F would give a surrogate, U+D800 to U+DFFF.
            if (byte == 0xED)
                m_upper = 0x9F;
            m_needed = 2;
            m_code_point = byte & 0xF;
        } else if (in(byte, 0xF0, 0xF4)) {
            // After 0xF0, a byte below 0x90 would be over-long; after 0xF4, one above 0x8F would
            // pass U+10FFFF.
            if (byte == 0xF0)
                m_lower = 0x90;
            if (byte == 0xF4)
                m_upper = 0x8F;
            m_needed = 3;
            m_code_point = byte & 0x7;
        } else {
            return Step::Error;
        }
        return Step::Continue;
    }
    // The byte does not continue the character, so the part read becomes one error and the byte is
    // read again as a start: 0xE4 0x41 gives U+FFFD and then "A". m_needed has to be 0 by then, or
    // the byte could fail here again.
    if (!in(byte, m_lower, m_upper)) {
        m_code_point = 0;
        m_needed = 0;
        m_seen = 0;
        m_lower = 0x80;
        m_upper = 0xBF;
        prepend(byte);
        return Step::Error;
    }
    // The tighter bounds apply to the first continuation byte alone.
    m_lower = 0x80;
    m_upper = 0xBF;
    // Six bits are added per byte. For 0xE4 0xB8 0xAD the value goes from 0x4 to 0x138 to 0x4E2D.
    m_code_point = (m_code_point << 6) | static_cast<std::uint32_t>(byte & 0x3F);
    if (++m_seen != m_needed)
        return Step::Continue;
    utf8_push(out, m_code_point);
    m_code_point = 0;
    m_needed = 0;
    m_seen = 0;
    return Step::Continue;
}

// Decodes GBK as well as gb18030, including the four-byte form. m_first, m_second and m_third hold
// the bytes read so far, and the last of them is tested first because the earlier ones are set
// too.
Decoder::Step Decoder::handle_gb18030(int byte, std::string& out)
{
    if (byte == end_of_stream) {
        if (m_first == 0 && m_second == 0 && m_third == 0)
            return Step::Finished;
        m_first = m_second = m_third = 0;
        return Step::Error;
    }
    if (m_third != 0) {
        if (!in(byte, 0x30, 0x39)) {
            // The lead is given up and the three bytes after it are read again, pushed last to
            // first. m_second is a digit and comes out as ASCII.
            prepend(byte);
            prepend(m_third);
            prepend(m_second);
            m_first = m_second = m_third = 0;
            return Step::Error;
        }
        // The bytes weigh 12600, 1260, 10 and 1. For 0x90 0x30 0x81 0x30 the pointer is 15 * 12600
        // = 189000, which is U+10000.
        std::uint32_t pointer = static_cast<std::uint32_t>((m_first - 0x81) * (10 * 126 * 10) +
                                                           (m_second - 0x30) * (10 * 126) +
                                                           (m_third - 0x81) * 10 + byte - 0x30);
        m_first = m_second = m_third = 0;
        char32_t c = gb18030_range_code_point(pointer);
        if (c == 0)
            return Step::Error;
        utf8_push(out, c);
        return Step::Continue;
    }
    if (m_second != 0) {
        if (in(byte, 0x81, 0xFE)) {
            m_third = byte;
            return Step::Continue;
        }
        prepend(byte);
        prepend(m_second);
        m_first = m_second = 0;
        return Step::Error;
    }
    if (m_first != 0) {
        if (in(byte, 0x30, 0x39)) {
            m_second = byte;
            return Step::Continue;
        }
        int lead = m_first;
        m_first = 0;
        // Trail bytes skip 0x7F, so the upper part subtracts one more: 0x7E gives 62 and 0x80
        // gives 63. That makes 63 + 127 = 190 trails per lead.
        int offset = byte < 0x7F ? 0x40 : 0x41;
        char32_t c = 0;
        if (in(byte, 0x40, 0x7E) || in(byte, 0x80, 0xFE))
            c = detail::gb18030_index[(lead - 0x81) * 190 + (byte - offset)];
        return emit_pair(c, byte, out);
    }
    // Tested before ascii_or_lead, which would reject 0x80; it reads as the euro sign in both
    // charsets.
    if (byte == 0x80) {
        utf8_push(out, 0x20AC);
        return Step::Continue;
    }
    return ascii_or_lead(byte, out);
}

Decoder::Step Decoder::handle_big5(int byte, std::string& out)
{
    if (byte == end_of_stream)
        return finish_lead();
    if (m_first != 0) {
        int lead = m_first;
        m_first = 0;
        // Trails run from 0x40 to 0x7E and from 0xA1 to 0xFE. Subtracting 0x62 from the second
        // part makes 0xA1 follow on as 63, for 157 trails per lead.
        int offset = byte < 0x7F ? 0x40 : 0x62;
        int pointer = -1;
        if (in(byte, 0x40, 0x7E) || in(byte, 0xA1, 0xFE))
            pointer = (lead - 0x81) * 157 + (byte - offset);
        // These pointers stand for a letter plus a combining mark, two code points where a table
        // entry holds one. 0x88 0x62 gives 7 * 157 + 34 = 1133, so U+00CA U+0304 is written.
        switch (pointer) {
        case 1133:
            utf8_push(out, 0x00CA);
            utf8_push(out, 0x0304);
            return Step::Continue;
        case 1135:
            utf8_push(out, 0x00CA);
            utf8_push(out, 0x030C);
            return Step::Continue;
        case 1164:
            utf8_push(out, 0x00EA);
            utf8_push(out, 0x0304);
            return Step::Continue;
        case 1166:
            utf8_push(out, 0x00EA);
            utf8_push(out, 0x030C);
            return Step::Continue;
        default:
            break;
        }
        char32_t c = pointer < 0 ? 0 : detail::big5_index[pointer];
        return emit_pair(c, byte, out);
    }
    return ascii_or_lead(byte, out);
}

Decoder::Step Decoder::handle_euc_jp(int byte, std::string& out)
{
    if (byte == end_of_stream)
        return finish_lead();
    // 0x8E announces one byte of half-width katakana; 0xA1 to 0xDF become U+FF61 to U+FF9F.
    if (m_first == 0x8E && in(byte, 0xA1, 0xDF)) {
        m_first = 0;
        utf8_push(out, static_cast<char32_t>(0xFF61 - 0xA1 + byte));
        return Step::Continue;
    }
    // 0x8F starts a three-byte character. The second byte takes over as lead, and m_flag remembers
    // to look in the JIS X 0212 table.
    if (m_first == 0x8F && in(byte, 0xA1, 0xFE)) {
        m_flag = true;
        m_first = byte;
        return Step::Continue;
    }
    if (m_first != 0) {
        int lead = m_first;
        m_first = 0;
        char32_t c = 0;
        if (in(lead, 0xA1, 0xFE) && in(byte, 0xA1, 0xFE)) {
            // A row has 94 places: 0xA4 0xA2 gives 3 * 94 + 1 = 283.
            int pointer = (lead - 0xA1) * 94 + byte - 0xA1;
            c = m_flag ? detail::jis0212_index[pointer] : detail::jis0208_index[pointer];
        }
        // Cleared for failed pairs as well, or the next two-byte character would use the wrong
        // table.
        m_flag = false;
        return emit_pair(c, byte, out);
    }
    if (byte < 0x80) {
        out.push_back(static_cast<char>(byte));
        return Step::Continue;
    }
    if (byte == 0x8E || byte == 0x8F || in(byte, 0xA1, 0xFE)) {
        m_first = byte;
        return Step::Continue;
    }
    return Step::Error;
}

Decoder::Step Decoder::handle_iso2022jp(int byte, std::string& out)
{
    // m_state: decoder state; m_output_state: output state; m_first: lead; m_flag: output.
    switch (m_state) {
    case Ascii:
    case Roman:
        // An escape leaves m_output_state alone, so the old character set can be restored if the
        // sequence turns out wrong.
        if (byte == 0x1B) {
            m_state = EscapeStart;
            return Step::Continue;
        }
        if (byte == end_of_stream)
            return Step::Finished;
        // Something other than an escape was read, so the next escape sequence does not count as
        // directly following another.
        m_flag = false;
        // The Roman set differs from ASCII in two places: 0x5C is the yen sign and 0x7E the
        // overline.
        if (m_state == Roman && byte == 0x5C) {
            utf8_push(out, 0x00A5);
            return Step::Continue;
        }
        if (m_state == Roman && byte == 0x7E) {
            utf8_push(out, 0x203E);
            return Step::Continue;
        }
        if (byte < 0x80 && byte != 0x0E && byte != 0x0F) {
            out.push_back(static_cast<char>(byte));
            return Step::Continue;
        }
        return Step::Error;
    case Katakana:
        if (byte == 0x1B) {
            m_state = EscapeStart;
            return Step::Continue;
        }
        if (byte == end_of_stream)
            return Step::Finished;
        m_flag = false;
        if (in(byte, 0x21, 0x5F)) {
            utf8_push(out, static_cast<char32_t>(0xFF61 - 0x21 + byte));
            return Step::Continue;
        }
        return Step::Error;
    case LeadByte:
        if (byte == 0x1B) {
            m_state = EscapeStart;
            return Step::Continue;
        }
        if (byte == end_of_stream)
            return Step::Finished;
        m_flag = false;
        if (in(byte, 0x21, 0x7E)) {
            m_first = byte;
            m_state = TrailByte;
            return Step::Continue;
        }
        return Step::Error;
    case TrailByte: {
        // An escape between the two bytes loses the first one, hence the error, but the escape
        // itself is still followed up.
        if (byte == 0x1B) {
            m_state = EscapeStart;
            return Step::Error;
        }
        if (in(byte, 0x21, 0x7E)) {
            m_state = LeadByte;
            char32_t c = detail::jis0208_index[(m_first - 0x21) * 94 + byte - 0x21];
            if (c == 0)
                return Step::Error;
            utf8_push(out, c);
            return Step::Continue;
        }
        m_state = LeadByte;
        // The end marker is handed on to the LeadByte case, which finishes the stream after this
        // error.
        if (byte == end_of_stream)
            prepend(byte);
        return Step::Error;
    }
    case EscapeStart:
        if (byte == 0x24 || byte == 0x28) {
            m_first = byte;
            m_state = Escape;
            return Step::Continue;
        }
        // Sequences go on with 0x24 or 0x28. Otherwise ESC alone becomes the error, and the byte
        // after it is read in the character set that was active before.
        prepend(byte);
        m_flag = false;
        m_state = m_output_state;
        return Step::Error;
    default: {
        int lead = m_first;
        m_first = 0;
        int state = -1;
        if (lead == 0x28 && byte == 0x42)
            state = Ascii;
        else if (lead == 0x28 && byte == 0x4A)
            state = Roman;
        else if (lead == 0x28 && byte == 0x49)
            state = Katakana;
        else if (lead == 0x24 && (byte == 0x40 || byte == 0x42))
            state = LeadByte;
        if (state >= 0) {
            // m_output_state is the set to return to after a later broken escape, so it changes
            // only when a sequence is complete.
            m_state = m_output_state = state;
            bool output = m_flag;
            m_flag = true;
            // Two escape sequences with no character between them are an error, though the second
            // still takes effect. m_flag is true when an escape sequence was the last thing read.
            return output ? Step::Error : Step::Continue;
        }
        // Pushed in reverse so that lead is read first; both then count as ordinary bytes of the
        // old set.
        prepend(byte);
        prepend(lead);
        m_flag = false;
        m_state = m_output_state;
        return Step::Error;
    }
    }
}

Decoder::Step Decoder::handle_shift_jis(int byte, std::string& out)
{
    if (byte == end_of_stream)
        return finish_lead();
    if (m_first != 0) {
        int lead = m_first;
        m_first = 0;
        int offset = byte < 0x7F ? 0x40 : 0x41;
        // Leads 0x81 to 0x9F count from 0 to 30 and 0xE0 to 0xFC go on from 31, closing the gap
        // between them.
        int lead_offset = lead < 0xA0 ? 0x81 : 0xC1;
        char32_t c = 0;
        if (in(byte, 0x40, 0x7E) || in(byte, 0x80, 0xFC)) {
            // There are 188 trails per lead: 0x82 0xA0 gives 188 + 95 = 283, the same JIS X 0208
            // pointer as 0xA4 0xA2 in EUC-JP.
            int pointer = (lead - lead_offset) * 188 + byte - offset;
            // Leads 0xF0 to 0xF9 map by arithmetic to the private-use range U+E000 to U+E757, so
            // the return comes before the table lookup.
            if (in(pointer, 8836, 10715)) {
                utf8_push(out, static_cast<char32_t>(0xE000 - 8836 + pointer));
                return Step::Continue;
            }
            c = detail::jis0208_index[pointer];
        }
        return emit_pair(c, byte, out);
    }
    // 0x80 is let through as U+0080, which is why utf8_push is used: a lone 0x80 byte would not be
    // valid UTF-8.
    if (byte <= 0x80) {
        utf8_push(out, static_cast<char32_t>(byte));
        return Step::Continue;
    }
    if (in(byte, 0xA1, 0xDF)) {
        utf8_push(out, static_cast<char32_t>(0xFF61 - 0xA1 + byte));
        return Step::Continue;
    }
    if (in(byte, 0x81, 0x9F) || in(byte, 0xE0, 0xFC)) {
        m_first = byte;
        return Step::Continue;
    }
    return Step::Error;
}

Decoder::Step Decoder::handle_euc_kr(int byte, std::string& out)
{
    if (byte == end_of_stream)
        return finish_lead();
    if (m_first != 0) {
        int lead = m_first;
        m_first = 0;
        char32_t c = 0;
        // Trails form one run of 190, 0x41 to 0xFE. 0xB0 0xA1 gives 47 * 190 + 96 = 9026.
        if (in(byte, 0x41, 0xFE))
            c = detail::euc_kr_index[(lead - 0x81) * 190 + (byte - 0x41)];
        return emit_pair(c, byte, out);
    }
    return ascii_or_lead(byte, out);
}

Decoder::Step Decoder::handle_utf16(int byte, std::string& out)
{
    // m_first: lead byte + 1 (0 = none); m_code_point: lead surrogate (0 = none).
    bool big_endian = m_charset == Charset::Utf16Be;
    if (byte == end_of_stream) {
        // Half a unit and a lead surrogate without its partner may both be held; together they
        // make one error.
        if (m_first != 0 || m_code_point != 0) {
            m_first = 0;
            m_code_point = 0;
            return Step::Error;
        }
        return Step::Finished;
    }
    if (m_first == 0) {
        m_first = byte + 1;
        return Step::Continue;
    }
    int lead = m_first - 1;
    m_first = 0;
    char32_t unit = big_endian ? static_cast<char32_t>((lead << 8) + byte)
                               : static_cast<char32_t>((byte << 8) + lead);
    if (m_code_point != 0) {
        char32_t lead_surrogate = m_code_point;
        m_code_point = 0;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            // Each surrogate brings ten bits: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
            // U+1F600.
            utf8_push(out, 0x10000 + ((lead_surrogate - 0xD800) << 10) + (unit - 0xDC00));
            return Step::Continue;
        }
        // The held surrogate has no partner and becomes the error. The unit just read may be a
        // good character or a new lead surrogate, so it is read again.
        int high = static_cast<int>(unit >> 8);
        int low = static_cast<int>(unit & 0xFF);
        // Put the unit back in stream order: its first byte is read first.
        if (big_endian) {
            prepend(low);
            prepend(high);
        } else {
            prepend(high);
            prepend(low);
        }
        return Step::Error;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        m_code_point = unit;
        return Step::Continue;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF)
        return Step::Error;
    utf8_push(out, unit);
    return Step::Continue;
}

// Decodes a whole text in one go; last is set, so a character cut off at the end shows up in
// had_errors. A byte order mark is not looked for: in UTF-8 and UTF-16 input it stays in the text
// as U+FEFF.
DecodedBytes decode_bytes(Charset charset, std::span<const std::uint8_t> bytes)
{
    DecodedBytes result;
    result.text.reserve(bytes.size());
    Decoder decoder(charset);
    result.had_errors = decoder.decode(bytes, true, result.text);
    return result;
}

DecodedBytes decode_bytes(Charset charset, std::string_view bytes)
{
    return decode_bytes(
        charset, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                               bytes.size()));
}

// The table is chosen from m_charset, after charset_output has replaced the decode-only charsets,
// so m_charset must come before m_table in the class.
Encoder::Encoder(Charset charset)
    : m_charset(charset_output(charset))
    , m_table(single_byte_table(m_charset))
{
}

// Writes the bytes of one character to out and returns their number, or -1 if the charset lacks
// it. out needs room for five bytes, the longest case: an ISO-2022-JP escape of three and a pair.
// state is changed only by ISO-2022-JP; encode passes a copy and keeps it once the bytes are used.
int Encoder::encode_char(char32_t c, std::uint8_t* out, int& state)
{
    const auto byte = [](auto value) {
        return static_cast<std::uint8_t>(value);
    };
    switch (m_charset) {
    case Charset::Utf8: {
        std::string bytes;
        utf8_push(bytes, c);
        std::copy(bytes.begin(), bytes.end(), out);
        return static_cast<int>(bytes.size());
    }
    case Charset::XUserDefined:
        if (c < 0x80) {
            out[0] = byte(c);
            return 1;
        }
        if (c >= 0xF780 && c <= 0xF7FF) {
            out[0] = byte(c - 0xF780 + 0x80);
            return 1;
        }
        return -1;
    case Charset::Gbk:
    case Charset::Gb18030: {
        bool gbk = m_charset == Charset::Gbk;
        if (c < 0x80) {
            out[0] = byte(c);
            return 1;
        }
        // Refused up front; otherwise gb18030 could go on to the range formula below and still
        // write four bytes.
        if (c == 0xE5E5)
            return -1;
        // GBK writes the euro sign as one byte, which handle_gb18030 reads back; gb18030 goes on
        // to the lookup.
        if (gbk && c == 0x20AC) {
            out[0] = 0x80;
            return 1;
        }
        int pointer = c <= 0xFFFF ? find_pointer(detail::gb18030_encode_code_points,
                                                 detail::gb18030_encode_pointers,
                                                 std::size(detail::gb18030_encode_pointers), c)
                                  : -1;
        if (pointer >= 0) {
            int trail = pointer % 190;
            out[0] = byte(pointer / 190 + 0x81);
            // Reverses the decoder's offset: trail 62 becomes 0x7E and 63 becomes 0x80, so 0x7F is
            // left out.
            out[1] = byte(trail + (trail < 0x3F ? 0x40 : 0x41));
            return 2;
        }
        if (gbk)
            return -1;
        std::uint32_t ranged = gb18030_range_pointer(c);
        // Splits the pointer by the decoder's weights: U+10000 has 189000, which gives 15, 0, 0, 0
        // and so 0x90 0x30 0x81 0x30.
        out[0] = byte(ranged / (10 * 126 * 10) + 0x81);
        ranged %= 10 * 126 * 10;
        out[1] = byte(ranged / (10 * 126) + 0x30);
        ranged %= 10 * 126;
        out[2] = byte(ranged / 10 + 0x81);
        out[3] = byte(ranged % 10 + 0x30);
        return 4;
    }
    case Charset::Big5: {
        if (c < 0x80) {
            out[0] = byte(c);
            return 1;
        }
        int pointer = find_pointer(detail::big5_encode_code_points, detail::big5_encode_pointers,
                                   std::size(detail::big5_encode_pointers), c);
        if (pointer < 0)
            return -1;
        int trail = pointer % 157;
        out[0] = byte(pointer / 157 + 0x81);
        // Trail 62 becomes 0x7E and 63 becomes 0xA1, the jump that handle_big5 takes back.
        out[1] = byte(trail + (trail < 0x3F ? 0x40 : 0x62));
        return 2;
    }
    case Charset::EucJp: {
        if (c < 0x80) {
            out[0] = byte(c);
            return 1;
        }
        // The yen sign and, below, the overline are written as 0x5C and 0x7E, which handle_euc_jp
        // reads as backslash and tilde, so they do not survive a round trip.
        if (c == 0xA5) {
            out[0] = 0x5C;
            return 1;
        }
        if (c == 0x203E) {
            out[0] = 0x7E;
            return 1;
        }
        if (c >= 0xFF61 && c <= 0xFF9F) {
            out[0] = 0x8E;
            out[1] = byte(c - 0xFF61 + 0xA1);
            return 2;
        }
        if (c == 0x2212)
            c = 0xFF0D;
        int pointer = c <= 0xFFFF ? find_pointer(detail::jis0208_encode_code_points,
                                                 detail::jis0208_encode_pointers,
                                                 std::size(detail::jis0208_encode_pointers), c)
                                  : -1;
        if (pointer < 0)
            return -1;
        // Pointer 283 gives row 3 and column 1, so 0xA4 0xA2.
        out[0] = byte(pointer / 94 + 0xA1);
        out[1] = byte(pointer % 94 + 0xA1);
        return 2;
    }
    case Charset::Iso2022Jp: {
        int written = 0;
        // SO, SI and ESC would be read back as shifts and escapes, whichever set is active: a
        // switch back to ASCII first must not let them through.
        if (c == 0x0E || c == 0x0F || c == 0x1B)
            return -1;
        if (state == Ascii && c < 0x80) {
            out[0] = byte(c);
            return 1;
        }
        // Roman shares ASCII apart from 0x5C and 0x7E, so a backslash or tilde goes on to the
        // switch below.
        if (state == Roman && ((c < 0x80 && c != 0x5C && c != 0x7E) || c == 0xA5 || c == 0x203E)) {
            out[0] = c == 0xA5 ? 0x5C : c == 0x203E ? 0x7E : byte(c);
            return 1;
        }
        // Reached from Roman for a backslash or tilde, and from the two-byte set for ASCII in
        // general; ESC ( B comes before the character.
        if (c < 0x80) {
            state = Ascii;
            out[0] = 0x1B;
            out[1] = 0x28;
            out[2] = 0x42;
            out[3] = byte(c);
            return 4;
        }
        if (c == 0xA5 || c == 0x203E) {
            state = Roman;
            out[0] = 0x1B;
            out[1] = 0x28;
            out[2] = 0x4A;
            out[3] = c == 0xA5 ? 0x5C : 0x7E;
            return 4;
        }
        if (c == 0x2212)
            c = 0xFF0D;
        // The encoder does not use the katakana set. Half-width katakana are replaced through this
        // table and written as two bytes.
        if (c >= 0xFF61 && c <= 0xFF9F)
            c = detail::iso2022jp_katakana[c - 0xFF61];
        int pointer = c <= 0xFFFF ? find_pointer(detail::jis0208_encode_code_points,
                                                 detail::jis0208_encode_pointers,
                                                 std::size(detail::jis0208_encode_pointers), c)
                                  : -1;
        if (pointer < 0)
            return -1;
        // The escape is written when the set changes, so a run of two-byte characters has one.
        // written is then 3 and the pair goes behind it.
        if (state != Jis0208) {
            state = Jis0208;
            out[0] = 0x1B;
            out[1] = 0x24;
            out[2] = 0x42;
            written = 3;
        }
        out[written] = byte(pointer / 94 + 0x21);
        out[written + 1] = byte(pointer % 94 + 0x21);
        return written + 2;
    }
    case Charset::ShiftJis: {
        if (c <= 0x80) {
            out[0] = byte(c);
            return 1;
        }
        if (c == 0xA5) {
            out[0] = 0x5C;
            return 1;
        }
        if (c == 0x203E) {
            out[0] = 0x7E;
            return 1;
        }
        if (c >= 0xFF61 && c <= 0xFF9F) {
            out[0] = byte(c - 0xFF61 + 0xA1);
            return 1;
        }
        if (c == 0x2212)
            c = 0xFF0D;
        int pointer = c <= 0xFFFF ? find_pointer(detail::shift_jis_encode_code_points,
                                                 detail::shift_jis_encode_pointers,
                                                 std::size(detail::shift_jis_encode_pointers), c)
                                  : -1;
        if (pointer < 0)
            return -1;
        int lead = pointer / 188;
        int trail = pointer % 188;
        // Leads 0 to 30 become 0x81 to 0x9F, and 31 jumps to 0xE0 past the single-byte katakana.
        // Pointer 283 gives lead 1 and trail 95, so 0x82 0xA0.
        out[0] = byte(lead + (lead < 0x1F ? 0x81 : 0xC1));
        out[1] = byte(trail + (trail < 0x3F ? 0x40 : 0x41));
        return 2;
    }
    case Charset::EucKr: {
        if (c < 0x80) {
            out[0] = byte(c);
            return 1;
        }
        int pointer = c <= 0xFFFF ? find_pointer(detail::euc_kr_encode_code_points,
                                                 detail::euc_kr_encode_pointers,
                                                 std::size(detail::euc_kr_encode_pointers), c)
                                  : -1;
        if (pointer < 0)
            return -1;
        // Pointer 9026 gives 47 and 96, so 0xB0 0xA1.
        out[0] = byte(pointer / 190 + 0x81);
        out[1] = byte(pointer % 190 + 0x41);
        return 2;
    }
    default: {
        if (c < 0x80) {
            out[0] = byte(c);
            return 1;
        }
        const std::uint16_t* row = detail::single_byte_index[m_table];
        // Uses the decode row the other way round, from character to byte. c is at least 0x80
        // here, so the 0 of an unmapped byte cannot match.
        for (int i = 0; i < 128; ++i) {
            if (row[i] == c) {
                out[0] = byte(0x80 + i);
                return 1;
            }
        }
        return -1;
    }
    }
}

// Encodes as many whole characters as fit. step.read and step.written count what was really done,
// so on OutputFull the caller passes the rest of the text with more room. On Unmappable, read
// stops before the character that failed.
EncodeStep Encoder::encode(std::string_view utf8, std::span<std::uint8_t> out, bool last)
{
    EncodeStep step;
    constexpr std::size_t room = 8;
    std::uint8_t scratch[room];
    while (step.read < utf8.size()) {
        std::size_t at = step.read;
        char32_t c = core::utf8_next(utf8, at);
        // A copy, so that a character that does not fit leaves m_state alone. Otherwise the retry
        // would leave out an escape that was not output.
        int state = m_state;
        int written = encode_char(c, scratch, state);
        if (written < 0) {
            step.status = EncodeStatus::Unmappable;
            step.unmappable = c;
            return step;
        }
        if (step.written + static_cast<std::size_t>(written) > out.size()) {
            step.status = EncodeStatus::OutputFull;
            return step;
        }
        std::copy(scratch, scratch + written,
                  out.begin() + static_cast<std::ptrdiff_t>(step.written));
        step.written += static_cast<std::size_t>(written);
        step.read = at;
        m_state = state;
    }
    // ISO-2022-JP text has to end in ASCII, so ESC ( B is added. OutputFull can be returned here
    // with the input all read; the caller then calls again with empty text and last set.
    if (last && m_charset == Charset::Iso2022Jp && m_state != Ascii) {
        if (step.written + 3 > out.size()) {
            step.status = EncodeStatus::OutputFull;
            return step;
        }
        out[step.written] = 0x1B;
        out[step.written + 1] = 0x28;
        out[step.written + 2] = 0x42;
        step.written += 3;
        // Keeps a further call from adding the escape again.
        m_state = Ascii;
    }
    step.status = EncodeStatus::InputEmpty;
    return step;
}

// Encodes a whole text, or gives no bytes and the first character that cannot be encoded. The loop
// hands over the unread rest together with the unused end of the buffer until the input is done.
EncodedBytes encode_bytes(Charset charset, std::string_view utf8)
{
    EncodedBytes result;
    Encoder encoder(charset);
    std::string& bytes = result.bytes;
    bytes.resize(utf8.size() + 16);
    std::size_t read = 0;
    std::size_t written = 0;
    while (true) {
        // Built anew in each round, because resize may move the bytes.
        std::span<std::uint8_t> out(reinterpret_cast<std::uint8_t*>(bytes.data()) + written,
                                    bytes.size() - written);
        EncodeStep step = encoder.encode(utf8.substr(read), out, true);
        read += step.read;
        written += step.written;
        if (step.status == EncodeStatus::InputEmpty)
            break;
        if (step.status == EncodeStatus::OutputFull) {
            bytes.resize(bytes.size() * 2 + 16);
            continue;
        }
        // Report the first character that cannot be encoded on its own.
        std::size_t at = 0;
        while (at < utf8.size()) {
            std::size_t start = at;
            char32_t c = core::utf8_next(utf8, at);
            // A new encoder per character keeps earlier shift states out of the test. 16 bytes are
            // enough: at most five for the character and three for the closing escape.
            Encoder single(charset);
            std::uint8_t scratch[16];
            if (single.encode(utf8.substr(start, at - start), scratch, true).status ==
                EncodeStatus::Unmappable) {
                result.unencodable = c;
                break;
            }
        }
        // Fallback for when no character fails by itself, so that the failure is still marked.
        if (!result.unencodable)
            result.unencodable = 0xFFFD;
        result.bytes.clear();
        return result;
    }
    bytes.resize(written);
    return result;
}

} // namespace quorv::search
