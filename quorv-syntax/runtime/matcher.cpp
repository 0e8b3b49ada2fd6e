/*
 * Builds the automata that recognise a language's rules, mode by mode. Each rule is first probed
 * for empty matches, then the rules that apply in a value state are joined into one automaton, and
 * rules with a lead or ahead regex also get matchers of their own. One budget is passed by
 * reference through all of this, so the modes share it. The first failure ends the build and
 * carries the source location of the rule or mode concerned.
 */
#include "quorv-syntax/runtime/matcher.h"

#include "quorv-syntax/definition_error.h"

#include <fmt/format.h>
#include <limits>

namespace quorv::syntax {
namespace {

Failure at_location(const SourceLocation& location, const Failure& engine)
{
    return definition_failure(fmt::format("{}: {}", location, definition_problem(engine)));
}

// Checks before it subtracts, so a budget of 64 pays for 64 automata and the request for the 65th
// fails.
Result<void> take_from(int& budget, const SourceLocation& location)
{
    if (budget <= 0)
        return definition_failure(fmt::format("{}: too many matchers", location));
    --budget;
    return {};
}

Result<std::unique_ptr<RuleMatcher>> build_at(const SourceLocation& location,
                                              std::span<const std::string> patterns,
                                              MatchSemantics semantics)
{
    Result<std::unique_ptr<RuleMatcher>> built = RuleMatcher::build(patterns, semantics);
    if (!built.ok())
        return at_location(location, built.failure());
    return built;
}

Result<void> check_not_empty(const CompiledRule& rule)
{
    const std::string pattern = rule_pattern(rule);
    // The probe is thrown away after the check and takes nothing from the budget.
    QUORV_TRY(std::unique_ptr<RuleMatcher> probe,
              build_at(rule.location, std::span(&pattern, 1), MatchSemantics::AllMatches));
    // With no practical step limit, a search without a result means that there is no match, not
    // that the search was cut short.
    std::uint64_t steps = std::numeric_limits<std::uint64_t>::max();
    if (probe->search_anchored({}, 0, 0, steps))
        return definition_failure(fmt::format("{}: regex can match empty text", rule.location));
    return {};
}

// An unconditional rule qualifies in both states; the others only in their own.
bool qualifies(const CompiledRule& rule, ValueCondition state)
{
    return rule.value_condition == ValueCondition::Always || rule.value_condition == state;
}

} // namespace

std::string rule_pattern(const CompiledRule& rule)
{
    if (!rule.lead_regex && !rule.ahead_regex)
        return rule.regex;
    // The groups keep an alternation inside its own part: lead "a|b" with regex "c" gives
    // "(?:a|b)(?:c)(?:)", not "a|bc". An absent part becomes an empty group.
    return fmt::format("(?:{})(?:{})(?:{})", rule.lead_regex.value_or(""), rule.regex,
                       rule.ahead_regex.value_or(""));
}

Result<std::vector<ModeMatcherSet>> build_mode_matchers(std::span<const CompiledMode> modes,
                                                        int& budget)
{
    std::vector<ModeMatcherSet> sets;
    for (const CompiledMode& mode : modes) {
        ModeMatcherSet set;
        for (const CompiledRule& rule : mode.rules) {
            QUORV_TRY_VOID(check_not_empty(rule));
            if (rule.value_condition != ValueCondition::Always)
                set.value_dependent = true;
        }
        for (ValueCondition state : {ValueCondition::NotValue, ValueCondition::Value}) {
            // Without conditional rules the second pass would build the same automaton again, so
            // `value` stays empty.
            if (state == ValueCondition::Value && !set.value_dependent)
                break;
            ModeMatcher matcher;
            std::vector<std::string> patterns;
            for (std::size_t i = 0; i < mode.rules.size(); ++i) {
                if (qualifies(mode.rules[i], state)) {
                    patterns.push_back(rule_pattern(mode.rules[i]));
                    // Maps pattern numbers back to rule numbers. If rule 1 of three applies only
                    // in the value state, the first pass stores {0, 2}, and pattern 1 means rule
                    // 2.
                    matcher.rules.push_back(i);
                }
            }
            // Leaves the optional empty and the budget untouched, so a matcher that is present has
            // at least one pattern.
            if (patterns.empty())
                continue;
            QUORV_TRY_VOID(take_from(budget, mode.location));
            QUORV_TRY(matcher.matcher,
                      build_at(mode.location, patterns, MatchSemantics::AllMatches));
            (state == ValueCondition::Value ? set.value : set.non_value) = std::move(matcher);
        }
        QUORV_TRY(set.rule_pairs, build_rule_matchers(mode.rules, budget));
        sets.push_back(std::move(set));
    }
    return sets;
}

Result<std::vector<RuleMatcherPair>> build_rule_matchers(std::span<const CompiledRule> rules,
                                                         int& budget)
{
    // Gets one entry for each rule, even if both pointers stay null, so that pairs and rules share
    // their indices.
    std::vector<RuleMatcherPair> pairs;
    for (const CompiledRule& rule : rules) {
        RuleMatcherPair pair;
        if (rule.lead_regex) {
            QUORV_TRY_VOID(take_from(budget, rule.location));
            QUORV_TRY(pair.lead, build_at(rule.location, std::span(&*rule.lead_regex, 1),
                                          MatchSemantics::LeftmostFirst));
        }
        // The body is the rule's regex alone, without the text before or after it. A rule with a
        // lead costs two matchers here, one with only an ahead regex costs one, and a plain rule
        // none.
        if (rule.lead_regex || rule.ahead_regex) {
            QUORV_TRY_VOID(take_from(budget, rule.location));
            QUORV_TRY(pair.body, build_at(rule.location, std::span(&rule.regex, 1),
                                          MatchSemantics::LeftmostFirst));
        }
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

} // namespace quorv::syntax
