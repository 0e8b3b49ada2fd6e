/*
 * Turns the bytes of a SyncTeX file into an index of source files and positions on the typeset
 * pages. The three public functions form a chain: the gzip layer is removed, the bytes are
 * converted to UTF-8 with the help of the root folder's name, and the text is then parsed line by
 * line. Damaged compression or a missing version line gives no result, while a malformed input or
 * record line is left out and parsing goes on. The functions share no state.
 */
#include "quorv-editor/latex/synctex.h"

#include "quorv-backend/target.h"
#include "quorv-core/text/utf8.h"
#include "quorv-search/charset.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <zlib.h>

namespace quorv::editor {

namespace {

// Bits of the gzip header's flag byte. Each announces an optional field that lies between the
// fixed header and the compressed data and has to be stepped over.
constexpr unsigned char flag_hcrc = 2;
constexpr unsigned char flag_extra = 4;
constexpr unsigned char flag_name = 8;
constexpr unsigned char flag_comment = 16;

// Reads a number at the front of `text` and moves past it. On failure both `text` and `value` are
// unchanged, so callers can keep a default. Leading blanks and a plus sign are not accepted, nor
// is a minus sign for unsigned types.
template <typename Int>
bool read_number(std::string_view& text, Int& value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc())
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

// Consumes `c` only if it comes next, so calls can be chained with && and stop at the first
// mismatch.
bool skip(std::string_view& text, char c)
{
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

// "Name:value" header lines that hold a number.
void read_header(std::string_view line, std::string_view name, std::int64_t& value)
{
    // The colon must follow the name directly, so a longer header name that starts alike is not
    // taken. `value` keeps its default when no number follows.
    if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':') {
        std::string_view rest = line.substr(name.size() + 1);
        std::int64_t read = 0;
        if (read_number(rest, read))
            value = read;
    }
}

// Whether one of the text's input names holds every component of the root folder.
bool names_root(std::string_view text, const std::vector<std::string>& components)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end - start);
        // Components are searched as substrings anywhere in the line, in no set order. With no
        // components the first input line is enough; text without input lines never matches.
        if (line.starts_with("Input:") &&
            std::all_of(components.begin(), components.end(), [&](const std::string& part) {
                return line.find(part) != std::string_view::npos;
            }))
            return true;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return false;
}

} // namespace

std::string synctex_text(std::string_view data, const std::filesystem::path& root_dir)
{
    // Pure ASCII reads the same in UTF-8, so no encoding has to be guessed.
    if (std::all_of(data.begin(), data.end(), [](char c) { return (c & 0x80) == 0; }))
        return std::string(data);
    std::vector<std::string> components;
    std::string root = root_dir.string();
    std::size_t start = 0;
    // Splits at both kinds of slash and drops empty parts: "/home/doc" gives "home" and "doc".
    while (start <= root.size()) {
        std::size_t end = root.find_first_of("/\\", start);
        std::string part = root.substr(start, end - start);
        if (!part.empty())
            components.push_back(std::move(part));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    bool utf8 = core::utf8_is_valid(data);
    // Valid UTF-8 alone is not proof, since bytes of another encoding can happen to form it; an
    // input name must also contain the folder's components.
    if (utf8 && names_root(data, components))
        return std::string(data);
    // Engines on systems whose file names are not UTF-8 write names in the local encoding.
    constexpr std::array<search::Charset, 5> legacy = {
        search::Charset::Gb18030, search::Charset::Big5, search::Charset::ShiftJis,
        search::Charset::EucKr, search::Charset::Windows1252};
    for (search::Charset charset : legacy) {
        search::DecodedBytes decoded = search::decode_bytes(charset, data);
        // Several encodings can decode the same bytes without error, so the folder name decides
        // and the list order settles ties. The move is explicit because a member of a local is not
        // moved on return by itself.
        if (!decoded.had_errors && names_root(decoded.text, components))
            return std::move(decoded.text);
    }
    return backend::lossy_utf8(data);
}

std::optional<std::string> synctex_inflate(std::string_view data, std::size_t limit)
{
    // Data without the gzip signature is returned as it is; `limit` applies only to inflated
    // output.
    if (data.size() < 2 || static_cast<unsigned char>(data[0]) != 0x1f ||
        static_cast<unsigned char>(data[1]) != 0x8b)
        return std::string(data);
    // The fixed part of a gzip header is 10 bytes, and method 8 is deflate, the one handled here.
    if (data.size() < 10 || data[2] != 8)
        return std::nullopt;
    auto flags = static_cast<unsigned char>(data[3]);
    std::size_t at = 10;
    if (flags & flag_extra) {
        if (at + 2 > data.size())
            return std::nullopt;
        // The length is two bytes, low byte first: 0x04 0x01 means 0x0104 = 260, so `at` moves by
        // 262. It may now lie past the end, which the checks below catch.
        at += 2 + (static_cast<unsigned char>(data[at]) |
                   (static_cast<std::size_t>(static_cast<unsigned char>(data[at + 1])) << 8));
    }
    // The order matters: the name comes before the comment in the header. A search that starts
    // past the end finds nothing and gives no result.
    for (unsigned char zero_ended : {flag_name, flag_comment}) {
        if (flags & zero_ended) {
            std::size_t end = data.find('\0', at);
            if (end == std::string_view::npos)
                return std::nullopt;
            at = end + 1;
        }
    }
    if (flags & flag_hcrc)
        at += 2;
    // Must come before the substr below, which throws when the offset is past the end.
    if (at > data.size())
        return std::nullopt;
    z_stream stream{};
    // Negative window bits select raw deflate, because the gzip header has already been stepped
    // over by hand.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    std::string out;
    std::string_view input = data.substr(at);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    int status = Z_OK;
    while (status == Z_OK) {
        std::size_t before = out.size();
        std::size_t step = 1u << 20;
        // Allows one byte more than `limit`, to tell output that just fits from output that is too
        // long. With a limit of 10 the buffer grows to 11 at most: a stream of 10 bytes ends
        // normally, while a longer one fills the eleventh byte and is refused.
        if (before + step > limit + 1)
            step = limit + 1 - before;
        if (step == 0)
            break;
        out.resize(before + step);
        // Set again in each round because resize may have moved the buffer.
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        stream.avail_out = static_cast<uInt>(step);
        status = inflate(&stream, Z_NO_FLUSH);
        // Cuts the string back to the bytes written, so its size is the true output length for the
        // next round and the limit test.
        out.resize(before + step - stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            break;
    }
    inflateEnd(&stream);
    // Only a stream that reached its end counts; a truncated one leaves the loop with another
    // status and gives nothing.
    if (status != Z_STREAM_END || out.size() > limit)
        return std::nullopt;
    return out;
}

std::optional<SyncTexIndex> synctex_parse(std::string_view text, const std::filesystem::path& dir)
{
    if (!text.starts_with("SyncTeX Version:"))
        return std::nullopt;
    SyncTexIndex index;
    // Carried from line to line: records take the page opened last, and 0 before the first one.
    std::uint32_t page = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end - start);
        // Advanced before the line is examined, so each `continue` below moves on to the next
        // line.
        start = end == std::string_view::npos ? text.size() : end + 1;
        if (line.empty())
            continue;
        if (line.starts_with("Input:")) {
            std::string_view rest = line.substr(6);
            SyncTexInput input;
            // What follows the second colon is the path as a whole, further colons included:
            // "Input:1:./main.tex" read from /p gives tag 1 and /p/main.tex.
            if (!read_number(rest, input.tag) || !skip(rest, ':'))
                continue;
            std::filesystem::path path{std::string(rest)};
            input.path = (path.is_absolute() ? path : dir / path).lexically_normal();
            index.inputs.push_back(std::move(input));
            continue;
        }
        // Header lines are tried on each remaining line; their capital first letters are not among
        // the record kinds below, so they add no record.
        read_header(line, "Unit", index.unit);
        read_header(line, "Magnification", index.magnification);
        read_header(line, "X Offset", index.x_offset);
        read_header(line, "Y Offset", index.y_offset);
        char kind = line.front();
        std::string_view rest = line.substr(1);
        if (kind == '{') {
            read_number(rest, page);
            continue;
        }
        if (kind != '(' && kind != '[' && kind != 'h' && kind != 'v' && kind != 'x' &&
            kind != 'k' && kind != 'g' && kind != '$')
            continue;
        SyncTexRecord record;
        record.page = page;
        if (read_number(rest, record.tag) && skip(rest, ',') && read_number(rest, record.line) &&
            skip(rest, ':') && read_number(rest, record.h) && skip(rest, ',') &&
            read_number(rest, record.v))
            index.records.push_back(record);
    }
    return index;
}

} // namespace quorv::editor
