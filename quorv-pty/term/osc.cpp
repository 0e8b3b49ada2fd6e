/*
 * Carries out operating system commands: titles, colour queries, the working directory, links,
 * notifications, clipboard writes and status messages. The fields arrive already split at ";", and
 * the dispatcher picks a handler by the first one. Handlers change the terminal, append to its
 * reply text, queue an event or pass the fields to the integration if there is one. Text that may
 * itself hold ";" is joined again before use. Stored titles and links are limited in size and
 * number, because the program in the terminal chooses them.
 */
#include "quorv-pty/term/osc.h"

#include "quorv-core/text/utf8.h"
#include "quorv-pty/term/terminal.h"

#include <cstdio>

namespace quorv::pty {

namespace {

constexpr std::size_t title_max_chars = 1024;
constexpr std::size_t title_stack_max = 16;
constexpr std::size_t link_uri_max = 2048;
// Ids are stored in 16 bits, and 0 is reserved for no link.
constexpr std::uint32_t link_id_max = 65534;
constexpr std::uint64_t link_bytes_max = 4U << 20;
// This limit applies to the encoded text, so the decoded data is at most three quarters of it.
constexpr std::size_t clipboard_max = 1U << 20;

// Valid UTF-8, with every malformed sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes)
{
    std::string out;
    core::utf8_decode_lossy(bytes, out);
    return out;
}

// Counts characters and not bytes, so the cut does not fall inside a UTF-8 sequence. Shorter text
// comes back unchanged.
std::string first_chars(std::string text, std::size_t max_chars)
{
    std::size_t pos = 0;
    std::size_t count = 0;
    while (pos < text.size() && count < max_chars) {
        utf8_next_lenient(text, pos);
        ++count;
    }
    text.resize(pos);
    return text;
}

// Decimal text with an optional leading "+"; nullopt for anything else.
std::optional<std::uint32_t> parse_decimal(std::string_view text, std::size_t max_digits)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    // The digit limit, 2 or 3 for the callers here, also keeps the value from overflowing. It
    // counts leading zeros, so "007" is refused when two digits are allowed.
    if (text.empty() || text.size() > max_digits) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char ch : text) {
        if (ch < '0' || ch > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint32_t>(ch - '0');
    }
    return value;
}

// A reply ends the same way as the request it answers.
const char* terminator(bool bel)
{
    return bel ? "\x07" : "\x1b\\";
}

void set_title(Terminal& t, std::string title)
{
    t.title = title;
    // If the newest event is also a title change it is overwritten, so a run of title changes
    // queues one event. An older one is left alone, which keeps the order relative to other
    // events.
    if (!t.events.empty()) {
        if (auto* last = std::get_if<TitleChanged>(&t.events.back())) {
            last->title = std::move(title);
            return;
        }
    }
    t.events.emplace_back(TitleChanged{std::move(title)});
}

// Expects an index of at most 255; the caller checks that. The first 16 colours come from the
// editor, the others are computed.
Rgb palette_colour(const EditorColours& colours, std::uint32_t index)
{
    if (index < 16) {
        return colours.palette[index];
    }
    if (index < 232) {
        // A 6 by 6 by 6 cube with the levels 0, 95, 135, 175, 215 and 255. Index 208 gives i =
        // 192, so the steps are 5, 2 and 0 and the colour is 255, 135, 0.
        const std::uint32_t i = index - 16;
        auto level = [](std::uint32_t l) {
            return static_cast<std::uint8_t>(l == 0 ? 0 : 55 + 40 * l);
        };
        return {level(i / 36), level((i / 6) % 6), level(i % 6)};
    }
    // Grey steps from 8 at index 232 to 238 at index 255.
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
}

void palette_queries(Terminal& t, std::span<const std::string_view> params, bool bel)
{
    if (!t.editor_colours) {
        return;
    }
    // One command may hold several pairs of index and value, and each valid query gets its own
    // reply. Values other than "?" would set a colour and are skipped, as is a last index without
    // a value.
    for (std::size_t i = 1; i + 1 < params.size(); i += 2) {
        if (params[i + 1] != "?") {
            continue;
        }
        const auto index = parse_decimal(params[i], 3);
        if (!index || *index > 255) {
            continue;
        }
        const Rgb rgb = palette_colour(*t.editor_colours, *index);
        t.reply += "\x1b]4;" + std::to_string(*index) + ';' +
                   format_rgb_spec(rgb[0], rgb[1], rgb[2]) + terminator(bel);
    }
}

void special_colour_query(Terminal& t, std::span<const std::string_view> params, bool bel)
{
    if (params.size() < 2 || params[1] != "?" || !t.editor_colours) {
        return;
    }
    const auto& colours = *t.editor_colours;
    // The dispatcher lets only 10, 11 and 12 through, so the last branch is 12, the cursor colour.
    const Rgb& rgb = params[0] == "10"   ? colours.foreground
                     : params[0] == "11" ? colours.background
                                         : colours.cursor;
    t.reply += "\x1b]" + std::string(params[0]) + ';' + format_rgb_spec(rgb[0], rgb[1], rgb[2]) +
               terminator(bel);
}

int hex_value(char ch)
{
    if (ch >= '0' && ch <= '9') {
        return ch - '0';
    }
    if (ch >= 'a' && ch <= 'f') {
        return ch - 'a' + 10;
    }
    if (ch >= 'A' && ch <= 'F') {
        return ch - 'A' + 10;
    }
    return -1;
}

void working_directory(Terminal& t, std::span<const std::string_view> params)
{
    if (params.size() < 2) {
        return;
    }
    // The URL may hold ";" itself; the parser split it.
    std::string url;
    for (std::size_t i = 1; i < params.size(); ++i) {
        if (i > 1) {
            url += ';';
        }
        url += params[i];
    }
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) {
        return;
    }
    const auto slash = url.find('/', scheme + 3);
    if (slash == std::string::npos) {
        return;
    }
    std::string path;
    for (std::size_t i = slash; i < url.size(); ++i) {
        // A "%" without two hex digits after it stays in the path as plain text.
        if (url[i] == '%' && i + 2 < url.size() && hex_value(url[i + 1]) >= 0 &&
            hex_value(url[i + 2]) >= 0) {
            path.push_back(static_cast<char>(hex_value(url[i + 1]) * 16 + hex_value(url[i + 2])));
            i += 2;
        } else {
            path.push_back(url[i]);
        }
    }
    // The directory feeds new splits, restarts and link paths: a decoded control byte (C0,
    // DEL or a UTF-8 encoded C1) could smuggle terminal sequences or break paths, so such a
    // report is dropped.
    if (path.empty() || path.front() != '/') {
        return;
    }
    std::size_t pos = 0;
    while (pos < path.size()) {
        const char32_t c = utf8_next_lenient(path, pos);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            return;
        }
    }
    // The path is copied here first because the event then takes the string over.
    t.working_directory = path;
    t.events.emplace_back(DirectoryChanged{std::move(path)});
}

void clipboard_write(Terminal& t, std::span<const std::string_view> params)
{
    if (params.size() < 3) {
        return;
    }
    const std::string_view data = params[2];
    // Read requests get no answer, so a program cannot learn the clipboard's content this way.
    if (data == "?" || data.size() > clipboard_max) {
        return;
    }
    auto decoded = base64_decode_lenient(data);
    // The clipboard event carries text, so decoded data that is not valid UTF-8 is dropped.
    if (!decoded || !core::utf8_is_valid(*decoded)) {
        return;
    }
    t.events.emplace_back(ClipboardWrite{std::move(*decoded)});
}

void status_protocol(Terminal& t, std::span<const std::string_view> params, bool bel)
{
    const std::string text = osc_join_text(params, 1);
    std::string_view first(text);
    // Only the part before the first colon is compared, without blanks around it, so " ? : x" is a
    // query too. Without a colon the whole text is taken.
    first = first.substr(0, first.find(':'));
    while (!first.empty() && (first.front() == ' ' || first.front() == '\t')) {
        first.remove_prefix(1);
    }
    while (!first.empty() && (first.back() == ' ' || first.back() == '\t')) {
        first.remove_suffix(1);
    }
    if (first == "?") {
        t.reply += "\x1b]7501;?:states=idle,working,done,blocked,error:kinds=permission,question,"
                   "auth";
        t.reply += terminator(bel);
        return;
    }
    // The integration gets the joined text untrimmed. Without one the message is dropped.
    if (t.integration != nullptr) {
        t.integration->status(t, text);
    }
}

} // namespace

std::string osc_join_text(std::span<const std::string_view> params, std::size_t first)
{
    std::string joined;
    for (std::size_t i = first; i < params.size(); ++i) {
        if (i > first) {
            joined += ';';
        }
        joined += params[i];
    }
    // Repaired after joining, so the result is valid UTF-8 whatever bytes the fields held.
    return lossy_utf8(joined);
}

// Gives a URI a small number that cells can carry. A known URI gets its old id back without a new
// event. An empty or overlong URI, or one beyond the limits, gives 0, so the text is simply
// printed without a link.
std::uint16_t term_link_intern(Terminal& t, std::string_view uri)
{
    if (uri.empty() || uri.size() > link_uri_max) {
        return 0;
    }
    const std::string key(uri);
    if (const auto found = t.links.find(key); found != t.links.end()) {
        return found->second;
    }
    // Ids follow the table's size, starting at 1. Removing single entries would make a later id
    // clash with one in use.
    const std::size_t id = t.links.size() + 1;
    if (id > link_id_max || t.link_bytes + uri.size() > link_bytes_max) {
        return 0;
    }
    t.links.emplace(key, static_cast<std::uint16_t>(id));
    t.link_bytes += uri.size();
    t.events.emplace_back(LinkDefined{key, static_cast<std::uint16_t>(id)});
    return static_cast<std::uint16_t>(id);
}

void term_queue_notification(Terminal& t, std::string_view title, std::string_view body)
{
    t.events.emplace_back(Notification{first_chars(std::string(title), title_max_chars),
                                       first_chars(std::string(body), title_max_chars)});
}

std::optional<std::string> base64_decode_lenient(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t bits = 0;
    int count = 0;
    for (const char ch : text) {
        int v = -1;
        if (ch >= 'A' && ch <= 'Z') {
            v = ch - 'A';
        } else if (ch >= 'a' && ch <= 'z') {
            v = ch - 'a' + 26;
        } else if (ch >= '0' && ch <= '9') {
            v = ch - '0' + 52;
        } else if (ch == '+') {
            v = 62;
        } else if (ch == '/') {
            v = 63;
        } else if (ch == '\r' || ch == '\n' || ch == ' ' || ch == '=') {
            // Padding and line breaks are skipped wherever they stand; other characters outside
            // the alphabet reject the whole text.
            continue;
        } else {
            return std::nullopt;
        }
        // Six bits are added per character and a byte is taken once eight are there. "TQ==" gives
        // 19 and 16, together 1232 in 12 bits; shifted right by 4 that is 77, "M". The 4 bits left
        // at the end are dropped.
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

std::string format_rgb_spec(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    char buffer[32];
    // Multiplying by 257 repeats the byte, so 0x12 becomes 0x1212 and 0xff becomes 0xffff, the
    // full 16 bit range.
    std::snprintf(buffer, sizeof buffer, "rgb:%04x/%04x/%04x", r * 257U, g * 257U, b * 257U);
    return buffer;
}

void term_title_push(Terminal& t)
{
    // A full stack loses its oldest title, so the newest 16 can still be popped.
    if (t.title_stack.size() >= title_stack_max) {
        t.title_stack.erase(t.title_stack.begin());
    }
    t.title_stack.push_back(t.title);
}

void term_title_pop(Terminal& t)
{
    if (t.title_stack.empty()) {
        return;
    }
    std::string title = std::move(t.title_stack.back());
    t.title_stack.pop_back();
    // Goes through set_title so that the restored title is reported as an event too.
    set_title(t, std::move(title));
}

void term_osc_dispatch(Terminal& t, std::span<const std::string_view> params, bool bel)
{
    if (params.empty()) {
        return;
    }
    const std::string_view command = params[0];
    if (command == "0" || command == "2") {
        set_title(t, params.size() < 2 ? std::string()
                                       : first_chars(osc_join_text(params, 1), title_max_chars));
    } else if (command == "4") {
        palette_queries(t, params, bel);
    } else if (command == "7") {
        working_directory(t, params);
    } else if (command == "8") {
        // An empty URI gives 0, and this is how a program ends a link. The URI starts at field 2
        // and is joined again, since it may hold ";".
        t.pen.link = params.size() < 3 ? 0 : term_link_intern(t, osc_join_text(params, 2));
    } else if (command == "9") {
        // OSC 9 with a small number is a sub-command (progress and the like), not a message.
        if (params.size() >= 2 && !parse_decimal(params[1], 2).has_value()) {
            term_queue_notification(t, "", osc_join_text(params, 1));
        } else if (params.size() >= 2) {
            const auto n = parse_decimal(params[1], 2);
            // Numbers 1 to 12 count as sub-commands and show nothing. Other short numbers, such as
            // "42", are shown as a message.
            if (*n < 1 || *n > 12) {
                term_queue_notification(t, "", osc_join_text(params, 1));
            }
        }
    } else if (command == "10" || command == "11" || command == "12") {
        special_colour_query(t, params, bel);
    } else if (command == "52") {
        clipboard_write(t, params);
    } else if (command == "133") {
        if (t.integration != nullptr) {
            t.integration->mark(t, params);
        }
    } else if (command == "777") {
        if (params.size() >= 2 && params[1] == "notify") {
            // The title is exactly one field, while the body takes the rest, including further
            // ";".
            term_queue_notification(
                t, params.size() >= 3 ? osc_join_text(params.subspan(2, 1), 0) : std::string(),
                osc_join_text(params, 3));
        } else if (params.size() >= 2 && params[1] == "quorv-open" && t.integration != nullptr) {
            t.integration->open_request(t, params);
        }
    } else if (command == "7501") {
        status_protocol(t, params, bel);
    }
}

} // namespace quorv::pty
