/*
 * Builds the compiled form of a runtime language from its parsed definition. The `extends` chain
 * is first flattened by merging each child into its resolved parent, and the merged definition is
 * then compiled: mode names become indices, `base` chains are checked, fragments are expanded into
 * flat rule lists, and keywords, roles and matchers follow. Failures carry a source location and
 * end the compilation at the first problem. Fixed limits on depth, rules and modes also stop
 * definitions that refer to themselves.
 */
#include "quorv-syntax/definition/compile.h"

#include "quorv-core/text/utf8.h"
#include "quorv-syntax/ascii.h"
#include "quorv-syntax/definition_error.h"

#include <algorithm>
#include <fmt/format.h>

namespace quorv::syntax {
namespace {

using Fragments = std::map<std::string, std::vector<RuleItem>>;

// Flattens items depth first, so a fragment's rules land exactly where it is referenced and rule
// order is kept. The output points into `items` and `fragments`, which must outlive it. A fragment
// that includes itself is not detected as such; it fails once depth passes the limit or too many
// rules have been collected.
Result<void> expand_rule_fragments(std::span<const RuleItem> items, const Fragments& fragments,
                                   int depth, std::vector<const RuleDef*>& out)
{
    for (const RuleItem& item : items) {
        if (const auto* rule = std::get_if<RuleDef>(&item)) {
            if (out.size() >= max_expanded_rules)
                return definition_failure(
                    fmt::format("{}: too many expanded rules", rule->location));
            out.push_back(rule);
            continue;
        }
        const FragmentRef& ref = std::get<FragmentRef>(item);
        if (depth > max_fragment_depth)
            return definition_failure(fmt::format("{}: fragments nest too deeply", ref.location));
        const auto found = fragments.find(ref.name);
        if (found == fragments.end())
            return definition_failure(
                fmt::format("{}: unknown fragment `@{}`", ref.location, ref.name));
        QUORV_TRY_VOID(expand_rule_fragments(found->second, fragments, depth + 1, out));
    }
    return {};
}

// Options are a flat word list in which the mode name follows `base`, so {"base", "text"} looks up
// "text". A missing `base`, a `base` in last place and an unknown name all give no index.
std::optional<std::uint16_t> mode_base_index(const ModeNameIndex& modes,
                                             std::span<const std::string> options)
{
    const auto base = std::find(options.begin(), options.end(), "base");
    if (base == options.end() || base + 1 == options.end())
        return std::nullopt;
    const auto found = modes.find(*(base + 1));
    return found == modes.end() ? std::nullopt : std::optional(found->second);
}

template <typename T>
void keep_child_unless_empty(T& merged, const T& child)
{
    if (!child.empty())
        merged = child;
}

template <typename T>
void keep_child_if_set(std::optional<T>& merged, const std::optional<T>& child)
{
    if (child)
        merged = child;
}

/// `child` merged into its resolved parent.
SyntaxDefinition merge_into(SyntaxDefinition merged, const SyntaxDefinition& child)
{
    merged.source_path = child.source_path;
    merged.id = child.id;
    keep_child_unless_empty(merged.name, child.name);
    // These four are replaced even when the child leaves them empty, so a derived language does
    // not inherit the files its parent claims.
    merged.extensions = child.extensions;
    merged.files = child.files;
    merged.prefixes = child.prefixes;
    merged.interpreters = child.interpreters;
    keep_child_unless_empty(merged.line_comments, child.line_comments);
    // The nesting flag describes the delimiters, so both come from the same definition; a child
    // setting the flag without block comments has no effect.
    if (!child.block_comments.empty()) {
        merged.block_comments = child.block_comments;
        merged.nested_block_comments = child.nested_block_comments;
    }
    keep_child_unless_empty(merged.name_chars, child.name_chars);
    keep_child_unless_empty(merged.name_sigils, child.name_sigils);
    keep_child_unless_empty(merged.name_suffixes, child.name_suffixes);
    keep_child_unless_empty(merged.surround, child.surround);
    keep_child_if_set(merged.indent_after, child.indent_after);
    keep_child_if_set(merged.indent_unit, child.indent_unit);
    keep_child_if_set(merged.long_bracket_comments, child.long_bracket_comments);
    keep_child_if_set(merged.first_line_mode, child.first_line_mode);
    keep_child_unless_empty(merged.editor, child.editor);
    keep_child_unless_empty(merged.string_prefixes, child.string_prefixes);
    // A child can turn these two on but cannot turn off what its parent enabled.
    merged.tag_indent = merged.tag_indent || child.tag_indent;
    merged.ignore_case = merged.ignore_case || child.ignore_case;

    // A child list marked `replace` drops the inherited lists of its kind, compared by the kind as
    // written. This has to run before the child's lists are appended, or they would erase
    // themselves too.
    std::erase_if(merged.keyword_lists, [&](const KeywordListDef& inherited) {
        return std::any_of(
            child.keyword_lists.begin(), child.keyword_lists.end(),
            [&](const KeywordListDef& own) { return own.replace && own.kind == inherited.kind; });
    });
    merged.keyword_lists.insert(merged.keyword_lists.end(), child.keyword_lists.begin(),
                                child.keyword_lists.end());
    merged.roles.insert(merged.roles.end(), child.roles.begin(), child.roles.end());
    // Fragments are still unexpanded here, so redefining one also changes inherited rules that
    // refer to it by name.
    for (const auto& [name, items] : child.fragments)
        merged.fragments[name] = items;
    for (const ModeDef& mode : child.modes) {
        const auto inherited = std::find_if(merged.modes.begin(), merged.modes.end(),
                                            [&](const ModeDef& m) { return m.name == mode.name; });
        if (inherited == merged.modes.end()) {
            // New modes go to the end, which keeps the inherited modes at their positions and
            // therefore at their indices.
            merged.modes.push_back(mode);
            continue;
        }
        // The child's rules come first, so they win ties against the inherited ones.
        inherited->items.insert(inherited->items.begin(), mode.items.begin(), mode.items.end());
        // Options are replaced as a whole: a child that sets any must repeat an inherited `base`
        // to keep it.
        if (!mode.options.empty())
            inherited->options = mode.options;
    }
    merged.extends.reset();
    merged.extends_location.reset();
    merged.engine_grammar.reset();
    return merged;
}

class SyntaxCompiler {
public:
    SyntaxCompiler(const SyntaxDefinition& def)
        : m_def(def)
        , m_location(def.source_path + ":1")
    {
    }

    Result<std::shared_ptr<const CompiledSyntax>> compile()
    {
        auto out = std::make_shared<CompiledSyntax>();
        if (m_def.modes.empty())
            return problem("a language needs at least one mode");
        if (m_def.modes.size() > max_modes)
            return problem("a language can have at most 128 modes");
        // Names are indexed before any rule is compiled, so a rule can refer to a mode defined
        // later. The size check above keeps the index within 16 bits.
        for (std::size_t i = 0; i < m_def.modes.size(); ++i) {
            const ModeDef& mode = m_def.modes[i];
            if (!m_modes.emplace(mode.name, static_cast<std::uint16_t>(i)).second)
                return definition_failure(
                    fmt::format("{}: duplicate mode `{}`", mode.location, mode.name));
        }
        QUORV_TRY_VOID(check_base_chains());
        if (m_def.first_line_mode) {
            const auto found = m_modes.find(*m_def.first_line_mode);
            if (found == m_modes.end())
                return problem(fmt::format("unknown first-line mode `{}`", *m_def.first_line_mode));
            out->first_line_mode = found->second;
        }
        // One budget is shared by the modes. If the first uses 60% of it, a second of the same
        // size fails, although each would pass the limit inside expand_rule_fragments.
        std::size_t budget = max_expanded_rules;
        for (const ModeDef& mode : m_def.modes) {
            QUORV_TRY(CompiledMode compiled, compile_mode(mode, budget));
            out->modes.push_back(std::move(compiled));
        }
        out->ignore_case = m_def.ignore_case;
        for (const KeywordListDef& list : m_def.keyword_lists) {
            QUORV_TRY(RuleKind kind, lookup_rule_kind(list.kind, list.location));
            // With ignore_case the words are stored in ASCII lower case, so a lookup has to fold
            // its text the same way.
            for (const std::string& word : list.words)
                out->keywords.emplace(m_def.ignore_case ? core::ascii_lower(word) : word, kind);
        }
        QUORV_TRY(out->roles, compile_roles(m_def.roles));
        int matchers = matcher_budget;
        QUORV_TRY(out->matchers, build_mode_matchers(out->modes, matchers));
        return std::shared_ptr<const CompiledSyntax>(std::move(out));
    }

private:
    Failure problem(std::string_view text) const
    {
        return definition_failure(fmt::format("{}: {}", m_location, text));
    }

    // Walks the `base` links from each mode and counts them. A mode based on itself never runs out
    // of links, so the count passes max_base_links and the walk fails; a chain that ends, or names
    // an unknown mode, stops quietly.
    Result<void> check_base_chains() const
    {
        for (const ModeDef& start : m_def.modes) {
            std::optional<std::uint16_t> base = mode_base_index(m_modes, start.options);
            for (int links = 1; base; ++links) {
                if (links > max_base_links)
                    return definition_failure(fmt::format(
                        "{}: `base` modes form a cycle or nest too deeply", start.location));
                base = mode_base_index(m_modes, m_def.modes[*base].options);
            }
        }
        return {};
    }

    Result<CompiledMode> compile_mode(const ModeDef& mode, std::size_t& budget) const
    {
        std::vector<const RuleDef*> rules;
        QUORV_TRY_VOID(expand_rule_fragments(mode.items, m_def.fragments, 0, rules));
        if (rules.size() > budget)
            return definition_failure(fmt::format("{}: too many expanded rules", mode.location));
        budget -= rules.size();
        CompiledMode compiled;
        compiled.location = mode.location;
        for (const RuleDef* rule : rules) {
            QUORV_TRY(CompiledRule rule_out, compile_rule(*rule, m_modes));
            compiled.rules.push_back(std::move(rule_out));
        }
        // Options are compiled before the emptiness check because a mode without rules is accepted
        // if it has a base or the mode_until_delim flag.
        QUORV_TRY_VOID(compile_mode_options(mode, m_modes, compiled));
        if (compiled.rules.empty() && !compiled.base && (compiled.flags & mode_until_delim) == 0)
            return definition_failure(
                fmt::format("{}: a mode needs at least one rule", mode.location));
        return compiled;
    }

    // Held by reference, and the expanded rule pointers lead into it, so the definition must stay
    // alive and unchanged until compile() returns.
    const SyntaxDefinition& m_def;
    SourceLocation m_location;
    ModeNameIndex m_modes;
};

} // namespace

// Resolves the parent first and merges the child last, so the nearest definition wins: for C
// extending B extending A, B is merged into A and C into that result. A definition without
// `extends` comes back as a copy. Parents bound to an engine grammar are refused, and a cycle ends
// at the depth limit.
Result<SyntaxDefinition> resolve_syntax_extends(const SyntaxDefinition& definition,
                                                const DefinitionsById& registered, int depth)
{
    if (!definition.extends)
        return definition;
    const std::string location = definition.extends_location.value_or(definition.id);
    if (depth > max_extends_depth)
        return definition_failure(fmt::format("{}: `extends` nests too deeply", location));
    const auto parent = registered.find(*definition.extends);
    if (parent == registered.end() || parent->second.engine_grammar)
        return definition_failure(fmt::format("{}: unknown runtime language `{}` in `extends`",
                                              location, *definition.extends));
    QUORV_TRY(SyntaxDefinition merged,
              resolve_syntax_extends(parent->second, registered, depth + 1));
    return merge_into(std::move(merged), definition);
}

// The merged definition is a local that outlives the compiler borrowing it.
Result<std::shared_ptr<const CompiledSyntax>>
compile_syntax_modes(const SyntaxDefinition& definition, const DefinitionsById& registered)
{
    QUORV_TRY(SyntaxDefinition merged, resolve_syntax_extends(definition, registered, 0));
    return SyntaxCompiler(merged).compile();
}

} // namespace quorv::syntax
