#pragma once

#include "quorv-core/result.h"
#include "quorv-syntax/definition/rules.h"
#include "quorv-syntax/runtime/regex.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorv::syntax {

/// A mode's rules as one automaton; `rules[i]` is the mode's rule for pattern i.
struct ModeMatcher {
    std::unique_ptr<RuleMatcher> matcher;
    std::vector<std::size_t> rules;
};

/// The separate matchers of a rule with a lead or ahead regex.
struct RuleMatcherPair {
    std::unique_ptr<RuleMatcher> lead;
    std::unique_ptr<RuleMatcher> body;
};

/// The matchers of one mode: one per value state the mode's rules care about.
struct ModeMatcherSet {
    std::optional<ModeMatcher> non_value;
    std::optional<ModeMatcher> value;
    bool value_dependent = false;
    std::vector<RuleMatcherPair> rule_pairs;
};

/// How many automata one language may build.
inline constexpr int matcher_budget = 64;

/// One set per mode, in mode order; takes matchers from `budget`.
Result<std::vector<ModeMatcherSet>> build_mode_matchers(std::span<const CompiledMode> modes,
                                                        int& budget);

Result<std::vector<RuleMatcherPair>> build_rule_matchers(std::span<const CompiledRule> rules,
                                                         int& budget);

/// The pattern a rule contributes to its mode's automaton.
std::string rule_pattern(const CompiledRule& rule);

} // namespace quorv::syntax
