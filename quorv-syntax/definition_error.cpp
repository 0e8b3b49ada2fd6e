/*
 * Wraps a finished problem text in a failure under one message id, and reads it back from failures
 * with that id.
 */
#include "quorv-syntax/definition_error.h"

namespace quorv::syntax {

Failure definition_failure(std::string problem)
{
    return Failure::message(std::string(definition_problem_id), {{"problem", std::move(problem)}});
}

std::string_view definition_problem(const Failure& failure)
{
    // An argument named "problem" under another id is not ours.
    if (failure.id() != definition_problem_id)
        return {};
    const FailureValue* problem = failure.find_arg("problem");
    const std::string* text = problem != nullptr ? problem->find_string() : nullptr;
    return text != nullptr ? std::string_view(*text) : std::string_view();
}

} // namespace quorv::syntax
