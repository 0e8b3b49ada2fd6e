/*
 * Prints a compiled language as text for people to read. disassemble writes the keyword tables,
 * the rules, the groups, each state with its dispatch table, and last the pattern code. The
 * numbers tie the sections together: groups list rule numbers, dispatch lines name groups by their
 * overall number, and a pattern offset such as @16 is found again at the start of a line in the
 * pattern listing. The helpers build strings from the finished program and change nothing in it.
 */
#include "welk-hl/vm/disassemble.h"

#include "welk-hl/language.h"
#include "welk-hl/vm/program.h"

#include <array>
#include <fmt/format.h>

namespace welk::hl {

namespace {

// Quotes the bytes so that the result stays on one line of ASCII. A quote or backslash gets a
// backslash, and bytes outside 0x20 to 0x7E become hex, so a newline shows as \x0a.
std::string printable(std::string_view bytes)
{
    std::string out = "\"";
    for (char c : bytes) {
        // Where char is signed, bytes from 0x80 up are negative; the cast makes the comparisons
        // and the hex digits come out right.
        const auto b = static_cast<unsigned char>(c);
        if (b == '"' || b == '\\')
            out += fmt::format("\\{}", c);
        else if (b >= 0x20 && b < 0x7F)
            out.push_back(c);
        else
            out += fmt::format("\\x{:02x}", b);
    }
    return out + "\"";
}

std::string byte_name(unsigned b)
{
    // Unlike printable, this gives a space as 0x20 and a quote as 0x22, since the name is printed
    // bare and would be hard to see or mistaken for a delimiter.
    if (b > 0x20 && b < 0x7F && b != '"')
        return std::string(1, static_cast<char>(b));
    return fmt::format("0x{:02x}", b);
}

std::string action_text(const Action& a)
{
    switch (a.kind) {
    case action_kind::none:
        return "none";
    case action_kind::go:
        return fmt::format("goto {}", a.target);
    case action_kind::push:
        // 255 is what read_action stores when the bytes give no return, so it is left out. Push 3
        // with return 1 reads "push 3 return 1".
        return a.ret == 255 ? fmt::format("push {}", a.target)
                            : fmt::format("push {} return {}", a.target, a.ret);
    case action_kind::pop:
        return fmt::format("pop {}", a.target);
    case action_kind::reset:
        return fmt::format("reset {}", a.target);
    case action_kind::leave_pop:
        return "leave-pop";
    case action_kind::leave_goto:
        return fmt::format("leave {}", a.target);
    default:
        // read_action accepts kinds it does not know, so they can arrive here and are shown by
        // number.
        return fmt::format("kind{} {}", a.kind, a.target);
    }
}

// Each part begins with a space, so the caller can append the result directly and a plain head
// adds nothing.
std::string head_text(const RuleHead& h)
{
    std::string out;
    if ((h.flags & head_flag::line_start) != 0)
        out += " line-start";
    if ((h.flags & head_flag::has_class) != 0)
        out += fmt::format(" {} class{}",
                           (h.flags & head_flag::negate_class) != 0 ? "not-after" : "after", h.cls);
    if (h.action.kind != action_kind::none)
        out += " -> " + action_text(h.action);
    return out;
}

// ref.index counts within the list of the rule's own kind and is not the rule number printed by
// disassemble. Options without a word of their own in the output can still be read from the
// printed flags.
std::string rule_text(const HighlightProgram& p, RuleRef ref)
{
    switch (ref.kind) {
    case rule_op::literal_set: {
        const LiteralSetRule& r = p.literal_set_rules[ref.index];
        std::string out = fmt::format("literals style{} flags{}", r.style, r.flags);
        for (std::string_view l : r.literals)
            out += " " + printable(l);
        return out + head_text(r.head);
    }
    case rule_op::word: {
        const WordRule& r = p.word_rules[ref.index];
        std::string out = fmt::format("word class{} keywords{} flags{} style{}", r.operand,
                                      r.keyword_group, r.rule_flags, r.style);
        for (const SpecialWord& s : r.special_words)
            out += fmt::format(" special {} {}", printable(s.word), action_text(s.action));
        for (std::uint8_t i = 0; i < r.follow_count; ++i) {
            // The order differs from the struct: the pattern offset and class come first, then
            // after "except" operand_a, which is a keyword group number or none_index.
            const FollowCheck& c = r.follow_checks[i];
            out += fmt::format(" check phase{} style{} @{} class{} except{}{}{}", c.mode, c.style,
                               c.pattern, c.operand_b, c.operand_a, c.flag_a ? " extend" : "",
                               c.flag_b ? " no-skip" : "");
        }
        return out + head_text(r.head);
    }
    case rule_op::number: {
        const NumberRule& r = p.number_rules[ref.index];
        return fmt::format("number flags{} suffix class{} @{}", r.flags, r.suffix_class,
                           r.suffix_pattern) +
               head_text(r.head);
    }
    case rule_op::quoted: {
        const QuotedRule& r = p.quoted_rules[ref.index];
        return fmt::format("string {} style{} flags{} escapes{} prefix {}", byte_name(r.quote),
                           r.style, r.flags, r.escape_flags, printable(r.prefix)) +
               head_text(r.head);
    }
    case rule_op::delimited: {
        const DelimitedRule& r = p.delimited_rules[ref.index];
        // Bit 1 separates the two forms, as it does in the decoder. The block form has open and
        // close and an empty list, the line form has just the list.
        std::string out = (r.flags & 1) != 0
                              ? fmt::format("comment block {} {}{}", printable(r.open),
                                            printable(r.close), (r.flags & 2) != 0 ? " nested" : "")
                              : std::string("comment line");
        for (std::string_view l : r.list)
            out += " " + printable(l);
        return out + head_text(r.head);
    }
    // Patterns can take the default because the decoder adds no other kind to rule_order; reserved
    // kinds are dropped there.
    default: {
        const PatternRule& r = p.pattern_rules[ref.index];
        return fmt::format("pattern @{}", r.pattern) + head_text(r.head);
    }
    }
}

// Explains one dispatch code. Codes below 12 have fixed meanings, and the ranges above are tested
// from low to high, so each test relies on the earlier ones having returned.
std::string code_text(const HighlightProgram& p, const ScanState& s, std::uint8_t code)
{
    static constexpr std::array<const char*, 12> names = {"skip",  "blank",     "text",    "eol",
                                                          "word",  "word-full", "pair",    "number",
                                                          "leave", "string0",   "string1", "entry"};
    if (code < names.size())
        return names[code];
    if (code <= dispatch::run_last)
        return fmt::format("run style{}", code - dispatch::run_first);
    if (code <= dispatch::single_last) {
        // The code gives the distance from the state's first style action, in an array that the
        // states share. The bound checked next is the end of that array, as the state does not
        // record how many actions it has.
        const std::size_t i = std::size_t{s.first_style_action} + code - dispatch::single_first;
        if (i >= p.style_actions.size())
            return "byte ?";
        const std::uint32_t v = p.style_actions[i];
        // Undoes the packing of the decoder: 0x01030205 is style 5 with push 3 return 1. The casts
        // to one byte cut off the higher fields.
        return fmt::format(
            "byte style{} -> {}", v & 0xFF,
            action_text({static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
                         static_cast<std::uint8_t>(v >> 24)}));
    }
    if (code <= dispatch::rule_last)
        return fmt::format("rule {}", code - dispatch::rule_first);
    // Adds the state's first group, so the number matches the groups section and not the state's
    // own count.
    return fmt::format("try group {}", s.first_group + code - dispatch::group_first);
}

/// Operand layout of each pattern opcode: b byte, w 16-bit, and the variable ones handled apart.
constexpr std::array<const char*, pat_op::count> pattern_ops = {"match",
                                                                "lit s",
                                                                "lit-nocase s",
                                                                "class c",
                                                                "repeat c b b",
                                                                "any",
                                                                "assert b",
                                                                "split w",
                                                                "commit w",
                                                                "jump w",
                                                                "look b w",
                                                                "mark b",
                                                                "capture b b b b",
                                                                "keyword b b b b b b b",
                                                                "embed b b b b b",
                                                                "balanced",
                                                                "find",
                                                                "fence b b b b b",
                                                                "closer b b s b b b b",
                                                                "heredoc b b b b b",
                                                                "indented b b b b b b",
                                                                "limit w",
                                                                "number",
                                                                "escape b"};

// Walks the pattern code from the first byte to the last without following jumps. An instruction's
// length comes from its operand layout alone, so a layout that does not match the real operands
// would throw off the lines after it.
std::string pattern_listing(const HighlightProgram& p)
{
    std::string out;
    const std::span<const std::uint8_t> code = p.pattern_program;
    std::size_t pc = 0;
    while (pc < code.size()) {
        const std::uint8_t op = code[pc];
        out += fmt::format("  @{:<5} ", pc);
        ++pc;
        // An opcode outside the table has no known operands, so one byte is consumed and the
        // listing goes on with the next.
        if (op >= pat_op::count) {
            out += fmt::format("fail ({})\n", op);
            continue;
        }
        // The table is indexed by opcode, so its order has to follow the numbering of pat_op. The
        // text before the space is the name, the rest holds one letter per operand: c is a class,
        // s a string.
        std::string_view layout = pattern_ops[op];
        const std::size_t space = layout.find(' ');
        out += std::string(layout.substr(0, space));
        std::string operands =
            space == std::string_view::npos ? "" : std::string(layout.substr(space + 1));
        // The length of this instruction depends on its third operand byte. Flag 2 adds a class,
        // flag 4 a class and a 16-bit offset, and two more bytes close it. With flags 6 the
        // operands take 3 + 1 + 3 + 2 = 9 bytes. The size test keeps the look ahead inside the
        // code.
        if (op == pat_op::balanced && pc + 3 <= code.size()) {
            const std::uint8_t flags = code[pc + 2];
            operands = "b b b";
            if ((flags & 2) != 0)
                operands += " c";
            if ((flags & 4) != 0)
                operands += " c w";
            operands += " b b";
        } else if (op == pat_op::find_literal && pc + 2 <= code.size()) {
            // Flag 2 in the second operand byte puts a class before the last byte, which makes
            // four operand bytes instead of three.
            operands = (code[pc + 1] & 2) != 0 ? "s b c b" : "s b b";
        }
        for (char kind : operands) {
            if (kind == ' ')
                continue;
            // Code cut off inside an instruction ends the line with the operands read so far.
            if (pc >= code.size())
                break;
            if (kind == 'w') {
                if (pc + 2 > code.size())
                    break;
                // The low byte comes first, as in the decoder, and the value is printed in
                // decimal: 34 12 gives @4660, the form in which a pattern rule prints its offset.
                out += fmt::format(" @{}", code[pc] | code[pc + 1] << 8);
                pc += 2;
            } else if (kind == 's') {
                const std::uint8_t s = code[pc++];
                out +=
                    s < p.strings.size() ? " " + printable(p.strings[s]) : fmt::format(" s{}", s);
            } else if (kind == 'c') {
                out += fmt::format(" class{}", code[pc++]);
            } else {
                out += fmt::format(" {}", code[pc++]);
            }
        }
        out += "\n";
    }
    return out;
}

} // namespace

std::string disassemble(const CompiledLanguage& language)
{
    const HighlightProgram& p = language.program();
    std::string out = fmt::format("language {}", language.name());
    for (const std::string& alias : language.aliases())
        out += " " + alias;
    out += fmt::format("\ninitial state {}\n\nkeyword tables:\n", p.initial_state);
    // The index printed here is the number a word rule shows after "keywords".
    for (std::size_t i = 0; i < p.word_tables.size(); ++i)
        out += fmt::format("  {}: {} slots, longest {}{}\n", i, p.word_tables[i].slots.size(),
                           p.word_tables[i].max_length,
                           p.word_tables[i].case_insensitive ? ", no case" : "");
    out += "\nrules:\n";
    for (std::size_t i = 0; i < p.rule_order.size(); ++i)
        out += fmt::format("  {}: {}\n", i, rule_text(p, p.rule_order[i]));
    out += "\ngroups:\n";
    for (std::size_t i = 0; i < p.rule_groups.size(); ++i) {
        out += fmt::format("  {}:", i);
        for (std::uint8_t r : p.rule_groups[i])
            out += fmt::format(" {}", r);
        out += "\n";
    }
    for (std::size_t n = 0; n < p.states.size(); ++n) {
        const ScanState& s = p.states[n];
        // The word-rule and string numbers count within the word and string rules, not in the
        // rules section. If rule 1 is the first word rule, it appears here as 0.
        out += fmt::format(
            "\nstate {}: style{} eol {} fallback {} number {} word-rule {} strings {} {}\n", n,
            s.default_style, action_text(s.eol_action), action_text(s.fallback_action),
            action_text(s.number_action), s.word_rule, s.string_rules[0], s.string_rules[1]);
        // Joins neighbouring bytes with the same code into one line, so 'a' to 'z' with code 4
        // print as "a-z" and "word". b is wider than a byte because it has to reach 256 to end the
        // loop.
        for (unsigned b = 0; b < 256;) {
            unsigned e = b;
            // The bound is tested before the next byte is looked up, so a run that ends at 255
            // does not read past the table.
            while (e + 1 < 256 && s.dispatch[e + 1] == s.dispatch[b])
                ++e;
            const std::string range = e == b ? byte_name(b) : byte_name(b) + "-" + byte_name(e);
            out += fmt::format("  {:<12} {}\n", range, code_text(p, s, s.dispatch[b]));
            b = e + 1;
        }
    }
    // The pattern code is taken whole from the record's pool, so this part can include patterns
    // that no rule of this language uses.
    out += "\npatterns of the family:\n" + pattern_listing(p);
    return out;
}

} // namespace welk::hl
