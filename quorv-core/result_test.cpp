/*
 * Pins down how results and failures behave for the code that uses them. Small helpers hand
 * failures up through the try macros, and the tests read them back at the top by id, argument and
 * kind. The other tests cover typed arguments, nested messages, copies, move-only values and the
 * abort on reading a missing value.
 */
#include "quorv-core/result.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace quorv {
namespace {

// Subtracting '0' turns the character into its value ('7' gives 7); other characters fail and
// travel along as the "char" argument.
Result<int> parse_digit(char c)
{
    if (c < '0' || c > '9')
        return Failure::message("test-not-a-digit", {{"char", std::string(1, c)}});
    return c - '0';
}

Result<int> sum_digits(char a, char b)
{
    QUORV_TRY(int first, parse_digit(a));
    QUORV_TRY(int second, parse_digit(b));
    return first + second;
}

Result<void> check_digit(char c)
{
    // Only the failure matters here: the parsed digit is dropped, and the failure moves from a
    // Result<int> into a Result<void>.
    QUORV_TRY_VOID(parse_digit(c));
    return {};
}

TEST(Result, TryPropagatesTheFirstFailure)
{
    EXPECT_EQ(sum_digits('3', '4').value(), 7);

    Result<int> failed = sum_digits('3', 'x');
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.failure().id(), "test-not-a-digit");
    ASSERT_NE(failed.failure().find_arg("char"), nullptr);
    EXPECT_EQ(*failed.failure().find_arg("char")->find_string(), "x");

    EXPECT_TRUE(check_digit('1').ok());
    EXPECT_EQ(check_digit('y').failure().id(), "test-not-a-digit");
}

TEST(Result, ArgumentsKeepTheirKind)
{
    // Too large for 32 bits, so an argument stored in a narrower integer would come back changed.
    // The ratio 0.5f is exact in binary, which lets the double compare equal.
    std::size_t size = 5'000'000'000;
    Failure failure = Failure::message(
        "test-args", {{"size", size}, {"ratio", 0.5f}, {"name", "a"}, {"neg", -3}});
    EXPECT_EQ(*failure.find_arg("size")->find_int(), 5'000'000'000);
    EXPECT_EQ(*failure.find_arg("ratio")->find_double(), 0.5);
    EXPECT_EQ(*failure.find_arg("name")->find_string(), "a");
    EXPECT_EQ(*failure.find_arg("neg")->find_int(), -3);
    EXPECT_EQ(failure.find_arg("missing"), nullptr);
    EXPECT_EQ(failure.debug_string(), "test-args size=5000000000 ratio=0.5 name=a neg=-3");

    Failure text = Failure::text("fatal: not a git repository");
    EXPECT_FALSE(text.is_message());
    EXPECT_EQ(text.debug_string(), "fatal: not a git repository");
}

TEST(Result, NestedMessageIsAValueOfItsArgument)
{
    Failure inner = Failure::message("test-inner", {{"line", 3}});
    Failure outer = Failure::message("test-outer", {{"error", inner}, {"name", "a"}});
    Failure copy = outer;
    ASSERT_NE(copy.find_arg("error")->find_message(), nullptr);
    EXPECT_EQ(*copy.find_arg("error")->find_message(), inner);
    // Asking for the wrong kind gives null instead of a converted value, so a caller can probe an
    // argument's kind.
    EXPECT_EQ(copy.find_arg("error")->find_string(), nullptr);
    EXPECT_EQ(copy.find_arg("name")->find_message(), nullptr);
    EXPECT_EQ(copy, outer);
    EXPECT_EQ(copy.debug_string(), "test-outer error=(test-inner line=3) name=a");

    // Copies are deep: a different nested message makes the outer ones differ.
    Failure other = Failure::message("test-outer", {{"error", Failure::text("x")}, {"name", "a"}});
    EXPECT_NE(other, outer);
    other = outer;
    EXPECT_EQ(other, outer);
}

TEST(Result, HoldsMoveOnlyValues)
{
    Result<std::unique_ptr<int>> boxed = std::make_unique<int>(4);
    // The move makes value() give up the pointer; a unique_ptr cannot be copied out.
    std::unique_ptr<int> taken = std::move(boxed).value();
    EXPECT_EQ(*taken, 4);
}

enum class LowKind {
    Missing,
    Denied,
};
enum class HighKind {
    Missing,
};

/// A lower layer's error value that converts into a failure carrying its kind.
struct LowError {
    LowKind kind;
    // Implicit, so low() can return a LowError directly where a Result<int> is expected.
    operator Failure() const { return Failure::message("test-low", {{"n", 1}}).with_kind(kind); }
};

Result<int> low(LowKind kind)
{
    return LowError{kind};
}

Result<void> high(LowKind kind)
{
    QUORV_TRY(int n, low(kind));
    (void)n;
    return {};
}

TEST(Result, DomainKindCrossesLayersAndStaysTyped)
{
    Result<void> result = high(LowKind::Denied);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure().kind<LowKind>(), LowKind::Denied);
    // Another domain's enum with the same numeric value does not match.
    EXPECT_EQ(result.failure().kind<HighKind>(), std::nullopt);
    EXPECT_EQ(result.failure().id(), "test-low");

    Failure plain = Failure::message("test-plain");
    EXPECT_FALSE(plain.has_kind());
    EXPECT_EQ(plain.kind<LowKind>(), std::nullopt);
    Failure marked = plain.with_kind(HighKind::Missing);
    EXPECT_EQ(marked.kind<HighKind>(), HighKind::Missing);
    // Id and arguments are the same, so the kind alone makes the two differ.
    EXPECT_NE(marked, plain);
    // Both Missing enumerators are 0, so only the enum type tells them apart; the later kind
    // replaces the earlier one.
    EXPECT_EQ(std::move(marked).with_kind(LowKind::Missing).kind<HighKind>(), std::nullopt);
}

TEST(ResultDeathTest, ValueOfAFailureAborts)
{
    Result<int> failed = Failure::text("boom");
    // The statement runs in a child process, whose error output must match the pattern.
    EXPECT_DEATH((void)failed.value(), "value of a failed result: boom");
}

} // namespace
} // namespace quorv
