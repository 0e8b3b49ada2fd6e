/*
 * Chooses the type names to ask a clipboard owner for and turns the received bytes into a read
 * result. Names come from clipboard_read_targets or, given a list of offers, from
 * clipboard_offered_type. The bytes then go to clipboard_decode, whose latin1 flag tells how text
 * was encoded. Text and HTML leave as valid UTF-8 or are refused as Invalid, while URI lists and
 * PNG data pass through unchanged.
 */
#include "quorv-app/clipboard/mime.h"

#include "quorv-core/text/utf8.h"

#include <array>
#include <cstddef>

namespace quorv::app {

namespace {

using namespace std::string_view_literals;

// Some owners label plain text only with the bare MIME type; it is read as UTF-8 like the
// others and refused when it is not.
constexpr std::array text_targets{"UTF8_STRING"sv, "text/plain;charset=utf-8"sv, "STRING"sv,
                                  "text/plain"sv};
// Wayland owners name text by MIME type; Xwayland passes X11 text on as UTF-8.
constexpr std::array offered_text_types{"text/plain;charset=utf-8"sv, "UTF8_STRING"sv,
                                        "text/plain"sv};
constexpr std::array html_targets{"text/html"sv};
constexpr std::array uri_list_targets{"text/uri-list"sv};
constexpr std::array png_targets{"image/png"sv};

/// UTF-16 after a byte order mark, in UTF-8; none for an odd length or an unpaired surrogate.
std::optional<std::string> utf16_to_utf8(std::string_view bytes, bool little_endian)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    auto unit = [&](std::size_t at) {
        // Going through unsigned char keeps a byte above 0x7F from being sign-extended into the
        // other half of the unit.
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        return little_endian ? char32_t(first | (second << 8)) : char32_t((first << 8) | second);
    };
    std::string out;
    // This is a starting size, not a limit: a two-byte unit from U+0800 up takes three bytes in
    // UTF-8.
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        char32_t c = unit(at);
        // A proper pair consumes its low half below, so a low surrogate met here has no partner.
        if (c >= 0xDC00 && c <= 0xDFFF)
            return std::nullopt;
        if (c >= 0xD800 && c <= 0xDBFF) {
            // The second unit fills bytes at + 2 and at + 3, so both must exist before it is read.
            if (at + 3 >= bytes.size())
                return std::nullopt;
            const char32_t low = unit(at + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        }
        core::utf8_push(out, c);
    }
    return out;
}

/// A MIME type as compared: lower case, without spaces.
std::string type_key(std::string_view type)
{
    std::string key;
    key.reserve(type.size());
    for (char c : type) {
        if (c == ' ' || c == '\t')
            continue;
        // Just ASCII letters are folded, whatever the locale. With the spaces gone, "text/plain;
        // charset=UTF-8" equals "text/plain;charset=utf-8".
        key += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return key;
}

ClipboardReadResult ok(ClipboardKind kind, std::string bytes)
{
    return ClipboardReadResult{ClipboardReadStatus::Ok, kind, std::move(bytes), {}};
}

ClipboardReadResult invalid(ClipboardKind kind)
{
    return ClipboardReadResult{ClipboardReadStatus::Invalid, kind, {}, {}};
}

} // namespace

// The spans point at constant arrays that live as long as the program, so callers may keep them.
std::span<const std::string_view> clipboard_read_targets(ClipboardKind kind)
{
    switch (kind) {
    case ClipboardKind::Text:
        return text_targets;
    case ClipboardKind::Html:
        return html_targets;
    case ClipboardKind::UriList:
        return uri_list_targets;
    case ClipboardKind::Png:
        return png_targets;
    }
    return {};
}

std::optional<std::string> clipboard_offered_type(ClipboardKind kind,
                                                  const std::vector<std::string>& offered)
{
    // Text has its own list for offers, without "STRING"; the other kinds share the list used for
    // reading.
    const std::span<const std::string_view> wanted =
        kind == ClipboardKind::Text ? std::span<const std::string_view>(offered_text_types)
                                    : clipboard_read_targets(kind);
    // The outer loop runs over the wanted types, so their order decides and not the owner's. An
    // offer of "text/plain" followed by "UTF8_STRING" picks "UTF8_STRING". The owner's own
    // spelling is returned, so a request can repeat the name exactly as offered.
    for (std::string_view type : wanted) {
        const std::string key = type_key(type);
        for (const std::string& candidate : offered)
            if (type_key(candidate) == key)
                return candidate;
    }
    return std::nullopt;
}

std::string latin1_to_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        core::utf8_push(out, char32_t(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::string> utf8_to_latin1(std::string_view text)
{
    // Checked up front so that the loop below decodes whole, well-formed sequences.
    if (!core::utf8_is_valid(text))
        return std::nullopt;
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const char32_t c = core::utf8_next(text, at);
        // One character outside Latin-1, such as U+20AC, refuses the whole text; nothing is
        // replaced or left out.
        if (c > 0xFF)
            return std::nullopt;
        out += static_cast<char>(c);
    }
    return out;
}

ClipboardReadResult clipboard_decode(ClipboardKind kind, bool latin1, std::string bytes)
{
    switch (kind) {
    case ClipboardKind::Text:
        // Latin-1 text returns before the trimming and the UTF-8 check, so its trailing NULs are
        // kept.
        if (latin1)
            return ok(kind, latin1_to_utf8(bytes));
        // Some owners count a terminating NUL as content. NULs at the end are dropped before the
        // check, while those inside the text stay.
        while (!bytes.empty() && bytes.back() == '\0')
            bytes.pop_back();
        if (!core::utf8_is_valid(bytes))
            return invalid(kind);
        return ok(kind, std::move(bytes));
    case ClipboardKind::Html: {
        const std::string_view view = bytes;
        // The byte order mark selects the decoder: FF FE means the low byte comes first. The mark
        // itself is cut off before converting.
        if (view.starts_with("\xFF\xFE") || view.starts_with("\xFE\xFF")) {
            std::optional<std::string> text = utf16_to_utf8(view.substr(2), view[0] == '\xFF');
            return text ? ok(kind, std::move(*text)) : invalid(kind);
        }
        // The view points into bytes, so it must not be read once the erase has shifted them.
        if (view.starts_with("\xEF\xBB\xBF"))
            bytes.erase(0, 3);
        if (!core::utf8_is_valid(bytes))
            return invalid(kind);
        return ok(kind, std::move(bytes));
    }
    case ClipboardKind::UriList:
    case ClipboardKind::Png:
        return ok(kind, std::move(bytes));
    }
    return invalid(kind);
}

} // namespace quorv::app
