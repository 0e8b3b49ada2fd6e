/*
 * Feeds fixed text through a pipe to deploy_read_status_line and checks which lines count as
 * statuses and when the search gives up. reader_over writes everything and closes the write end
 * before reading begins, so no second thread is needed and the reader meets the end of the stream
 * after the last byte.
 */
#include "quorv-backend/remote/deploy/connect.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::backend {
namespace {

BufferedFdReader reader_over(const std::string& text)
{
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    std::string_view rest = text;
    // The whole text must fit into the pipe's buffer.
    ::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    EXPECT_EQ(::write(ends[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    ::close(ends[1]);
    return BufferedFdReader(UniqueFd(ends[0]), 8192);
}

TEST(DeployStatusLines, SkipsBannersAndTrimsLineEnds)
{
    // A bare "quorv" has no colon and is skipped like the banner lines.
    BufferedFdReader reader = reader_over("Welcome!\r\nquorv\r\nquorv:host Linux-x86_64\r\n"
                                          "motd\nquorv:ready \t\n");
    auto first = deploy_read_status_line(reader);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(*first, "host Linux-x86_64");
    auto second = deploy_read_status_line(reader);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second, "ready");
    auto end = deploy_read_status_line(reader);
    ASSERT_TRUE(end.ok());
    EXPECT_EQ(*end, std::nullopt);
}

TEST(DeployStatusLines, GivesUpAfterSixtyFourKibibytesOfOtherOutput)
{
    std::string banner;
    // Adds 100 bytes a round and stops at 65600, just past the limit; the first case stays below
    // it with 60000.
    while (banner.size() < 65536)
        banner += std::string(99, 'b') + "\n";
    BufferedFdReader reader = reader_over(banner.substr(0, 60000) + "quorv:ready\n");
    auto found = deploy_read_status_line(reader);
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(*found, "ready");
    BufferedFdReader flooded = reader_over(banner + "quorv:ready\n");
    auto lost = deploy_read_status_line(flooded);
    ASSERT_TRUE(lost.ok());
    EXPECT_EQ(*lost, std::nullopt);
}

} // namespace
} // namespace quorv::backend
