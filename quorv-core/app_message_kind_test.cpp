/*
 * Walks each number below the count and checks that assigned ones carry distinct names and that
 * the gaps are exactly the unassigned numbers.
 */
#include "quorv-core/app_message_kind.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv {
namespace {

TEST(AppMessageKind, NamesAreUniqueAndOnlyTheReservedNumbersAreFree)
{
    std::set<std::string> names;
    std::vector<std::size_t> free;
    for (std::size_t number = 0; number < app_message_kind_count; ++number) {
        if (!app_message_kind_assigned(number)) {
            free.push_back(number);
            continue;
        }
        std::string name(app_message_kind_name(static_cast<AppMessageKind>(number)));
        // The insert reports false on a repeat, so two kinds sharing a name fail here with that
        // name printed.
        EXPECT_TRUE(names.insert(name).second) << name;
    }
    EXPECT_EQ(free, (std::vector<std::size_t>{12, 23}));
    EXPECT_FALSE(app_message_kind_assigned(app_message_kind_count));
    EXPECT_EQ(app_message_kind_name(AppMessageKind::DocumentLoaded), "DocumentLoaded");
}

} // namespace
} // namespace quorv
