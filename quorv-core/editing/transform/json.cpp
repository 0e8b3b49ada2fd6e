/*
 * Reformats one JSON value inside a text, pretty or compact, in a single scan that validates the
 * value and writes the new layout as it goes. Scalars are copied byte for byte, so numbers and
 * escapes keep their spelling. json_reformat_range chooses the value from the selection, the whole
 * text or the caret's line, and wraps the replacement in a history entry. Offsets start as bytes
 * of the scanned piece, become chars of the given text and are finally shifted to the document.
 * Errors cross Result as Failure objects and are read back by the two error_of functions.
 */
#include "quorv-core/editing/transform/json.h"

#include "quorv-core/text/utf8.h"

#include <algorithm>

namespace quorv::core {

namespace {

// JSON allows just these four between tokens, so a no-break space or a form feed is not skipped
// and ends in an Invalid error.
constexpr bool is_json_space(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

constexpr bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr bool is_hex(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Null options mean the compact layout, which has no breaks. Otherwise depth is counted on top of
// the base indentation: a base of 2 blanks, a unit of 4 and depth 1 give 6 blanks.
void json_write_break(const JsonReformatOptions* options, std::string& out, std::size_t depth)
{
    if (options == nullptr)
        return;
    out += options->line_ending;
    out += options->base_indent;
    for (std::size_t i = 0; i < depth; ++i)
        out += options->indent_unit;
}

// Scanner states.
enum class State {
    // A value has to follow: at the start, after a colon, or after a comma in an array.
    Value,
    // Directly after the opening bracket. Only here may the closer come without a value before it,
    // so [] passes while [1,] fails at the bracket.
    ArrayOpened,
    ObjectOpened,
    // A quoted key has to follow, so the brace in {"a":1,} is an error.
    Key,
    Colon,
    // A value inside a container is complete; a comma or the matching closer has to come next.
    AfterValue,
};

// Reads a number starting at `pos`; returns the offset after it or an error.
Result<std::size_t> scan_number(std::string_view bytes, std::size_t pos)
{
    const std::size_t n = bytes.size();
    // Running out of bytes is Incomplete and a wrong byte is Invalid, which keeps a number cut
    // short apart from a malformed one: "1." against "1.x".
    const auto need_digit = [&](std::size_t at) -> std::optional<JsonScanError> {
        if (at >= n)
            return JsonScanError{JsonErrorKind::Incomplete, at};
        if (!is_digit(bytes[at]))
            return JsonScanError{JsonErrorKind::Invalid, at};
        return std::nullopt;
    };
    if (bytes[pos] == '-') {
        ++pos;
        if (auto error = need_digit(pos))
            return *error;
    }
    // A zero ends the integer part. In [01] the number is just 0, and the scanner then rejects the
    // 1 because it expects a comma or a closer.
    if (bytes[pos] == '0') {
        ++pos;
    } else {
        // The first byte is known to be a digit, from the caller's test or from the check after
        // the minus, so this loop takes at least one.
        while (pos < n && is_digit(bytes[pos]))
            ++pos;
    }
    if (pos < n && bytes[pos] == '.') {
        ++pos;
        if (auto error = need_digit(pos))
            return *error;
        while (pos < n && is_digit(bytes[pos]))
            ++pos;
    }
    if (pos < n && (bytes[pos] == 'e' || bytes[pos] == 'E')) {
        ++pos;
        if (pos < n && (bytes[pos] == '+' || bytes[pos] == '-'))
            ++pos;
        if (auto error = need_digit(pos))
            return *error;
        while (pos < n && is_digit(bytes[pos]))
            ++pos;
    }
    return pos;
}

// The caller has made sure that the byte at pos is t, f or n. "tru" is Incomplete at 3 and "trux"
// Invalid at 3. What follows the word is not looked at here: in [truex] it is the next state that
// refuses the x.
Result<std::size_t> scan_literal(std::string_view bytes, std::size_t pos)
{
    const std::string_view word = bytes[pos] == 't' ? "true" : bytes[pos] == 'f' ? "false" : "null";
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (pos + i >= bytes.size())
            return JsonScanError{JsonErrorKind::Incomplete, pos + i};
        if (bytes[pos + i] != word[i])
            return JsonScanError{JsonErrorKind::Invalid, pos + i};
    }
    return pos + word.size();
}

Result<std::size_t> scan_string_at(std::string_view bytes, std::size_t quote)
{
    // The inner scan counts from the byte after the quote, so quote + 1 is added to its result and
    // to its error offset. In [ "ab"] the quote is at 2 and the inner result is 3, which gives 6,
    // the byte after the closing quote.
    Result<std::size_t> scanned = json_scan_string(bytes.substr(quote + 1));
    if (!scanned) {
        JsonScanError error = json_scan_error_of(scanned.failure());
        error.offset += quote + 1;
        return error;
    }
    return *scanned + quote + 1;
}

std::size_t leading_blank_bytes(std::string_view text)
{
    std::size_t n = 0;
    while (n < text.size() && (text[n] == ' ' || text[n] == '\t'))
        ++n;
    return n;
}

} // namespace

// Expects the bytes after an opening quote and returns the offset just past the closing one.
// Escapes are checked but not decoded, since the caller copies the source bytes.
Result<std::size_t> json_scan_string(std::string_view bytes)
{
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Unsigned, because where char is signed the bytes of non-ASCII text would be negative and
        // fall under the control char test.
        const auto c = static_cast<unsigned char>(bytes[pos]);
        if (c == '"')
            return pos + 1;
        // JSON wants control chars escaped, so a raw line break inside a string is an error at
        // that byte.
        if (c < 0x20)
            return JsonScanError{JsonErrorKind::Invalid, pos};
        if (c != '\\') {
            ++pos;
            continue;
        }
        ++pos;
        // A backslash as the last byte leaves the loop and is reported as Incomplete.
        if (pos >= bytes.size())
            break;
        const char e = bytes[pos];
        if (e == 'u') {
            for (std::size_t k = 1; k <= 4; ++k) {
                if (pos + k >= bytes.size())
                    return JsonScanError{JsonErrorKind::Incomplete, bytes.size()};
                if (!is_hex(bytes[pos + k]))
                    return JsonScanError{JsonErrorKind::Invalid, pos + k};
            }
            // The u and its four hex digits.
            pos += 5;
        } else if (e == '"' || e == '/' || e == '\\' || e == 'b' || e == 'f' || e == 'n' ||
                   e == 'r' || e == 't') {
            ++pos;
        } else {
            return JsonScanError{JsonErrorKind::Invalid, pos};
        }
    }
    return JsonScanError{JsonErrorKind::Incomplete, bytes.size()};
}

// Reads one value from the start of bytes and stops right behind it; result.end tells the caller
// where, and anything after that is the caller's to judge. Nesting is kept in a string of awaited
// closers instead of recursion, so deep input does not use up the call stack.
Result<JsonScanOutput> json_reformat_scan(std::string_view bytes,
                                          const JsonReformatOptions* options)
{
    JsonScanOutput result;
    std::string& out = result.output;
    out.reserve(bytes.size());
    // The closer each open container waits for, innermost last: after {"a":[ it holds "}]". Its
    // size is the current depth, and its last char also tells an object from an array.
    std::string closers;
    State state = State::Value;
    std::size_t pos = 0;
    const std::size_t n = bytes.size();

    // Copies the source from pos to the scanned end and moves pos there, so the scan passed in
    // must have started at pos. On an error neither the output nor pos changes.
    const auto copy_scalar = [&](Result<std::size_t> scanned) -> std::optional<JsonScanError> {
        if (!scanned)
            return json_scan_error_of(scanned.failure());
        const std::size_t end = *scanned;
        out.append(bytes.substr(pos, end - pos));
        pos = end;
        return std::nullopt;
    };

    while (true) {
        while (pos < n && is_json_space(bytes[pos]))
            ++pos;
        // A complete value returns from inside the switch, so running out of bytes here means that
        // something is still open or expected.
        if (pos >= n)
            return JsonScanError{JsonErrorKind::Incomplete, pos};
        const char c = bytes[pos];
        switch (state) {
        case State::Value: {
            if (c == '{' || c == '[') {
                // Tested before the push, so exactly k_json_max_depth open containers are accepted
                // and one more is refused at its opener.
                if (closers.size() >= k_json_max_depth)
                    return JsonScanError{JsonErrorKind::TooDeep, pos};
                closers.push_back(c == '{' ? '}' : ']');
                out.push_back(c);
                ++pos;
                state = c == '{' ? State::ObjectOpened : State::ArrayOpened;
                continue;
            }
            std::optional<JsonScanError> error;
            if (c == '"')
                error = copy_scalar(scan_string_at(bytes, pos));
            else if (c == '-' || is_digit(c))
                error = copy_scalar(scan_number(bytes, pos));
            else if (c == 't' || c == 'f' || c == 'n')
                error = copy_scalar(scan_literal(bytes, pos));
            else
                error = JsonScanError{JsonErrorKind::Invalid, pos};
            if (error)
                return *error;
            // With nothing open, a lone scalar is the whole value.
            if (closers.empty()) {
                result.end = pos;
                return result;
            }
            state = State::AfterValue;
            continue;
        }
        case State::ArrayOpened:
        case State::ObjectOpened:
            // An immediate closer is written without a break, so "{ }" becomes "{}" in both
            // layouts.
            if (c == closers.back()) {
                out.push_back(c);
                closers.pop_back();
                ++pos;
                if (closers.empty()) {
                    result.end = pos;
                    return result;
                }
                state = State::AfterValue;
            } else {
                // The break was held back until the container proved non-empty. pos stays put, so
                // the same byte is read again in the next state.
                json_write_break(options, out, closers.size());
                state = state == State::ObjectOpened ? State::Key : State::Value;
            }
            continue;
        case State::Key:
            if (c != '"')
                return JsonScanError{JsonErrorKind::Invalid, pos};
            if (auto error = copy_scalar(scan_string_at(bytes, pos)))
                return *error;
            state = State::Colon;
            continue;
        case State::Colon:
            if (c != ':')
                return JsonScanError{JsonErrorKind::Invalid, pos};
            out.push_back(':');
            if (options != nullptr)
                out.push_back(' ');
            ++pos;
            state = State::Value;
            continue;
        case State::AfterValue:
            if (c == ',') {
                out.push_back(',');
                ++pos;
                json_write_break(options, out, closers.size());
                // After a comma the state is Key or Value, not one of the opened states, and that
                // is what rules out a trailing comma.
                state = closers.back() == '}' ? State::Key : State::Value;
            } else if (c == closers.back()) {
                // The closer stands one level further out than its items: in a pretty [1] the 1 is
                // at depth 1 and the bracket at depth 0.
                json_write_break(options, out, closers.size() - 1);
                out.push_back(c);
                closers.pop_back();
                ++pos;
                if (closers.empty()) {
                    result.end = pos;
                    return result;
                }
            } else {
                return JsonScanError{JsonErrorKind::Invalid, pos};
            }
            continue;
        }
    }
}

// line_before is the text between the start of the line and the value. Only its leading blanks
// count, so a value after "  x = " has its inner lines and closer indented from 2 blanks.
JsonReformatOptions json_reformat_options(std::string_view line_before, std::string indent_unit,
                                          std::string line_ending)
{
    const std::size_t blanks = leading_blank_bytes(line_before);
    return {std::move(indent_unit), std::move(line_ending),
            std::string(line_before.substr(0, blanks))};
}

std::string json_indent_unit(bool use_spaces, std::uint64_t width)
{
    if (!use_spaces)
        return "\t";
    // A width of 0 still gives one space, and 12 gives 8.
    return std::string(static_cast<std::size_t>(std::clamp<std::uint64_t>(width, 1, 8)), ' ');
}

// The range has to hold exactly one value. Blanks around it are allowed but stay outside the
// replacement, so they remain in the text as they were.
Result<JsonReplacement> json_reformat_text(CharIndex start, std::string_view range,
                                           const JsonReformatRequest& request,
                                           const JsonLineBefore& line_before)
{
    std::size_t first = 0;
    while (first < range.size() && is_json_space(range[first]))
        ++first;
    std::size_t last = range.size();
    while (last > first && is_json_space(range[last - 1]))
        --last;
    if (first == last)
        return JsonReformatError{JsonErrorKind::NotFound, start};
    const std::string_view trimmed = range.substr(first, last - first);
    // Leading JSON whitespace is ASCII, so its bytes are its chars.
    const CharIndex value_start = start + CharIndex(first);
    // Scan offsets are bytes while positions are chars: in "é"x the x is at byte 4 but char 3, so
    // with value_start 10 the error lands on 13.
    const auto position_of = [&](std::size_t offset) {
        return value_start + CharIndex(utf8_char_count(trimmed.substr(0, offset)));
    };

    std::optional<JsonReformatOptions> options;
    if (request.layout == JsonLayout::Pretty)
        options = json_reformat_options(line_before(value_start), request.indent_unit,
                                        request.line_ending);
    Result<JsonScanOutput> scanned = json_reformat_scan(trimmed, options ? &*options : nullptr);
    if (!scanned) {
        const JsonScanError error = json_scan_error_of(scanned.failure());
        return JsonReformatError{error.kind, position_of(error.offset)};
    }
    JsonScanOutput& output = *scanned;
    // The scan stops after the first value, so a second one has to be caught here: "1 2" fails at
    // offset 2.
    std::size_t after = output.end;
    while (after < trimmed.size() && is_json_space(trimmed[after]))
        ++after;
    if (after < trimmed.size())
        return JsonReformatError{JsonErrorKind::Invalid, position_of(after)};
    return JsonReplacement{std::string(trimmed), std::move(output.output), value_start};
}

namespace {

bool is_blank_json_char(char c)
{
    return is_json_space(c);
}

// Byte range of the line that holds byte `at`, without its ending.
std::pair<std::size_t, std::size_t> line_around(std::string_view text, std::size_t at)
{
    // CR and LF each end a line by themselves here, so an offset on the LF of a CR LF pair gives
    // an empty range at that offset. at may equal the text size.
    std::size_t begin = at;
    while (begin > 0 && text[begin - 1] != '\n' && text[begin - 1] != '\r')
        --begin;
    std::size_t end = at;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r')
        ++end;
    return {begin, end};
}

// The value of the caret's line: candidates are the containers open at the caret, one that
// ends right at it, and one that starts at it.
Result<JsonReplacement> reformat_on_caret_line(std::string_view text, std::size_t caret_byte,
                                               const JsonReformatRequest& request,
                                               const JsonLineBefore& line_before)
{
    const auto [line_begin, line_end] = line_around(text, caret_byte);
    const std::string_view line = text.substr(line_begin, line_end - line_begin);
    const std::size_t caret = std::min(caret_byte - line_begin, line.size());

    // Walks the line up to the caret and keeps the brackets still open there. A closer pops the
    // last opener without comparing the kinds; a mismatch is left for the scan to find. Brackets
    // within quotes are skipped, with quotes tracked from the start of the line.
    std::vector<std::size_t> openers;
    std::optional<std::size_t> popped;
    bool popped_at_caret = false;
    bool in_string = false;
    for (std::size_t i = 0; i < caret; ++i) {
        const char c = line[i];
        // Cleared for each char, so it stays set only if the closer is the last char before the
        // caret.
        popped_at_caret = false;
        if (in_string) {
            if (c == '"')
                in_string = false;
            else if (c == '\\')
                ++i;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            openers.push_back(i);
        } else if ((c == ']' || c == '}') && !openers.empty()) {
            popped = openers.back();
            openers.pop_back();
            popped_at_caret = i + 1 == caret;
        }
    }
    // The candidates are in ascending order, outermost first, and the first that fits wins: with
    // the caret inside the braces of [1, {"a": 2}] the whole array is taken, not the object.
    std::vector<std::size_t> candidates = openers;
    if (popped && popped_at_caret)
        candidates.push_back(*popped);
    if (caret < line.size() && (line[caret] == '[' || line[caret] == '{') && !in_string)
        candidates.push_back(caret);

    const CharIndex line_start_char(utf8_char_count(text.substr(0, line_begin)));
    const auto char_of = [&](std::size_t offset) {
        return line_start_char + CharIndex(utf8_char_count(line.substr(0, offset)));
    };
    std::optional<JsonReformatError> first_failure;
    std::size_t floor = 0;
    for (std::size_t candidate : candidates) {
        if (candidate < floor)
            continue;
        std::optional<JsonReformatOptions> options;
        if (request.layout == JsonLayout::Pretty)
            options = json_reformat_options(line_before(char_of(candidate)), request.indent_unit,
                                            request.line_ending);
        // The scan sees this line alone, so a container closed on a later line comes back as
        // Incomplete.
        Result<JsonScanOutput> scanned =
            json_reformat_scan(line.substr(candidate), options ? &*options : nullptr);
        if (scanned) {
            JsonScanOutput* output = &*scanned;
            const std::size_t end = candidate + output->end;
            // The value has to reach the caret; one that ends exactly there counts.
            if (end >= caret) {
                return JsonReplacement{std::string(line.substr(candidate, output->end)),
                                       std::move(output->output), char_of(candidate)};
            }
            continue;
        }
        const JsonScanError error = json_scan_error_of(scanned.failure());
        const std::size_t at = candidate + error.offset;
        // An opener in front of this byte that is still open at the caret would run into the same
        // byte, so raising the floor saves scanning again from each level of a deeply nested line.
        if (error.kind == JsonErrorKind::Invalid && at <= caret)
            floor = at;
        // Keeps the outermost candidate's error, which is reported if none of the others fits.
        if (!first_failure)
            first_failure = JsonReformatError{error.kind, char_of(std::min(at, line.size()))};
    }
    if (first_failure)
        return *first_failure;
    return JsonReformatError{JsonErrorKind::NotFound, char_of(caret)};
}

} // namespace

// anchor and head count chars of the text passed in, in either order. Success without an entry
// means the value already has the wanted layout.
JsonReformatResult json_reformat_range(std::string_view text, CharIndex anchor, CharIndex head,
                                       const JsonReformatRequest& request,
                                       const MonotonicClock& clock)
{
    const auto line_before = [&](CharIndex position) {
        const std::size_t at = utf8_byte_of_char(text, position.value());
        const std::size_t begin = line_around(text, at).first;
        return std::string(text.substr(begin, at - begin));
    };
    Result<JsonReplacement> outcome = JsonReformatError{JsonErrorKind::NotFound, anchor};
    if (anchor != head) {
        const CharIndex low = std::min(anchor, head);
        const CharIndex high = std::max(anchor, head);
        const std::size_t begin = utf8_byte_of_char(text, low.value());
        const std::size_t end = begin + utf8_byte_of_char(text.substr(begin), (high - low).value());
        outcome = json_reformat_text(low, text.substr(begin, end - begin), request, line_before);
    } else {
        std::optional<JsonReformatError> whole_failure;
        bool done = false;
        if (request.whole_document == JsonWholeDocument::Yes) {
            const auto first = std::find_if_not(text.begin(), text.end(), is_blank_json_char);
            const auto last = std::find_if_not(text.rbegin(), text.rend(), is_blank_json_char);
            // The whole text is tried only if its outer non-blank chars are a matching pair of
            // brackets; otherwise the caret's line is searched at once. The first test also guards
            // the dereference of last, since a blank text has neither.
            if (first != text.end() &&
                ((*first == '{' && *last == '}') || (*first == '[' && *last == ']'))) {
                outcome = json_reformat_text(CharIndex(0), text, request, line_before);
                if (outcome)
                    done = true;
                else
                    whole_failure = json_reformat_error_of(outcome.failure());
            }
        }
        if (!done) {
            const std::size_t caret_byte = utf8_byte_of_char(text, head.value());
            outcome = reformat_on_caret_line(text, caret_byte, request, line_before);
            // The caret's line has the last word, by its result or by its own error. The failure
            // of the whole text is shown only if that line holds no candidate, as it says more
            // than NotFound.
            if (const std::optional<JsonReformatError> error =
                    outcome ? std::nullopt : json_reformat_error_of(outcome.failure());
                error && error->kind == JsonErrorKind::NotFound && whole_failure)
                outcome = *whole_failure;
        }
    }
    if (!outcome)
        return std::move(outcome).failure();
    JsonReplacement& replacement = *outcome;
    // Nothing would change, so no entry is made and the history gets no empty step.
    if (replacement.inserted == replacement.removed)
        return std::optional<HistoryEntry>();
    HistoryEntry entry;
    const CharIndex start = replacement.start;
    // Measured before the inserted text is moved into the edit. The new selection covers the
    // reformatted value, with the head at its end.
    const CharIndex end = start + CharIndex(utf8_char_count(replacement.inserted));
    entry.edits.push_back({std::move(replacement.removed), std::move(replacement.inserted), start});
    entry.before_primary = {anchor, head};
    entry.after_primary = {start, end};
    entry.time = clock.now();
    entry.kind = EntryKind::Other;
    return std::optional<HistoryEntry>(std::move(entry));
}

JsonReformatResult json_reformat_range(const DocText& text, CharIndex anchor, CharIndex head,
                                       const JsonReformatRequest& request,
                                       const MonotonicClock& clock)
{
    // The copy starts at char 0, so the positions in the result need no shift. A text that is not
    // a rope takes the path below even when the whole document was asked for.
    if (request.whole_document == JsonWholeDocument::Yes && text.is_rope()) {
        const std::string whole = text_slice_to_string(text, CharIndex(0), text_len_chars(text));
        return json_reformat_range(whole, anchor, head, request, clock);
    }
    // Only the lines of the range: a caret searches its own line alone.
    const CharIndex low = std::min(anchor, head);
    const CharIndex high = std::max(anchor, head);
    const LineIndex last_line = text_char_to_line(text, high);
    // The window starts at the beginning of a line, because the base indentation is read from the
    // text in front of the value.
    const CharIndex base = text_line_to_char(text, text_char_to_line(text, low));
    const CharIndex end = text_line_to_char(text, last_line) + text_line_len_chars(text, last_line);
    // Keeps high inside the window even if it lies beyond the end worked out from the line's
    // length.
    const std::string window = text_slice_to_string(text, base, std::max(end, high));
    JsonReformatRequest local = request;
    // The window is only a part of the text, so it must not be treated as the whole document.
    local.whole_document = JsonWholeDocument::No;
    JsonReformatResult result =
        json_reformat_range(window, anchor - base, head - base, local, clock);
    if (!result) {
        std::optional<JsonReformatError> error = json_reformat_error_of(result.failure());
        // A failure without a JSON kind has no position to shift and is passed on unchanged.
        if (!error)
            return result;
        error->position += base;
        return *error;
    }
    // Positions in the window become positions in the document: with base 100, an edit at 4 moves
    // to 104. before_primary is set from the arguments, which were document positions from the
    // start.
    if (std::optional<HistoryEntry>& entry = *result) {
        for (Edit& edit : entry->edits)
            edit.start += base;
        entry->before_primary = {anchor, head};
        entry->after_primary = {entry->after_primary.anchor + base,
                                entry->after_primary.head + base};
    }
    return result;
}

namespace {

// The message of each kind; the failures below are turned into their shown form by
// `json_reformat_failure` before anyone sees them.
const char* json_error_message_id(JsonErrorKind kind)
{
    switch (kind) {
    case JsonErrorKind::NotFound:
        break;
    case JsonErrorKind::Invalid:
        return "editor-json-invalid";
    case JsonErrorKind::Incomplete:
        return "editor-json-incomplete";
    case JsonErrorKind::TooDeep:
        return "editor-json-too-deep";
    }
    return "editor-json-not-found";
}

} // namespace

// Carries the kind as a typed value and the offset as a named argument, from which
// json_scan_error_of rebuilds the error. The two have to agree on the name "offset".
JsonScanError::operator Failure() const
{
    return Failure::message(json_error_message_id(kind),
                            {{"offset", static_cast<std::int64_t>(offset)}})
        .with_kind(kind);
}

JsonScanError json_scan_error_of(const Failure& failure)
{
    JsonScanError error;
    // A failure without a kind is read as Invalid here, whereas json_reformat_error_of returns
    // none for it.
    error.kind = failure.kind<JsonErrorKind>().value_or(JsonErrorKind::Invalid);
    if (const FailureValue* offset = failure.find_arg("offset"))
        error.offset =
            static_cast<std::size_t>((offset->find_int() != nullptr ? *offset->find_int() : 0));
    return error;
}

JsonReformatError::operator Failure() const
{
    return Failure::message(json_error_message_id(kind),
                            {{"position", static_cast<std::int64_t>(position.value())}})
        .with_kind(kind);
}

std::optional<JsonReformatError> json_reformat_error_of(const Failure& failure)
{
    const std::optional<JsonErrorKind> kind = failure.kind<JsonErrorKind>();
    // The kind marks a failure as one of this code's own; none tells the caller to hand the
    // failure on as it is.
    if (!kind)
        return std::nullopt;
    JsonReformatError error;
    error.kind = *kind;
    if (const FailureValue* position = failure.find_arg("position"))
        error.position = CharIndex(static_cast<std::uint64_t>(
            (position->find_int() != nullptr ? *position->find_int() : 0)));
    return error;
}

// Builds the shown message. error.position has to refer to the text given here, since line and
// column are worked out from it; both count from 1.
Failure json_reformat_failure(const JsonReformatError& error, JsonLayout layout,
                              std::string_view text)
{
    const char* action = layout == JsonLayout::Compact ? "compact" : "pretty";
    switch (error.kind) {
    case JsonErrorKind::NotFound:
        break;
    case JsonErrorKind::Invalid: {
        const std::size_t at = utf8_byte_of_char(text, error.position.value());
        const std::size_t begin = line_around(text, std::min(at, text.size())).first;
        std::int64_t line = 1;
        for (std::size_t i = 0; i < begin; ++i) {
            if (text[i] == '\n' ||
                (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
                ++line;
        }
        // The column counts chars, not bytes, so an é before the error moves it by one.
        const auto column =
            static_cast<std::int64_t>(utf8_char_count(text.substr(begin, at - begin))) + 1;
        return Failure::message("editor-json-invalid",
                                {{"action", action}, {"line", line}, {"column", column}});
    }
    case JsonErrorKind::Incomplete:
        return Failure::message("editor-json-incomplete", {{"action", action}});
    case JsonErrorKind::TooDeep:
        return Failure::message(
            "editor-json-too-deep",
            {{"action", action}, {"depth", static_cast<std::int64_t>(k_json_max_depth)}});
    }
    return Failure::message("editor-json-not-found");
}

} // namespace quorv::core
