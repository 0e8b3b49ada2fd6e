/*
 * Translates the pattern blocks of a grammar file, one instruction per line, into bytecode
 * appended to one shared buffer. assemble_patterns() walks the blocks and hands each to pattern(),
 * which writes an opcode and then its operands in a fixed order. Targets are absolute 16-bit
 * offsets into that buffer, low byte first. Labels are settled at the end of their own block,
 * while references to patterns not yet placed are queued and filled in after the last block. A
 * failure ends the work at once and leaves the half-written code in the buffer.
 */
#include "welk-hl/bytecode.h"
#include "welk-hl/tools/asm/file_assembler.h"

#include <algorithm>
#include <charconv>

namespace welk::hl::assembler::detail {

bool FileAssembler::assemble_patterns()
{
    // Pattern names get their offsets first, so that patterns may name each other in any order.
    std::vector<std::uint8_t>& code = m_pool.pool.patterns;
    // The buffer may already hold code, and then the guard byte is there too. Because of it no
    // pattern starts at 0, so a recorded offset of 0 can also mean "not placed yet".
    if (code.empty())
        code.push_back(0xFF); // offset 0 is "no pattern": it never matches
    for (const auto& [first, name] : m_pattern_blocks) {
        // The search for the closing line has no bound of its own, so each block must be known to
        // have an "end" line before this runs.
        std::size_t last = first + 1;
        while (m_lines[last].tokens[0].text != "end")
            ++last;
        if (!pattern(first, last, name))
            return false;
    }
    // References to patterns that came later in the file are filled in now that all are placed.
    for (const auto& [at, name] : m_later_patterns) {
        // The name now has its real offset, which goes over the two zero bytes left in its place:
        // 0x0123 is stored as 23 01. The queued positions still hold because the code before them
        // has not moved.
        const std::uint16_t target = m_patterns[name];
        code[at] = static_cast<std::uint8_t>(target);
        code[at + 1] = static_cast<std::uint8_t>(target >> 8);
    }
    return true;
}

// Reads only the lines strictly between first and last. Bytes go straight into the shared buffer,
// and operands whose offset is not known yet are written as zeros and noted as fixups.
bool FileAssembler::pattern(std::size_t first, std::size_t last, const std::string& name)
{
    std::vector<std::uint8_t>& code = m_pool.pool.patterns;
    // A start of 65535 still fits the 16-bit offset recorded below; one more would wrap to 0.
    if (code.size() > 65535)
        return fail(m_lines[first].number, "the family's patterns pass 64 KiB");
    // Recorded before the body is read, so that an instruction can refer back to its own pattern.
    m_patterns[name] = static_cast<std::uint16_t>(code.size());
    std::map<std::string, std::uint16_t, std::less<>> labels;
    // Two operand bytes waiting for an offset. A label with "@" in front names a pattern still to
    // be placed; others are looked up once the block is complete. The line is kept for the error
    // message.
    struct Fixup {
        std::size_t at;
        std::string label;
        std::size_t line;
    };
    std::vector<Fixup> fixups;
    for (std::size_t n = first + 1; n < last; ++n) {
        const Line& line = m_lines[n];
        Tokens t = line.tokens;
        std::string op = t[0].text;
        // A label may stand alone or in front of an instruction, and takes the offset of the next
        // byte to be written. A lone ":" is not a label.
        if (op.size() > 1 && op.back() == ':') {
            labels[op.substr(0, op.size() - 1)] = static_cast<std::uint16_t>(code.size());
            t = t.subspan(1);
            if (t.empty())
                continue;
            op = t[0].text;
        }
        // Index of the next unread token. The helpers below advance it past each operand they
        // take, so the order in which they are called is the order of the source.
        std::size_t i = 1;
        const auto need = [&](std::size_t count) {
            // After the two marks of "capture 0 1", i is 3 and t.size() is 3, so need(1) reports 1
            // more operand.
            if (t.size() < i + count)
                return fail(line.number, fmt::format("\"{}\" needs {} more operand(s)", op,
                                                     i + count - t.size()));
            return true;
        };
        const auto u8 = [&](std::uint8_t v) {
            code.push_back(v);
        };
        const auto num = [&](unsigned max) -> bool {
            if (!need(1))
                return false;
            const auto v = number(line.number, t[i++], max);
            if (v)
                u8(*v);
            return v.has_value();
        };
        const auto mark = [&] {
            return num(15);
        };
        const auto cls = [&]() -> bool {
            if (!need(1))
                return false;
            const auto c = class_ref(line.number, t[i++]);
            if (c)
                u8(*c);
            return c.has_value();
        };
        const auto str = [&]() -> bool {
            if (!need(1))
                return false;
            // string_ref answers a plain byte even when it fails, so the outcome has to be read
            // from failed().
            u8(string_ref(line.number, t[i++].text));
            return !failed();
        };
        const auto target = [&]() -> bool {
            if (!need(1))
                return false;
            const Token& label = t[i++];
            // Names of other patterns win over labels of this block. The pattern's own name is
            // left to the fixups, where a label spelled alike is tried first and the pattern's
            // start second.
            if (auto p = m_patterns.find(label.text); p != m_patterns.end() && p->first != name) {
                u8(static_cast<std::uint8_t>(p->second));
                u8(static_cast<std::uint8_t>(p->second >> 8));
                // The other pattern has not been placed, so the two zero bytes just written are
                // noted for assemble_patterns() to fill in.
                if (p->second == 0)
                    fixups.push_back({code.size() - 2, "@" + label.text, line.number});
                return true;
            }
            fixups.push_back({code.size(), label.text, line.number});
            u8(0);
            u8(0);
            return true;
        };
        const auto byte = [&]() -> bool {
            if (!need(1))
                return false;
            const auto b = byte_value(line.number, t[i++]);
            if (b)
                u8(*b);
            return b.has_value();
        };
        const auto flag_words =
            [&](std::initializer_list<std::pair<const char*, std::uint8_t>> known) {
                // The words may come in any order. The first unknown one is left unread for the
                // caller. "escape x u braced" gives 1 | 2 | 8 = 11.
                std::uint8_t flags = 0;
                while (i < t.size()) {
                    const auto found = std::find_if(known.begin(), known.end(), [&](const auto& k) {
                        return t[i].text == k.first;
                    });
                    if (found == known.end())
                        break;
                    flags |= found->second;
                    ++i;
                }
                return flags;
            };
        bool ok = true;
        if (op == "re") {
            // The shorthand is compiled into this same buffer, so its instructions simply join
            // those of the lines around it.
            ok = need(1) && regex(line.number, t[i++].text);
        } else if (op == "match") {
            u8(pat_op::match);
        } else if (op == "lit" || op == "lit-nocase") {
            u8(op == "lit" ? pat_op::literal : pat_op::literal_folded);
            ok = str();
        } else if (op == "class") {
            u8(pat_op::cls);
            ok = cls();
        } else if (op == "repeat") {
            u8(pat_op::class_repeat);
            ok = cls() && num(255) && num(255);
        } else if (op == "any") {
            u8(pat_op::any);
        } else if (op == "assert") {
            u8(pat_op::assert_at);
            // The regex shorthand writes kind 1 directly for "$", so a change to these numbers has
            // to be made there too.
            static const std::map<std::string, std::uint8_t, std::less<>> kinds = {
                {"end", 0}, {"eol", 1}, {"start", 2}, {"blank", 3}};
            ok = need(1);
            if (ok) {
                const auto k = kinds.find(t[i].text);
                ok = k != kinds.end() || fail(line.number, "assert takes end, eol, start or blank");
                if (ok)
                    u8(k->second);
                ++i;
            }
        } else if (op == "split" || op == "commit" || op == "jump") {
            u8(op == "split" ? pat_op::split : op == "commit" ? pat_op::commit : pat_op::jump);
            ok = target();
        } else if (op == "look" || op == "not") {
            u8(pat_op::look);
            // The polarity byte comes before the target, which makes this instruction four bytes
            // long where split, commit and jump take three.
            u8(op == "not" ? 1 : 0);
            ok = target();
        } else if (op == "mark") {
            u8(pat_op::mark);
            ok = mark();
        } else if (op == "capture") {
            u8(pat_op::capture);
            // The && chain fixes the byte order and stops at the first bad operand, so need(1)
            // guards the style token read below.
            ok = mark() && mark() && need(1);
            if (ok) {
                const auto s = style(line.number, t[i++]);
                ok = s.has_value();
                if (ok) {
                    u8(*s);
                    u8(flag_words({{"trim", 1}}));
                }
            }
        } else if (op == "keyword") {
            u8(pat_op::capture_keyword);
            ok = mark() && mark() && mark() && mark() && need(2);
            if (ok) {
                const auto g = group_ref(line.number, t[i++]);
                // The style token is read only when the group was found, so a bad group does not
                // bring a second error with it.
                const auto s = g ? style(line.number, t[i++]) : std::nullopt;
                ok = g && s;
                if (ok) {
                    u8(*g);
                    u8(*s);
                    u8(flag_words({{"trim", 1}, {"required", 2}}));
                }
            }
        } else if (op == "embed") {
            // Each form fills three bytes after the two marks: a kind number from 0 to 3 and two
            // operands. "name" has one operand and pads with 0, so an embed is six bytes long in
            // each form.
            u8(pat_op::embed);
            ok = mark() && mark() && need(1);
            if (ok) {
                const std::string kind = t[i++].text;
                if (kind == "hook") {
                    ok = need(2);
                    if (ok) {
                        const auto e = m_embeds.find(t[i].text);
                        ok = e != m_embeds.end() ||
                             fail(line.number,
                                  fmt::format("\"{}\" is not in \"embeds\"", t[i].text));
                        if (ok) {
                            ++i;
                            const auto s = style(line.number, t[i++]);
                            ok = s.has_value();
                            if (ok) {
                                u8(0);
                                u8(e->second);
                                u8(*s);
                            }
                        }
                    }
                } else if (kind == "name") {
                    u8(1);
                    ok = str();
                    u8(0);
                } else if (kind == "named") {
                    u8(2);
                    ok = mark() && mark();
                } else if (kind == "mode") {
                    ok = need(2);
                    if (ok) {
                        const auto s = state_ref(line.number, t[i++]);
                        const auto st = s ? style(line.number, t[i++]) : std::nullopt;
                        ok = s && st;
                        if (ok) {
                            u8(3);
                            u8(*s);
                            u8(*st);
                        }
                    }
                } else {
                    ok = fail(line.number, "embed takes hook, name, named or mode");
                }
            }
        } else if (op == "balanced") {
            u8(pat_op::balanced);
            ok = byte() && byte();
            if (ok) {
                // The option words may come in any order but their bytes may not, so they are
                // collected first and then written as flags, stop class, skip class and skip
                // pattern. "skip C P stop K" gives flags 4 | 2 = 6, then K, C and the two bytes of
                // P. An optional part is present just when its flag bit is set.
                std::uint8_t flags = 0;
                std::optional<std::uint8_t> stop;
                std::optional<std::uint8_t> skip_class;
                std::optional<std::uint16_t> skip;
                std::string skip_name;
                while (ok && i < t.size() &&
                       (t[i].text == "strict" || t[i].text == "stop" || t[i].text == "skip")) {
                    const std::string word = t[i++].text;
                    if (word == "strict") {
                        flags |= 1;
                    } else if (word == "stop") {
                        flags |= 2;
                        ok = need(1) && (stop = class_ref(line.number, t[i++])).has_value();
                    } else {
                        flags |= 4;
                        ok = need(2) && (skip_class = class_ref(line.number, t[i++])).has_value();
                        if (ok) {
                            // Kept for the fixup, since an answer of 0 does not tell which pattern
                            // was meant.
                            skip_name = t[i].text;
                            ok = (skip = pattern_ref(line.number, t[i++])).has_value();
                        }
                    }
                }
                if (ok) {
                    u8(flags);
                    if (stop)
                        u8(*stop);
                    if (skip) {
                        u8(*skip_class);
                        u8(static_cast<std::uint8_t>(*skip));
                        u8(static_cast<std::uint8_t>(*skip >> 8));
                        // A pattern written later has no offset yet: placed once it has one.
                        if (*skip == 0)
                            fixups.push_back({code.size() - 2, "@" + skip_name, line.number});
                    }
                    ok = mark() && mark();
                }
            }
        } else if (op == "find") {
            u8(pat_op::find_literal);
            ok = str();
            if (ok) {
                // The flags go before the optional class here too: "past follow K" gives 4 | 2 =
                // 6, then K, then the mark.
                std::uint8_t flags = 0;
                std::optional<std::uint8_t> follow;
                while (ok && i < t.size() &&
                       (t[i].text == "nocase" || t[i].text == "past" || t[i].text == "follow")) {
                    const std::string word = t[i++].text;
                    if (word == "nocase")
                        flags |= 1;
                    else if (word == "past")
                        flags |= 4;
                    else {
                        flags |= 2;
                        ok = need(1) && (follow = class_ref(line.number, t[i++])).has_value();
                    }
                }
                if (ok) {
                    u8(flags);
                    if (follow)
                        u8(*follow);
                    ok = mark();
                }
            }
        } else if (op == "fence") {
            u8(pat_op::fence);
            ok = mark() && mark() && num(255) && mark() && mark();
        } else if (op == "closer") {
            u8(pat_op::closing_delimiter);
            ok = mark() && mark() && str() && byte();
            if (ok) {
                // The flag word sits between operands. When it is absent, the token is left for
                // the first of the two marks below.
                u8(flag_words({{"line", 1}}));
                ok = mark() && mark();
            }
        } else if (op == "heredoc") {
            u8(pat_op::heredoc_end);
            ok = mark() && mark();
            if (ok) {
                // Several flags may be joined, as in "spaces tabs" for 1 | 2 = 3; the first token
                // that is no flag is read as the next mark.
                u8(flag_words({{"spaces", 1}, {"tabs", 2}, {"prefix", 4}}));
                ok = mark() && mark();
            }
        } else if (op == "indented") {
            u8(pat_op::indented_block);
            ok = mark() && num(255) && num(255) && byte() && mark() && mark();
        } else if (op == "limit") {
            u8(pat_op::limit);
            ok = need(1);
            if (ok) {
                unsigned v = 0;
                const std::string& s = t[i++].text;
                ok = std::from_chars(s.data(), s.data() + s.size(), v).ptr == s.data() + s.size() &&
                     v < 65536;
                ok = ok || fail(line.number, "limit takes a number below 65536");
                // The limit is stored low byte first, like a target: 300 becomes 44 and 1.
                u8(static_cast<std::uint8_t>(v));
                u8(static_cast<std::uint8_t>(v >> 8));
            }
        } else if (op == "number") {
            u8(pat_op::number);
        } else if (op == "escape") {
            u8(pat_op::escape);
            u8(flag_words({{"x", 1}, {"u", 2}, {"U", 4}, {"braced", 8}, {"octal", 16}}));
        } else {
            ok = fail(line.number, fmt::format("unknown pattern instruction \"{}\"", op));
        }
        // Some helpers hand back a value even when they fail, so ok alone does not show every
        // error.
        if (!ok || failed())
            return false;
        // Leftover tokens are refused. This is also what catches a misspelt flag word at the end
        // of a line.
        if (i != t.size())
            return fail(line.number, fmt::format("unexpected \"{}\"", t[i].text));
    }
    // Resolved block by block against a local map, so labels are private to a pattern and two
    // patterns may use the same label names.
    for (const Fixup& f : fixups) {
        std::uint16_t target = 0;
        if (f.label.starts_with('@')) {
            m_later_patterns.emplace_back(f.at, f.label.substr(1));
            continue;
        } else if (auto l = labels.find(f.label); l != labels.end()) {
            target = l->second;
        } else if (auto p = m_patterns.find(f.label); p != m_patterns.end()) {
            // Reached when an instruction names its own pattern, which makes the target the
            // pattern's first byte.
            target = p->second;
        } else {
            return fail(f.line, fmt::format("unknown label or pattern \"{}\"", f.label));
        }
        code[f.at] = static_cast<std::uint8_t>(target);
        code[f.at + 1] = static_cast<std::uint8_t>(target >> 8);
    }
    // With exactly 65536 bytes the last one has offset 65535, the highest that a 16-bit target can
    // reach.
    if (code.size() > 65536)
        return fail(m_lines[first].number, "the family's patterns pass 64 KiB");
    return true;
}

} // namespace welk::hl::assembler::detail
