/*
 * Pins down how a comma-separated name list is cut up, from absent and blank input to quotes that
 * do not pair up.
 */
#include "quorv-config/name_list.h"

#include <gtest/gtest.h>

namespace quorv::config {
namespace {

TEST(NameList, SplitsTrimsAndUnquotes)
{
    using List = std::vector<std::string_view>;
    EXPECT_EQ(split_name_list(std::nullopt), List{});
    EXPECT_EQ(split_name_list(""), List{});
    EXPECT_EQ(split_name_list(" , ,, "), List{});
    EXPECT_EQ(split_name_list(R"(Mono, "Noto Sans" , 'Serif')"),
              (List{"Mono", "Noto Sans", "Serif"}));
    EXPECT_EQ(split_name_list(R"("", a)"), List{"a"});
    // The comma splits before quotes are considered, so neither piece has a full pair and the
    // stray quote stays.
    EXPECT_EQ(split_name_list(R"("open, x)"), (List{"\"open", "x"}));
    EXPECT_EQ(split_name_list(R"(" padded ")"), List{"padded"});
    EXPECT_EQ(split_name_list(R"(""twice"")"), List{"\"twice\""});
    EXPECT_EQ(split_name_list(R"(")"), List{"\""});
    EXPECT_EQ(split_name_list("'a\", b"), (List{"'a\"", "b"}));
}

} // namespace
} // namespace quorv::config
