/*
 * Turns a LanguageRecord's compact bytes into the HighlightProgram that a CompiledLanguage owns.
 * compile_language first fills the program with word tables, class sets, strings and pattern code,
 * because the Decoder checks indices against the class sets while it reads. Decoder::run then
 * takes the rules and after them the states, so a state can name any rule by number but only a
 * state already decoded. Rules go into one list per kind, and rule_order maps a rule's number to
 * its kind and its place in that list. The first defect ends the decoding, and the half-filled
 * program is dropped with it.
 */
#include "welk-hl/language.h"
#include "welk-hl/vm/program.h"

#include <fmt/format.h>

namespace welk::hl {

// Reads one action of one, two or three bytes and moves the cursor past it; on a short input it
// returns nothing and leaves the cursor where it was. The explicit push exists only in the bytes:
// 06 03 01 comes out as a plain push to 3 with return 1. The other kinds leave 255 in the return
// slot, which stands for no return given. A kind byte unknown here is still taken as kind plus
// target.
std::optional<Action> read_action(std::span<const std::uint8_t> bytes, std::size_t& cursor)
{
    if (cursor >= bytes.size())
        return std::nullopt;
    const std::uint8_t kind = bytes[cursor];
    if (kind == action_kind::none || kind == action_kind::leave_pop) {
        ++cursor;
        return Action{kind, 0, 255};
    }
    if (kind == action_kind::push_explicit) {
        if (cursor + 3 > bytes.size())
            return std::nullopt;
        Action action{action_kind::push, bytes[cursor + 1], bytes[cursor + 2]};
        cursor += 3;
        return action;
    }
    if (cursor + 2 > bytes.size())
        return std::nullopt;
    Action action{kind, bytes[cursor + 1], 255};
    cursor += 2;
    return action;
}

CompiledLanguage::CompiledLanguage(std::string name, std::vector<std::string> aliases,
                                   std::unique_ptr<HighlightProgram> program)
    : m_name(std::move(name))
    , m_aliases(std::move(aliases))
    , m_program(std::move(program))
{
}

// Defined where HighlightProgram is a complete type, which unique_ptr needs in order to delete it.
CompiledLanguage::~CompiledLanguage() = default;

namespace {

/// One forward pass over the bytecode (and, for shared rules, over the pool's shared rules).
/// The first defect is kept with its offset; every later read then answers zero.
class Decoder {
public:
    Decoder(const LanguageRecord& record, HighlightProgram& program)
        : m_record(record)
        , m_program(program)
    {
    }

    quorv::Result<void> run();

private:
    // A read position over one byte source. The name in where goes into the failure text, since a
    // shared rule is read from other bytes than the rest of the record.
    struct Cursor {
        std::span<const std::uint8_t> bytes;
        std::size_t at = 0;
        const char* where = "bytecode";
    };

    // The message doubles as the failed flag, so the first one stays and later ones are ignored.
    // Nothing is thrown: reading goes on, and code that uses a decoded value as an index has to
    // test failed() first.
    void fail(const Cursor& c, std::string_view why)
    {
        if (m_failure.empty())
            m_failure = fmt::format("{} offset {}: {}", c.where, c.at, why);
    }
    bool failed() const { return !m_failure.empty(); }

    std::uint8_t byte(Cursor& c)
    {
        if (c.at >= c.bytes.size()) {
            fail(c, "read past the end");
            return 0;
        }
        return c.bytes[c.at++];
    }
    std::uint16_t u16(Cursor& c)
    {
        // The low byte is read in a statement of its own because the operands of | have no fixed
        // order of evaluation. Bytes 34 12 give 0x1234.
        const std::uint8_t low = byte(c);
        return static_cast<std::uint16_t>(low | byte(c) << 8);
    }
    Action action(Cursor& c)
    {
        if (auto decoded = read_action(c.bytes, c.at))
            return *decoded;
        fail(c, "action runs past the end");
        // read_action leaves the cursor in place when it fails, so it is moved to the end here and
        // the reads that follow yield zero.
        c.at = c.bytes.size();
        return {};
    }
    std::string_view string(Cursor& c)
    {
        const std::uint8_t index = byte(c);
        if (index >= m_record.pool->strings.size()) {
            fail(c, "string index out of range");
            return {};
        }
        return m_record.pool->strings[index];
    }
    // Reads a class number and checks it against the class sets copied from the pool. With
    // none_allowed, none_index passes through as the mark for no class. A bad index is still
    // returned, and the recorded failure is what stops the compile.
    std::uint8_t class_index(Cursor& c, bool none_allowed)
    {
        const std::uint8_t index = byte(c);
        if (index == none_index && none_allowed)
            return index;
        if (index >= m_program.class_sets.size())
            fail(c, "class index out of range");
        return index;
    }
    std::uint8_t rule_index(Cursor& c)
    {
        const std::uint8_t index = byte(c);
        if (index >= m_program.rule_order.size())
            fail(c, "rule index out of range");
        return index;
    }
    std::uint8_t earlier_state(Cursor& c, std::uint8_t number)
    {
        // A state is appended once it is fully decoded, so the size of the list is the number of
        // the state now being read. State 0 can therefore copy from nothing, and state 2 from 0 or
        // 1.
        if (number >= m_program.states.size())
            fail(c, "copy from a state that does not come earlier");
        return number;
    }

    RuleHead head(Cursor& c, bool shared);
    void rule(Cursor& bytecode);
    void rule_body(Cursor& c, std::uint8_t kind, bool shared, std::optional<Action> outer);
    void state(Cursor& c);

    const LanguageRecord& m_record;
    HighlightProgram& m_program;
    std::string m_failure;
};

RuleHead Decoder::head(Cursor& c, bool shared)
{
    RuleHead head;
    head.flags = byte(c);
    if ((head.flags & head_flag::has_class) != 0)
        head.cls = class_index(c, false);
    // A shared rule carries no action bytes even if its flag is set; its action comes from the
    // bytecode that refers to it. Reading one here would shift the rest of the shared rule.
    if (!shared && (head.flags & head_flag::has_action) != 0)
        head.action = action(c);
    return head;
}

// Decodes a rule written in place or a reference to one in the pool. A reference is a 16-bit
// offset, with an action after it for shared_with_action, and the bytecode cursor moves past these
// bytes alone. The body is read through a second cursor by rule_body, not by this method, so a
// shared rule cannot refer to another one.
void Decoder::rule(Cursor& bytecode)
{
    const std::uint8_t op = byte(bytecode);
    if (op == rule_op::shared || op == rule_op::shared_with_action) {
        const std::uint16_t offset = u16(bytecode);
        std::optional<Action> outer;
        if (op == rule_op::shared_with_action)
            outer = action(bytecode);
        Cursor shared{m_record.pool->shared_rules, offset, "shared rules"};
        const std::uint8_t kind = byte(shared);
        // Passing a default Action when none was given keeps the optional engaged, so a shared
        // rule's action is set from here in both cases.
        rule_body(shared, kind, true, outer.value_or(Action{}));
        return;
    }
    rule_body(bytecode, op, false, std::nullopt);
}

void Decoder::rule_body(Cursor& c, std::uint8_t kind, bool shared, std::optional<Action> outer)
{
    RuleHead h = head(c, shared);
    if (outer)
        h.action = *outer;
    // Stores a finished rule in the list of its kind and gives it the next rule number. The size
    // is checked before the cast because the place in the list is kept in one byte, and it is
    // taken before the push so that it names the new element.
    auto append = [&](auto& list, auto&& record) {
        if (list.size() >= 256) {
            fail(c, "more than 256 rules of one kind");
            return;
        }
        record.head = h;
        m_program.rule_order.push_back({kind, static_cast<std::uint8_t>(list.size())});
        list.push_back(std::move(record));
    };
    switch (kind) {
    case rule_op::literal_set: {
        LiteralSetRule r;
        r.style = clamp_style(byte(c));
        r.flags = byte(c);
        const std::uint8_t count = byte(c);
        for (std::uint8_t i = 0; i < count && !failed(); ++i)
            r.literals.push_back(string(c));
        if ((r.flags & 4) != 0)
            r.follow_class = class_index(c, true);
        append(m_program.literal_set_rules, std::move(r));
        break;
    }
    case rule_op::word: {
        WordRule r;
        // The flags decide which optional parts follow, and they must be read in this order: 8 a
        // style, 16 special words, 32 the special style and action. The top two bits count the
        // follow checks, up to three. Flags 0x48 mean a style and one check, as 0x48 >> 6 is 1.
        r.rule_flags = byte(c);
        r.operand = class_index(c, true);
        r.keyword_group = byte(c);
        if (r.keyword_group != none_index) {
            if (r.keyword_group >= m_record.keyword_groups.size())
                fail(c, "keyword group index out of range");
            else
                r.case_insensitive = m_record.keyword_groups[r.keyword_group].case_insensitive;
        }
        if ((r.rule_flags & 8) != 0)
            r.style = clamp_style(byte(c));
        if ((r.rule_flags & 16) != 0) {
            const std::uint8_t count = byte(c);
            for (std::uint8_t i = 0; i < count && !failed(); ++i) {
                SpecialWord special{string(c), {}};
                special.action = action(c);
                if (!special.word.empty())
                    r.special_filter.add(special_filter_bit(special.word, r.case_insensitive != 0));
                r.special_words.push_back(special);
            }
        }
        if ((r.rule_flags & 32) != 0) {
            r.special_style = clamp_style(byte(c));
            r.special_action = action(c);
        }
        r.follow_count = static_cast<std::uint8_t>(r.rule_flags >> 6);
        for (std::uint8_t i = 0; i < r.follow_count && !failed(); ++i) {
            FollowCheck& check = r.follow_checks[i];
            // One byte packs three fields: 0x06 gives mode 2, flag_a 1 and flag_b 0.
            const std::uint8_t flags = byte(c);
            check.mode = flags & 3;
            check.flag_a = (flags >> 2) & 1;
            check.flag_b = (flags >> 3) & 1;
            check.style = clamp_style(byte(c));
            check.operand_a = byte(c);
            if (check.operand_a != none_index && check.operand_a >= m_record.keyword_groups.size())
                fail(c, "keyword group index out of range");
            check.operand_b = class_index(c, true);
            check.pattern = u16(c);
        }
        append(m_program.word_rules, std::move(r));
        break;
    }
    case rule_op::number: {
        NumberRule r;
        r.flags = byte(c);
        if ((r.flags & 2) != 0) {
            r.suffix_class = class_index(c, true);
            r.suffix_pattern = u16(c);
        }
        append(m_program.number_rules, std::move(r));
        break;
    }
    case rule_op::quoted: {
        QuotedRule r;
        r.quote = byte(c);
        r.style = clamp_style(byte(c));
        r.flags = byte(c);
        if ((r.flags & 16) != 0)
            r.prefix = string(c);
        if ((r.flags & 64) != 0)
            r.escape_flags = byte(c);
        // Derived from the quote byte and the flags, not stored in the bytecode, so both have to
        // be read by now.
        r.quote_mask = quote_mask_for(r.quote, r.flags);
        append(m_program.quoted_rules, std::move(r));
        break;
    }
    case rule_op::delimited: {
        DelimitedRule r;
        r.flags = byte(c);
        if ((r.flags & 1) != 0) {
            r.open = string(c);
            r.close = string(c);
        } else {
            // The line form is a count and that many string indices; the block form above has
            // exactly two strings and no count.
            const std::uint8_t count = byte(c);
            for (std::uint8_t i = 0; i < count && !failed(); ++i)
                r.list.push_back(string(c));
        }
        append(m_program.delimited_rules, std::move(r));
        break;
    }
    case rule_op::pattern: {
        PatternRule r;
        r.pattern = u16(c);
        append(m_program.pattern_rules, std::move(r));
        break;
    }
    default:
        // Reserved kinds: the header is consumed and nothing is added, so the following rules
        // take the freed index.
        break;
    }
}

// Decodes one state. Its flag byte announces the optional parts, which are read in a fixed order;
// the style actions, the groups and the dispatch table follow in every state. Counts with the high
// bit set carry no data of their own: the low seven bits name an earlier state whose data is
// reused. The new state is appended only if nothing failed.
void Decoder::state(Cursor& c)
{
    HighlightProgram& p = m_program;
    ScanState s;
    const std::uint8_t flags = byte(c);
    if ((flags & state_flag::default_style) != 0)
        s.default_style = clamp_style(byte(c));
    if ((flags & state_flag::eol_action) != 0)
        s.eol_action = action(c);
    if ((flags & state_flag::fallback_action) != 0)
        s.fallback_action = action(c);
    if ((flags & state_flag::word_rule) != 0) {
        const std::uint8_t index = rule_index(c);
        // The bytecode gives a rule number, while the state keeps the place in word_rules. If rule
        // 1 is the first word rule, 0 is stored. A number that names another kind of rule leaves
        // the field at its default.
        if (!failed() && p.rule_order[index].kind == rule_op::word)
            s.word_rule = p.rule_order[index].index;
    }
    const auto new_table = [&] {
        // Tables lie end to end in one array and a state keeps the offset of its own. The limit
        // allows 255 tables, the last at offset 65024, so 65535 never becomes a real offset and
        // can mark a state without a table.
        if (p.byte_tables.size() + 256 > 65535) {
            fail(c, "byte tables pass 64 KiB");
            return;
        }
        s.byte_table = static_cast<std::uint16_t>(p.byte_tables.size());
        p.byte_tables.resize(p.byte_tables.size() + 256, 0);
    };
    if ((flags & state_flag::lookahead) != 0) {
        s.lookahead_class = class_index(c, true);
        const std::uint8_t t = byte(c);
        if ((t & 128) != 0) {
            const std::uint8_t from = earlier_state(c, t & 127);
            if (failed())
                return;
            // Copies the offset, not the 256 bytes, so both states look at the same table.
            s.byte_table = p.states[from].byte_table;
        } else {
            new_table();
            for (std::uint8_t i = 0; i < t && !failed(); ++i) {
                const std::uint8_t at = byte(c);
                const std::uint8_t value = byte(c);
                if (!failed())
                    p.byte_tables[s.byte_table + at] = value;
            }
        }
    }
    if (failed())
        return;
    if ((flags & state_flag::byte_entries) != 0) {
        const std::uint8_t e = byte(c);
        if ((e & 128) != 0) {
            const std::uint8_t from = earlier_state(c, e & 127);
            if (failed())
                return;
            // The table holds entry numbers counted from first_byte_entry, so the two are taken
            // together from the same state.
            s.byte_table = p.states[from].byte_table;
            s.first_byte_entry = p.states[from].first_byte_entry;
        } else {
            // Lookahead values and entry numbers use the same table; a new one is made only if the
            // lookahead part has not set one.
            if (s.byte_table == 65535)
                new_table();
            s.first_byte_entry = static_cast<std::uint16_t>(p.byte_entries.size());
            for (std::uint8_t j = 0; j < e && !failed(); ++j) {
                const std::uint8_t at = byte(c);
                ByteEntry entry;
                entry.next_class = class_index(c, true);
                entry.group = byte(c);
                entry.style = clamp_style(byte(c));
                entry.action = action(c);
                if (failed())
                    return;
                // The entry's number within this state is stored, not its place in byte_entries,
                // so the value fits in a byte however many entries earlier states have added.
                p.byte_tables[s.byte_table + at] = j;
                p.byte_entries.push_back(entry);
            }
        }
    }
    if ((flags & state_flag::string_rules) != 0) {
        const std::uint8_t count = byte(c);
        if (count > 2)
            fail(c, "more than two continued strings");
        for (std::uint8_t i = 0; i < std::min<std::uint8_t>(count, 2) && !failed(); ++i) {
            const std::uint8_t index = rule_index(c);
            if (!failed() && p.rule_order[index].kind == rule_op::quoted)
                s.string_rules[i] = p.rule_order[index].index;
        }
    }
    if ((flags & state_flag::number) != 0) {
        const std::uint8_t g = byte(c);
        if ((g & 1) != 0)
            s.number_action = action(c);
        if ((g & 2) != 0) {
            s.number_suffix_class = class_index(c, true);
            s.number_suffix_pattern = u16(c);
        }
    }
    const std::uint8_t pcount = byte(c);
    if ((pcount & 128) != 0) {
        const std::uint8_t from = earlier_state(c, pcount & 127);
        if (failed())
            return;
        s.first_style_action = p.states[from].first_style_action;
    } else {
        // Only the start of the block is kept. The dispatch code of a byte supplies the distance
        // from it.
        s.first_style_action = static_cast<std::uint16_t>(p.style_actions.size());
        for (std::uint8_t i = 0; i < pcount && !failed(); ++i) {
            const std::uint8_t st = clamp_style(byte(c));
            const Action a = action(c);
            // Style, kind, target and return are packed from the low byte up. Style 5 with push 3
            // return 1 becomes 0x01030205, and code_text in the disassembler unpacks it the same
            // way.
            p.style_actions.push_back(st | std::uint32_t{a.kind} << 8 |
                                      std::uint32_t{a.target} << 16 | std::uint32_t{a.ret} << 24);
        }
    }
    const std::uint8_t q = byte(c);
    if ((q & 128) != 0) {
        const std::uint8_t from = earlier_state(c, q & 127);
        if (failed())
            return;
        s.first_group = p.states[from].first_group;
    } else {
        s.first_group = static_cast<std::uint16_t>(p.rule_groups.size());
        for (std::uint8_t i = 0; i < q && !failed(); ++i) {
            const std::uint8_t length = byte(c);
            // The indices are read once just to check them. The group itself is then handed over
            // as a span over those same bytes, not as a decoded list.
            const std::size_t start = c.at;
            for (std::uint8_t k = 0; k < length && !failed(); ++k)
                rule_index(c);
            if (!failed())
                p.rule_groups.push_back(c.bytes.subspan(start, length));
        }
    }
    if (failed())
        return;
    // A zero byte selects the copy form. Any other value is already the length of the first run,
    // so the cursor steps back to read it again as such.
    const std::uint8_t first = byte(c);
    if (first != 0) {
        --c.at;
        std::size_t filled = 0;
        while (filled < 256 && !failed()) {
            const std::uint8_t length = byte(c);
            const std::uint8_t code = byte(c);
            // The runs must fill the 256 bytes exactly. 80 0C 80 0C gives 128 + 128 bytes of code
            // 12, while FF 0C 02 0C would reach 257 and is refused before anything is written past
            // the table.
            if (filled + length > 256) {
                fail(c, "run-length table passes 256 bytes");
                break;
            }
            std::fill_n(s.dispatch.begin() + static_cast<std::ptrdiff_t>(filled), length, code);
            filled += length;
        }
    } else {
        const std::uint8_t base = earlier_state(c, byte(c));
        if (failed())
            return;
        // This copies the table itself, so the changes that follow do not reach the earlier state.
        // Each change is a byte and its new code.
        s.dispatch = p.states[base].dispatch;
        const std::uint8_t count = byte(c);
        for (std::uint8_t i = 0; i < count && !failed(); ++i) {
            const std::uint8_t at = byte(c);
            s.dispatch[at] = byte(c);
        }
    }
    if (!failed())
        p.states.push_back(s);
}

quorv::Result<void> Decoder::run()
{
    Cursor c{m_record.bytecode, 0, "bytecode"};
    // Both counts are needed before anything else, and a pool is required because string() and
    // rule() dereference it.
    if (c.bytes.size() < 2 || m_record.pool == nullptr)
        return quorv::Failure::text("bytecode shorter than 2 bytes");
    const std::uint8_t rules = byte(c);
    const std::uint8_t states = byte(c);
    for (std::uint8_t i = 0; i < rules && !failed(); ++i)
        rule(c);
    for (std::uint8_t i = 0; i < states && !failed(); ++i)
        state(c);
    // Leftover bytes mean that the counts and the contents disagree, so the record is refused even
    // though each part could be read.
    if (!failed() && c.at != c.bytes.size())
        fail(c, "bytes after the last state");
    if (!failed() && m_program.states.empty())
        fail(c, "no state");
    if (!failed() && m_record.initial_state >= m_program.states.size())
        fail(c, "initial state out of range");
    if (failed())
        return quorv::Failure::text(m_failure);
    return {};
}

} // namespace

quorv::Result<std::shared_ptr<const CompiledLanguage>>
compile_language(const LanguageRecord& record)
{
    auto program = std::make_unique<HighlightProgram>();
    // Tables are built in the order of the groups, so a rule's keyword_group indexes both the
    // record's groups and these tables.
    program->word_tables.reserve(record.keyword_groups.size());
    for (const KeywordGroup& group : record.keyword_groups)
        program->word_tables.push_back(build_word_table(group));
    if (record.pool != nullptr) {
        program->class_sets = record.pool->class_sets();
        program->strings = record.pool->strings;
        program->pattern_program = record.pool->pattern_program;
    }
    program->embedded_languages = record.embedded_languages;
    program->initial_state = record.initial_state;
    Decoder decoder(record, *program);
    if (auto decoded = decoder.run(); !decoded)
        return decoded.failure();
    std::string name(record.name);
    // Folds ASCII capitals alone, independent of the locale: 'C' is 67 and becomes 99, 'c'.
    // Aliases keep their spelling.
    for (char& ch : name)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch + 32);
    std::vector<std::string> aliases(record.aliases.begin(), record.aliases.end());
    return std::shared_ptr<const CompiledLanguage>(std::make_shared<CompiledLanguage>(
        std::move(name), std::move(aliases), std::move(program)));
}

} // namespace welk::hl
