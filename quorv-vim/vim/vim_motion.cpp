/*
 * Computes where a cursor motion lands in a text. vim_motion_target picks a case by the kind of
 * motion and hands the search to a helper, which returns a character position, or nullopt when the
 * motion fails. Word, sentence and single-step motions walk the text with Walker, while finds,
 * paragraphs and brackets scan positions or lines directly. Nothing is kept between calls: a
 * result depends on the document, the cursor and the input alone. Word and sentence helpers may
 * stop on a line break or at the text's end, so their results pass through vim_clamp_normal_cursor
 * last.
 */
#include "quorv-vim/vim/vim_motion.h"

#include "quorv-vim/vim/text_helpers.h"

#include <algorithm>

namespace quorv::vim {

// Lines are numbered from 0. The document must report at least one line, even for an empty text,
// because 0 - 1 would wrap to the largest size_t.
std::size_t vim_last_line(const VimDocument& doc)
{
    return doc_vim_line_count(doc) - 1;
}

std::size_t vim_line_of(const VimDocument& doc, std::size_t at)
{
    return std::min(doc.char_to_line(std::min(at, doc.len_chars())), vim_last_line(doc));
}

namespace {

bool is_blank(char32_t c)
{
    return c == U' ' || c == U'\t';
}

// The position just after the line's last character: its line break, or the text's end on an
// unterminated last line. An empty line gives its own start.
std::size_t line_end(const VimDocument& doc, std::size_t line)
{
    return doc.line_to_char(line) + doc.line_len_chars(line);
}

std::size_t line_last_char(const VimDocument& doc, std::size_t line)
{
    const std::size_t start = doc.line_to_char(line);
    const std::size_t len = doc.line_len_chars(line);
    return len == 0 ? start : start + len - 1;
}

// The cells a character takes when drawn at `column`. Only a tab depends on the column, so callers
// must add up widths from the line start.
std::uint64_t char_cells(char32_t c, std::uint64_t column, std::uint32_t tab_width)
{
    if (c == U'\t') {
        // A tab width of 0 counts as 1, which keeps the modulo below from dividing by zero. With
        // width 8, a tab at column 1 takes 7 cells and one at column 8 takes all 8.
        const std::uint64_t tab = std::max<std::uint32_t>(tab_width, 1);
        return tab - column % tab;
    }
    // East Asian wide ranges take two cells; the rest of the detail waits for the grapheme
    // widths the document gives.
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
        (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
        (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
        (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) ||
        (c >= 0x20000 && c <= 0x3FFFD))
        return 2;
    return 1;
}

// Word walking over the whole text. A line's line break stands for the empty cell after its
// last character; an empty line's line break is that line's only position. The last position
// is the end of the last Vim line.
struct Walker {
    const VimDocument& doc;
    VimWordKind kind;
    std::size_t p;
    // The end position itself: cls() gives 0 there and inc() refuses to go past it. It is computed
    // once, so a Walker must not outlive a change to the text.
    std::size_t last;

    Walker(const VimDocument& d, VimWordKind k, std::size_t at)
        : doc(d), kind(k), p(at), last(line_end(d, vim_last_line(d)))
    {
    }
    // Line breaks and the end count as class 0, the class the word loops skip as white space. A
    // word therefore ends at its line's end even if the next line starts with the same class.
    std::uint32_t cls() const
    {
        if (p >= last)
            return 0;
        const char32_t c = doc.char_at(p);
        return c == U'\n' ? 0 : vim_char_class(c, kind);
    }
    // True only where a line's start is also its end. This tells an empty line, where a cursor may
    // rest, from the empty cell after a line's text, where it may not.
    bool at_empty_line() const
    {
        return (p >= last || doc.char_at(p) == U'\n') && doc.line_to_char(doc.char_to_line(p)) == p;
    }
    bool at_line_end() const { return p >= last || doc.char_at(p) == U'\n'; }
    bool on_last_line() const { return vim_line_of(doc, p) == vim_last_line(doc); }
    // 0 within a line, 1 onto another line, 2 onto the end of a line, -1 at the end.
    int inc()
    {
        if (p >= last)
            return -1;
        // Leaving a line break gives 1 even if the new line is empty, so 2 only means that the end
        // of the same line was reached.
        if (doc.char_at(p) == U'\n') {
            ++p;
            return 1;
        }
        ++p;
        return at_line_end() ? 2 : 0;
    }
    int dec()
    {
        if (p == 0)
            return -1;
        // Whether the step crosses lines has to be settled before p changes: a line start steps
        // back onto the line break of the line before.
        const bool crossing = doc.line_to_char(doc.char_to_line(p)) == p;
        --p;
        return crossing ? 1 : 0;
    }
};

// Each count leaves the run of characters the cursor is in, then skips white space up to the next
// word. In "foo.bar baz" a Word walk from 0 stops at the "." in 3, as the class changes there
// without a blank between.
std::optional<std::size_t> word_forward(const VimDocument& doc, std::size_t at,
                                        std::uint32_t count, VimWordKind kind)
{
    Walker w(doc, kind, at);
    for (std::uint32_t n = 0; n < count; ++n) {
        const std::uint32_t start_class = w.cls();
        // Taken before the first step, so that reaching a line end is final only when this count
        // began on the last line. From an earlier line the walk goes on into the next one.
        const bool last_line = w.on_last_line();
        const int first = w.inc();
        if (first == -1 || (first >= 1 && last_line)) {
            // The first count fails if there is nothing ahead, as on the d of "ab  cd". A later
            // count keeps what was gained so far.
            if (n == 0)
                return std::nullopt;
            break;
        }
        bool done = false;
        if (start_class != 0 && first != 1) {
            while (w.cls() == start_class) {
                const int i = w.inc();
                // The word runs to the end of the text. That still counts as a move: from the f of
                // "foo" the walk ends at 3 and the caller clamps it to the last o.
                if (i == -1 || (i >= 1 && last_line)) {
                    done = true;
                    break;
                }
            }
        }
        if (done)
            break;
        while (w.cls() == 0) {
            // An empty line counts as a word, so the walk rests there: from the a of "ab\n\ncd"
            // one count gives 3 and two give 4. At the end position there is no word to rest on
            // and the step below ends the walk.
            if (w.at_empty_line() && w.p < w.last)
                break;
            const int i = w.inc();
            if (i == -1 || (i >= 1 && last_line)) {
                done = true;
                break;
            }
        }
        if (done)
            break;
    }
    return w.p;
}

// Each count steps back once, skips white space, then runs to the start of the word found. From
// the b of baz in "foo.bar baz" (8) it passes the blank, runs back through bar to the "." at 3 and
// steps forward to 4.
std::optional<std::size_t> word_backward(const VimDocument& doc, std::size_t at,
                                         std::uint32_t count, VimWordKind kind)
{
    Walker w(doc, kind, at);
    for (std::uint32_t n = 0; n < count; ++n) {
        // The step comes first so that a cursor already on a word's start goes on to the word
        // before. Only a first count at position 0 fails; later ones stay at the start.
        if (w.dec() == -1)
            return n == 0 ? std::nullopt : std::optional(w.p);
        bool finished = false;
        while (w.cls() == 0) {
            // As going forward, an empty line is a stop of its own and uses up one count.
            if (w.at_empty_line()) {
                finished = true;
                break;
            }
            if (w.dec() == -1)
                return w.p;
        }
        if (finished)
            continue;
        const std::uint32_t c = w.cls();
        bool hit_start = false;
        while (w.cls() == c) {
            // At position 0 the run has no character before it, so p is already the word's start
            // and must not be stepped forward as below.
            if (w.dec() == -1) {
                hit_start = true;
                break;
            }
        }
        if (hit_start)
            return w.p;
        // The loop overshoots by one, onto the character before the word.
        w.inc();
    }
    return w.p;
}

// Each count runs one past the end of a word and steps back. From the last o of foo in "foo bar"
// (2), the step reaches the blank, the skip finds b at 4, the run ends at 7 and the step back
// gives 6.
std::optional<std::size_t> word_end(const VimDocument& doc, std::size_t at, std::uint32_t count,
                                    VimWordKind kind)
{
    Walker w(doc, kind, at);
    for (std::uint32_t n = 0; n < count; ++n) {
        const std::uint32_t start_class = w.cls();
        if (w.inc() == -1)
            return n == 0 ? std::nullopt : std::optional(w.p);
        // Still in the same word after one step: only its rest is left to run through. Otherwise
        // the cursor was on a word's last character or on white space, and the next word is
        // wanted.
        if (w.cls() == start_class && start_class != 0) {
            while (w.cls() == start_class)
                if (w.inc() == -1)
                    return n == 0 ? std::nullopt : std::optional(w.p);
        } else {
            // Unlike word_forward this skip does not rest on empty lines, as they have no word end
            // to land on.
            while (w.cls() == 0)
                if (w.inc() == -1)
                    return n == 0 ? std::nullopt : std::optional(w.p);
            const std::uint32_t c = w.cls();
            while (w.cls() == c)
                if (w.inc() == -1)
                    return n == 0 ? std::nullopt : std::optional(w.p);
        }
        w.dec();
    }
    return w.p;
}

// Each count leaves the current word backwards, then skips white space; the first character met is
// the last one of the word before. From the d of "ab\n  cd" (6) it passes c, the blanks and the
// line break and stops on b at 1.
std::optional<std::size_t> word_end_backward(const VimDocument& doc, std::size_t at,
                                             std::uint32_t count, VimWordKind kind)
{
    Walker w(doc, kind, at);
    for (std::uint32_t n = 0; n < count; ++n) {
        const std::uint32_t start_class = w.cls();
        if (w.dec() == -1)
            return n == 0 ? std::nullopt : std::optional(w.p);
        if (start_class != 0) {
            while (w.cls() == start_class)
                if (w.dec() == -1)
                    return w.p;
        }
        while (w.cls() == 0) {
            // An empty line ends the search, just as it stops the other walks between words.
            if (w.at_empty_line())
                break;
            if (w.dec() == -1)
                return w.p;
        }
    }
    return w.p;
}

// Finds the count-th `target` on the cursor's line, not counting the cursor's own character. Too
// few matches fail the whole motion, whatever was found before.
std::optional<std::size_t> find_in_line(const VimDocument& doc, std::size_t cursor,
                                        VimMotion motion, char32_t target, std::uint32_t count)
{
    const std::size_t line = vim_line_of(doc, cursor);
    const std::size_t start = doc.line_to_char(line);
    const std::size_t end = line_end(doc, line);
    const bool forward = motion == VimMotion::FindForward || motion == VimMotion::TillForward;
    const bool till = motion == VimMotion::TillForward || motion == VimMotion::TillBackward;
    std::size_t p = cursor;
    for (std::uint32_t n = 0; n < count; ++n) {
        for (;;) {
            if (forward ? p + 1 >= end : p <= start)
                return std::nullopt;
            p = forward ? p + 1 : p - 1;
            if (doc.char_at(p) == target)
                break;
        }
    }
    // Till stops one short, on the side it came from. With the target right beside the cursor this
    // gives the cursor's own position, which is a success and not a failure.
    if (till)
        p = forward ? p - 1 : p + 1;
    return p;
}

// Inside a double-quoted string of its line: an odd number of unescaped quotes before it.
bool in_quotes(const VimDocument& doc, std::size_t at, std::size_t line_start)
{
    // A backslash hides the character after it, so \" does not toggle. The character at `at` is
    // not read: an opening quote counts as outside, a closing one as inside.
    bool inside = false;
    bool escape = false;
    for (std::size_t p = line_start; p < at; ++p) {
        const char32_t c = doc.char_at(p);
        if (escape)
            escape = false;
        else if (c == U'\\')
            escape = true;
        else if (c == U'"')
            inside = !inside;
    }
    return inside;
}

bool escaped(const VimDocument& doc, std::size_t at, std::size_t line_start)
{
    // Backslashes escape each other in pairs, so only an odd run reaches the character at `at`: \(
    // is escaped, \\( is not.
    std::size_t slashes = 0;
    while (at > line_start && doc.char_at(at - 1) == U'\\') {
        ++slashes;
        --at;
    }
    return slashes % 2 == 1;
}

// Paragraphs start at empty lines; sections at a line starting with "{" (or "}" for the
// end-of-section moves) or a form feed.
bool starts_paragraph(const VimDocument& doc, std::size_t line, char32_t what)
{
    // With `what` 0 only a line of no characters is a boundary; a line of blanks is not. Section
    // searches pass a bracket, and for them empty lines are no boundary.
    if (doc.line_len_chars(line) == 0)
        return what == 0;
    const char32_t first = doc.char_at(doc.line_to_char(line));
    return first == U'\f' || (what != 0 && first == what);
}

bool is_sentence_end(char32_t c)
{
    return c == U'.' || c == U'!' || c == U'?';
}

bool is_sentence_closer(char32_t c)
{
    return c == U')' || c == U']' || c == U'"' || c == U'\'';
}

// A sentence ends at ".", "!" or "?", maybe followed by closing brackets and quotes, then a
// blank or the line end; empty lines and paragraph starts bound sentences as well.
std::optional<std::size_t> sentence(const VimDocument& doc, std::size_t cursor,
                                    std::uint32_t count, bool forward)
{
    Walker pos(doc, VimWordKind::Word, cursor);
    // 0 stands for a line end. Since incl and decl pass the cell after a line's text, a 0 after
    // them means an empty line or the end of the text.
    auto ch = [&](const Walker& w) -> char32_t {
        return w.at_line_end() ? 0 : doc.char_at(w.p);
    };
    // Steps that pass over the empty cell after a non-empty line.
    auto incl = [&](Walker& w) {
        int r = w.inc();
        if (r >= 1 && !w.at_empty_line() && w.at_line_end())
            r = w.inc();
        return r;
    };
    auto decl = [&](Walker& w) {
        int r = w.dec();
        if (r == 1 && !w.at_empty_line())
            r = w.dec();
        return r;
    };
    auto step = [&](Walker& w) { return forward ? incl(w) : decl(w); };
    auto paragraph_start = [&](const Walker& w) {
        const std::size_t line = vim_line_of(doc, w.p);
        return doc.line_to_char(line) == w.p && starts_paragraph(doc, line, 0);
    };
    bool noskip = false;
    for (std::uint32_t left = count; left-- > 0;) {
        bool found = false;
        if (ch(pos) == 0) {
            // A run of empty lines is passed as one boundary. Going forward, the text after it
            // starts a sentence and the count is done; going back, the scan goes on from the last
            // character before it.
            do {
                if (step(pos) == -1)
                    break;
            } while (ch(pos) == 0);
            found = forward;
        } else if (forward && paragraph_start(pos)) {
            const std::size_t line = vim_line_of(doc, pos.p);
            if (line == vim_last_line(doc))
                return std::nullopt;
            pos.p = doc.line_to_char(line + 1);
            found = true;
        } else if (!forward) {
            // Leaves the cursor's character, so that a cursor on a sentence's start looks for the
            // sentence before.
            decl(pos);
        }
        if (!found) {
            // Back over white space and punctuation to the sentence's last real character.
            bool found_dot = false;
            // Without this a backward scan would stop at once on the end it came from. In "One.
            // Two" a backward move from T goes over the blanks and the "." to e, then scans to 0.
            // A forward move from the blanks also backs up to e, then meets the "." again and
            // lands on T.
            for (char32_t c = ch(pos); is_blank(c) || is_sentence_end(c) || is_sentence_closer(c);
                 c = ch(pos)) {
                Walker before = pos;
                if (decl(before) == -1 ||
                    (forward && doc.line_len_chars(vim_line_of(doc, before.p)) == 0))
                    break;
                // One end mark is passed at most, so a row such as "..." is not walked over whole.
                if (found_dot)
                    break;
                if (is_sentence_end(c))
                    found_dot = true;
                const char32_t b = ch(before);
                if (is_sentence_closer(c) && !is_sentence_end(b) && !is_sentence_closer(b))
                    break;
                decl(pos);
            }
            const std::size_t start_line = vim_line_of(doc, pos.p);
            for (;;) {
                const char32_t c = ch(pos);
                if (c == 0 || paragraph_start(pos)) {
                    // The backward scan stopped on the boundary above the sentence, so the
                    // sentence starts one line below. In "a\n\nbc" from c it stops on the empty
                    // line at 2 and answers 3.
                    if (!forward && vim_line_of(doc, pos.p) != start_line)
                        pos.p = doc.line_to_char(vim_line_of(doc, pos.p) + 1);
                    break;
                }
                if (is_sentence_end(c)) {
                    Walker after = pos;
                    int r = 0;
                    // Closers after the mark belong to the sentence. What follows them decides:
                    // the "." in "3.14" ends nothing, because a digit comes next.
                    do {
                        r = after.inc();
                    } while (r != -1 && is_sentence_closer(ch(after)));
                    const char32_t next = ch(after);
                    if (r == -1 || next == U' ' || next == U'\t' || next == 0) {
                        pos.p = after.p;
                        // The sentence ended with its line, so the next one is looked for from the
                        // start of the line below.
                        if (ch(pos) == 0)
                            pos.inc();
                        break;
                    }
                }
                if (step(pos) == -1) {
                    // The text ran out. With counts still to do the motion fails; on the last
                    // count the edge is the answer, and noskip keeps leading blanks at the text's
                    // start from being skipped.
                    if (left > 0)
                        return std::nullopt;
                    noskip = true;
                    break;
                }
            }
        }
        while (!noskip && is_blank(ch(pos)))
            if (incl(pos) == -1)
                break;
    }
    return pos.p;
}

// Fails, moving nowhere, when the text ends before the last paragraph of the count starts.
std::optional<std::size_t> paragraph(const VimDocument& doc, std::size_t cursor,
                                     std::uint32_t count, bool forward, char32_t what)
{
    const std::size_t last = vim_last_line(doc);
    std::size_t line = vim_line_of(doc, cursor);
    for (std::uint32_t n = 0; n < count; ++n) {
        bool skipped = false;
        for (bool first = true;; first = false) {
            if (doc.line_len_chars(line) != 0)
                skipped = true;
            if (!first && skipped && starts_paragraph(doc, line, what))
                break;
            if (forward ? line >= last : line == 0) {
                if (n + 1 < count)
                    return std::nullopt;
                break;
            }
            line = forward ? line + 1 : line - 1;
        }
    }
    // Forward moves that end on the last line go to its last character: "a\nb" gives 2. The "}"
    // moves keep the line start.
    if (forward && line == last && what != U'}')
        return line_last_char(doc, line);
    return doc.line_to_char(line);
}

// The count-th bracket `open` (backwards) or `close` (forwards) that encloses the cursor.
std::optional<std::size_t> unmatched(const VimDocument& doc, std::size_t cursor,
                                     std::uint32_t count, char32_t open, char32_t close,
                                     bool forward)
{
    const std::size_t len = doc.len_chars();
    std::size_t p = cursor;
    std::optional<std::size_t> found;
    // Brackets inside strings are passed over unless the search starts in a string.
    auto quoted = [&](std::size_t at) {
        return in_quotes(doc, at, doc.line_to_char(doc.char_to_line(at)));
    };
    const bool cursor_quoted = quoted(cursor);
    for (std::uint32_t n = 0; n < count; ++n) {
        std::size_t depth = 0;
        for (;;) {
            if (forward ? p + 1 >= len : p == 0)
                return found;
            p = forward ? p + 1 : p - 1;
            const char32_t c = doc.char_at(p);
            // The quote test rescans the line from its start, so it comes last and runs for these
            // two brackets only.
            if ((c == open || c == close) && !cursor_quoted && quoted(p))
                continue;
            if (c == (forward ? open : close)) {
                ++depth;
            } else if (c == (forward ? close : open)) {
                if (depth == 0)
                    break;
                --depth;
            }
        }
        found = p;
    }
    return found;
}

bool is_open(char32_t c)
{
    return c == U'(' || c == U'[' || c == U'{';
}

// The 0 for other characters also serves as the test for "not a bracket" in vim_bracket_pair.
char32_t partner(char32_t c)
{
    switch (c) {
    case U'(': return U')';
    case U')': return U'(';
    case U'[': return U']';
    case U']': return U'[';
    case U'{': return U'}';
    case U'}': return U'{';
    default: return 0;
    }
}

} // namespace

std::size_t vim_line_first_nonblank(const VimDocument& doc, std::size_t line)
{
    std::size_t p = doc.line_to_char(line);
    const std::size_t end = line_end(doc, line);
    while (p < end && is_blank(doc.char_at(p)))
        ++p;
    // A line of blanks only gives its last blank, since `end` is no place for the cursor; an empty
    // line gives its start.
    return p == end && end > doc.line_to_char(line) ? end - 1 : p;
}

std::size_t vim_clamp_normal_cursor(const VimDocument& doc, std::size_t at)
{
    const std::size_t line = vim_line_of(doc, at);
    const std::size_t start = doc.line_to_char(line);
    // The upper bound is never below the lower one, which std::clamp requires, because
    // line_last_char falls back to the line start.
    return std::clamp(at, start, line_last_char(doc, line));
}

std::uint64_t vim_cursor_display_column(const VimDocument& doc, std::size_t at)
{
    const std::size_t line = vim_line_of(doc, at);
    const std::uint32_t tab = doc.tab_width();
    std::uint64_t column = 0;
    for (std::size_t p = doc.line_to_char(line); p < at; ++p)
        column += char_cells(doc.char_at(p), column, tab);
    // The loop gave the tab's first cell; its other cells are added here. In "a\tb" with width 8
    // the tab at 1 starts in cell 1 and the answer is 1 + 7 - 1 = 7.
    if (at < line_end(doc, line) && doc.char_at(at) == U'\t')
        column += char_cells(U'\t', column, tab) - 1;
    return column;
}

std::size_t vim_position_at_column(const VimDocument& doc, std::size_t line, std::uint64_t column)
{
    const std::uint32_t tab = doc.tab_width();
    std::uint64_t cells = 0;
    const std::size_t end = line_end(doc, line);
    for (std::size_t p = doc.line_to_char(line); p < end; ++p) {
        cells += char_cells(doc.char_at(p), cells, tab);
        // `cells` is now the first cell after this character, so the first p to exceed the column
        // covers it. A column in the middle of a tab or wide character gives that character.
        if (cells > column)
            return p;
    }
    return line_last_char(doc, line);
}

std::optional<std::size_t> vim_bracket_pair(const VimDocument& doc, std::size_t at,
                                            std::size_t max_lines)
{
    const std::size_t line = vim_line_of(doc, at);
    const std::size_t start = doc.line_to_char(line);
    const std::size_t end = line_end(doc, line);
    std::size_t p = at;
    // The cursor need not be on a bracket: the first one to its right on the same line is taken,
    // and without one the motion fails.
    while (p < end && partner(doc.char_at(p)) == 0)
        ++p;
    if (p >= end)
        return std::nullopt;
    const char32_t from = doc.char_at(p);
    const char32_t to = partner(from);
    const bool forward = is_open(from);
    // The starting bracket's own state is the measure for the others, so a pair is found inside a
    // string as well as outside.
    const bool from_escaped = escaped(doc, p, start);
    const bool from_quoted = in_quotes(doc, p, start);
    std::size_t depth = 0;
    std::size_t line_now = line;
    std::size_t line_start = start;
    const std::size_t len = doc.len_chars();
    for (;;) {
        if (forward) {
            if (++p >= len)
                return std::nullopt;
        } else {
            if (p == 0)
                return std::nullopt;
            --p;
        }
        const char32_t c = doc.char_at(p);
        if (c == U'\n' || (!forward && p < line_start)) {
            // Forwards, a line break leads into the next line.
            line_now = doc.char_to_line(p) + (forward ? 1 : 0);
            // The escape and quote tests read from line_start, so it must follow the scan onto
            // each new line. Quote state therefore starts afresh on every line.
            line_start = doc.line_to_char(line_now);
            const std::size_t distance = line_now > line ? line_now - line : line - line_now;
            if (distance > max_lines)
                return std::nullopt;
            continue;
        }
        if (c != from && c != to)
            continue;
        // An escaped bracket only pairs with an escaped one.
        if (escaped(doc, p, line_start) != from_escaped)
            continue;
        // Brackets in strings pair among themselves, not with code around them.
        if (in_quotes(doc, p, line_start) != from_quoted)
            continue;
        if (c == from) {
            ++depth;
        } else if (depth == 0) {
            return p;
        } else {
            --depth;
        }
    }
}

std::optional<VimMotionTarget> vim_motion_target(const VimDocument& doc, std::size_t cursor,
                                                 const VimMotionInput& in)
{
    using enum VimMotion;
    const std::size_t line = vim_line_of(doc, cursor);
    const std::size_t last = vim_last_line(doc);
    const std::size_t start = doc.line_to_char(line);
    // At least 1 from here on, so count - 1 cannot wrap.
    const std::uint32_t count = std::max<std::uint32_t>(in.count, 1);
    // Counted moves down stop at the last line; they fail only when already there.
    const std::size_t down = std::min<std::size_t>(line + count - 1, last);
    auto set = [](std::size_t p) { return VimMotionTarget{p, VimColumnRule::Set}; };
    auto to_line = [&](std::size_t target) -> VimMotionTarget {
        return {vim_line_first_nonblank(doc, std::min(target, last)), VimColumnRule::Set};
    };
    // Keep leaves the remembered column alone, so a short line does not lose it: from the d in
    // "abcd\nxy\nefgh", going down twice passes y and reaches h.
    auto vertical = [&](std::size_t target) -> VimMotionTarget {
        const std::size_t p = in.desired_line_end
                                  ? line_last_char(doc, target)
                                  : vim_position_at_column(doc, target, in.desired_column);
        return {p, VimColumnRule::Keep};
    };
    switch (in.motion) {
    case Left:
        if (cursor <= start)
            return std::nullopt;
        return set(cursor - std::min<std::size_t>(count, cursor - start));
    case Right: {
        const std::size_t last_char = line_last_char(doc, line);
        if (cursor >= last_char)
            return std::nullopt;
        return set(std::min<std::size_t>(cursor + count, last_char));
    }
    case BackspaceLeft:
    case SpaceRight: {
        // These two wrap over line ends, each line break counting as one step.
        Walker w(doc, VimWordKind::Word, cursor);
        const bool forward = in.motion == SpaceRight;
        bool moved = false;
        for (std::uint32_t n = 0; n < count; ++n) {
            const std::size_t before = w.p;
            if (forward) {
                // A step that reaches the end position is undone and ends the count; the steps
                // before it stand.
                if (w.inc() == -1 || w.p >= w.last) {
                    w.p = before;
                    break;
                }
                // The cell after a line's text is no place to rest, so the same count goes on to
                // the next line. An empty line's break is one, and the walk stays there.
                if (w.at_line_end() && !w.at_empty_line() && w.inc() == -1) {
                    w.p = before;
                    break;
                }
            } else {
                if (w.dec() == -1)
                    break;
                if (w.at_line_end() && !w.at_empty_line())
                    w.dec();
            }
            moved = true;
        }
        if (!moved)
            return std::nullopt;
        return set(w.p);
    }
    case LineStart:
        return set(start);
    case FirstNonBlank:
        return set(vim_line_first_nonblank(doc, line));
    case LineEnd: {
        if (count > 1 && line >= last)
            return std::nullopt;
        // The LineEnd rule makes later vertical moves stick to line ends, whatever the line
        // lengths.
        return VimMotionTarget{line_last_char(doc, down), VimColumnRule::LineEnd};
    }
    case LastNonBlank: {
        if (count > 1 && line >= last)
            return std::nullopt;
        const std::size_t target = down;
        std::size_t p = line_last_char(doc, target);
        const std::size_t s = doc.line_to_char(target);
        // Stops at the line start, so a line of blanks only gives its first position.
        while (p > s && is_blank(doc.char_at(p)))
            --p;
        return set(p);
    }
    case Column:
        // The count is 1-based and display columns are 0-based: 3 on "abcdefg" asks for column 2
        // and gives c.
        return set(vim_position_at_column(doc, line, count - 1));
    case FindForward:
    case FindBackward:
    case TillForward:
    case TillBackward: {
        const auto p = find_in_line(doc, cursor, in.motion, in.character, count);
        if (!p)
            return std::nullopt;
        return set(*p);
    }
    case Up:
    case ScreenUp:
        if (line == 0)
            return std::nullopt;
        return vertical(line - std::min<std::size_t>(count, line));
    case Down:
    case ScreenDown:
        if (line >= last)
            return std::nullopt;
        return vertical(std::min<std::size_t>(line + count, last));
    case PrevLineStart:
        if (line == 0)
            return std::nullopt;
        return to_line(line - std::min<std::size_t>(count, line));
    case NextLineStart:
        if (line >= last)
            return std::nullopt;
        return to_line(line + count);
    case CountLineStart:
        if (count > 1 && line >= last)
            return std::nullopt;
        return to_line(down);
    case DocumentStart:
        return to_line(in.has_count ? count - 1 : 0);
    case GotoLine:
    case DocumentEnd:
        // has_count tells no count from a count of 1, which `count` alone cannot: without one this
        // goes to the last line, with 1 to the first.
        return to_line(in.has_count ? count - 1 : last);
    case MatchPair: {
        if (in.has_count) {
            if (count > 100)
                return std::nullopt;
            const std::size_t lines = last + 1;
            // A count is a percentage of the lines, rounded up: 50 of 4 lines is (200 + 99) / 100
            // - 1 = 1, the second line. With at least one line the quotient is 1 or more, so the
            // subtraction cannot wrap.
            return to_line((count * lines + 99) / 100 - 1);
        }
        const auto p = vim_bracket_pair(doc, cursor, SIZE_MAX);
        if (!p)
            return std::nullopt;
        return set(*p);
    }
    case WindowTop:
        return to_line(std::min(in.view_top + count - 1, in.view_bottom));
    case WindowMiddle:
        // A text that ends inside the view is halved at its last line. Rows 0 to 5 give row 2.
        // view_top must not lie past that line, or the subtraction wraps.
        return to_line(in.view_top + (std::min(in.view_bottom, last) - in.view_top) / 2);
    case WindowBottom:
        // Counts up from the bottom row but not above view_top; this needs view_bottom >=
        // view_top.
        return to_line(in.view_bottom - std::min<std::size_t>(count - 1, in.view_bottom - in.view_top));
    case WordForward:
    case BigWordForward:
    case WordBackward:
    case BigWordBackward:
    case WordEnd:
    case BigWordEnd:
    case WordEndBackward:
    case BigWordEndBackward: {
        const bool big = in.motion == BigWordForward || in.motion == BigWordBackward ||
                         in.motion == BigWordEnd || in.motion == BigWordEndBackward;
        const VimWordKind kind = big ? VimWordKind::BigWord : VimWordKind::Word;
        std::optional<std::size_t> p;
        if (in.motion == WordForward || in.motion == BigWordForward)
            p = word_forward(doc, cursor, count, kind);
        else if (in.motion == WordBackward || in.motion == BigWordBackward)
            p = word_backward(doc, cursor, count, kind);
        else if (in.motion == WordEnd || in.motion == BigWordEnd)
            p = word_end(doc, cursor, count, kind);
        else
            p = word_end_backward(doc, cursor, count, kind);
        if (!p)
            return std::nullopt;
        // The walk may have ended on a line break or at the text's end; the cursor goes back to
        // the line's last character.
        return set(vim_clamp_normal_cursor(doc, *p));
    }
    case ParagraphBackward:
    case ParagraphForward:
    case SectionBackward:
    case SectionForward:
    case SectionEndBackward:
    case SectionEndForward: {
        const bool forward = in.motion == ParagraphForward || in.motion == SectionForward ||
                             in.motion == SectionEndForward;
        char32_t what = 0;
        if (in.motion == SectionBackward || in.motion == SectionForward)
            what = U'{';
        else if (in.motion == SectionEndBackward || in.motion == SectionEndForward)
            what = U'}';
        const auto p = paragraph(doc, cursor, count, forward, what);
        if (!p)
            return std::nullopt;
        // Section moves land on the line's first non-blank; paragraph moves where they stop.
        if (what != 0)
            return set(vim_line_first_nonblank(doc, vim_line_of(doc, *p)));
        return set(*p);
    }
    case SentenceBackward:
    case SentenceForward: {
        const auto p = sentence(doc, cursor, count, in.motion == SentenceForward);
        if (!p)
            return std::nullopt;
        return set(vim_clamp_normal_cursor(doc, *p));
    }
    case UnmatchedParenBackward:
    case UnmatchedBraceBackward:
    case UnmatchedParenForward:
    case UnmatchedBraceForward: {
        const bool paren = in.motion == UnmatchedParenBackward || in.motion == UnmatchedParenForward;
        const bool forward = in.motion == UnmatchedParenForward || in.motion == UnmatchedBraceForward;
        const auto p = unmatched(doc, cursor, count, paren ? U'(' : U'{', paren ? U')' : U'}',
                                 forward);
        if (!p)
            return std::nullopt;
        return set(*p);
    }
    // Without soft wrap a screen row is the line; the view does not scroll sideways here.
    case ScreenLineStart:
        return set(start);
    case ScreenFirstNonBlank:
        return set(vim_line_first_nonblank(doc, line));
    case ScreenLineEnd:
        // Columns start at 0, so the default 80 asks for column 79; a shorter line gives its last
        // character.
        return set(vim_position_at_column(doc, line, in.view_columns - 1));
    case ScreenMiddle:
        return set(vim_position_at_column(doc, line, in.view_columns / 2));
    default:
        return std::nullopt;
    }
}

} // namespace quorv::vim
