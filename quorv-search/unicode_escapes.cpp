#include "quorv-search/unicode_escapes.h"

#include "quorv-core/editing/transform/unicode_escape.h"
#include "quorv-search/utf8_internal.h"

#include <unordered_map>

namespace quorv::search {

namespace {

bool has_non_ascii(std::string_view text)
{
    for (char c : text) {
        // char may be signed, in which case bytes from 0x80 up would be negative and the
        // comparison would fail without the cast.
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

} // namespace

std::string escape(std::string_view text, const TextEncoding& encoding)
{
    return core::unicode_escapes_encode_text(
        text, encoding.lowercase_hex ? core::EscapeCase::Lower : core::EscapeCase::Upper,
        encoding.latin1 ? core::EscapeLatin1::Yes : core::EscapeLatin1::No);
}

std::optional<LineWithTerminator> next_line_with_terminator(LineCursor& cursor)
{
    if (cursor.done)
        return std::nullopt;
    std::string_view rest = cursor.rest;
    std::size_t end = rest.find_first_of("\r\n");
    // The rest without a terminator is the last line, even when empty: "a\n" gives "a" and then
    // "". The done flag is needed because an empty rest alone does not tell whether that line was
    // already returned.
    if (end == std::string_view::npos) {
        cursor.done = true;
        cursor.rest = {};
        return LineWithTerminator{rest, {}};
    }
    std::size_t terminator =
        (rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n') ? 2 : 1;
    cursor.rest = rest.substr(end + terminator);
    return LineWithTerminator{rest.substr(0, end), rest.substr(end, terminator)};
}

std::optional<UnescapedText> detect_unicode_escapes(std::string_view text,
                                                    const TextEncoding& found,
                                                    const std::optional<TextEncoding>& requested)
{
    std::string input;
    bool latin1 = false;
    bool requested_escapes = requested && requested->kind == TextEncodingKind::UnicodeEscapes;
    // windows-1252 and ISO-8859-1 differ in the bytes 80 to 9F. Encoding the text again recovers
    // the file's bytes, which are then read as ISO-8859-1: byte 80 arrives as the euro sign and
    // becomes U+0080.
    if (found.kind == TextEncodingKind::Legacy && found.legacy == Charset::Windows1252) {
        EncodedBytes bytes = encode_bytes(Charset::Windows1252, text);
        if (bytes.unencodable)
            return std::nullopt;
        input = detail::latin1_to_utf8(bytes.bytes);
        latin1 = true;
    } else if (found.kind == TextEncodingKind::Utf8) {
        input = std::string(text);
        // A requested latin1 flag is honoured for pure ASCII, whose bytes are the same either way.
        // Non-ASCII text was found to be UTF-8, so the flag stays off.
        latin1 = requested_escapes && requested->latin1 && !has_non_ascii(text);
    } else {
        return std::nullopt;
    }

    std::string unescaped = core::unicode_escapes_decode_text(input);
    if (!requested && unescaped == input)
        return std::nullopt;

    EscapeRecord record;
    record.latin1 = latin1;
    std::size_t changed = 0;
    std::size_t raw = 0;
    LineCursor file_lines{input};
    LineCursor text_lines{unescaped};
    while (true) {
        std::optional<LineWithTerminator> file_line = next_line_with_terminator(file_lines);
        std::optional<LineWithTerminator> text_line = next_line_with_terminator(text_lines);
        if (!file_line || !text_line)
            break;
        bool differs = file_line->line != text_line->line;
        bool non_ascii = has_non_ascii(file_line->line);
        changed += differs ? 1 : 0;
        raw += non_ascii ? 1 : 0;
        // Lines that are ASCII and unchanged by decoding are left out, which keeps the record
        // small.
        if (differs || non_ascii) {
            auto it = record.spellings.find(text_line->line);
            if (it == record.spellings.end())
                it = record.spellings
                         .emplace(std::string(text_line->line), std::vector<std::string>())
                         .first;
            it->second.emplace_back(file_line->line);
        }
    }
    // For UTF-8 files the more frequent style decides how new lines are written: one changed line
    // against two raw ones keeps them raw, and a tie escapes them. Latin1 files do not use the raw
    // style.
    record.keep_raw = !latin1 && changed < raw;

    bool lowercase_hex = requested_escapes && requested->lowercase_hex;
    // A requested digit case stands only while the input has no escape; otherwise the file's own
    // digits decide.
    if (!requested_escapes || input.find("\\u") != std::string::npos) {
        std::size_t lower = 0;
        std::size_t upper = 0;
        for (std::size_t at = input.find("\\u"); at != std::string::npos;
             at = input.find("\\u", at + 2)) {
            for (std::size_t i = at + 2; i < at + 6 && i < input.size(); ++i) {
                char c = input[i];
                lower += (c >= 'a' && c <= 'f') ? 1 : 0;
                upper += (c >= 'A' && c <= 'F') ? 1 : 0;
            }
        }
        // A tie, including no letters at all, gives upper case.
        lowercase_hex = upper < lower;
    }
    return UnescapedText{std::move(unescaped), TextEncoding::unicode_escapes(lowercase_hex, latin1),
                         std::move(record)};
}

EncodedText encode_with_unicode_escapes(std::string_view text, const TextEncoding& target,
                                        const EscapeRecord* record)
{
    // A record made for the other latin1 setting holds spellings for different bytes, so the whole
    // text is encoded afresh.
    if (target.kind != TextEncodingKind::UnicodeEscapes || record == nullptr ||
        record->latin1 != target.latin1)
        return encode_text(text, target);
    std::string out;
    out.reserve(text.size());
    // Counts how often each line has occurred so far. The keys are views into text, which must
    // stay alive during the loop.
    std::unordered_map<std::string_view, std::size_t> uses;
    LineCursor cursor{text};
    while (std::optional<LineWithTerminator> line = next_line_with_terminator(cursor)) {
        auto it = record->spellings.empty() ? record->spellings.end()
                                            : record->spellings.find(line->line);
        if (it != record->spellings.end() && !it->second.empty()) {
            std::size_t& count = uses[line->line];
            // Repeated lines take their spellings in file order and start again after the last:
            // with three spellings the fourth use takes the first.
            out += it->second[count % it->second.size()];
            ++count;
        } else if (record->keep_raw) {
            out += line->line;
        } else {
            out += escape(line->line, target);
        }
        out += line->terminator;
    }
    // Spellings and new lines are both UTF-8 until here, so one conversion at the end covers them.
    if (target.latin1)
        out = detail::utf8_to_latin1(out);
    return EncodedText{std::move(out), std::nullopt};
}

} // namespace quorv::search
