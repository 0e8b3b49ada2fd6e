/*
 * Checks the spec parser on plain strings and the write itself on real files in a folder made for
 * each test. The file tests take a spec from the disk, in some cases change what the path names,
 * and then compare both the result and what is left on disk. Nothing here needs root, since the
 * files belong to the user running the tests.
 */
#include "quorv-app/askpass/elevated_write.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

TEST(ElevatedWrite, SpecNeedsKindDeviceAndInode)
{
    const std::optional<ElevatedWriteSpec> valid = parse_elevated_write_spec("file:+12:7");
    ASSERT_TRUE(valid.has_value());
    EXPECT_EQ(valid->device, 12U);
    EXPECT_EQ(valid->inode, 7U);
    // In order: a third colon, an empty device, an unknown kind, a plus sign without digits, a
    // negative number, an inode of 2^64, and a missing inode.
    for (const char* bad : {"file:1:2:", "file::2", "link:1:2", "file:+:2", "file:-1:2",
                            "dir:1:18446744073709551616", "file:1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_elevated_write_spec(bad).has_value());
    }
}

class ElevatedWriteFiles : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(m_dir); }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    static std::string read(const std::filesystem::path& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static ElevatedWriteSpec spec_of(const std::filesystem::path& path,
                                     ElevatedWriteSpec::Kind kind)
    {
        // `stat` follows links, so a spec taken through a link would name the file behind it.
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0);
        return ElevatedWriteSpec{kind, info.st_dev, info.st_ino};
    }

    std::filesystem::path m_dir =
        std::filesystem::temp_directory_path() / ("quorv-elevated-" + std::to_string(::getpid()));
};

TEST_F(ElevatedWriteFiles, ReplacesTheFileItWasToldAbout)
{
    const std::filesystem::path file = m_dir / "a.conf";
    std::ofstream(file) << "old";
    ::chmod(file.c_str(), 0640);
    const ElevatedWriteSpec spec = spec_of(file, ElevatedWriteSpec::Kind::File);
    ASSERT_TRUE(elevated_write(file.string(), spec, "new").ok());
    EXPECT_EQ(read(file), "new");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // 0640 differs from both the temporary file's 0600 and the 0644 of new files, so it can only
    // come from the old file.
    EXPECT_EQ(info.st_mode & 07777, 0640U);
    // A single entry shows that the temporary file was renamed and not left beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), {}), 1);

    const std::filesystem::path fresh = m_dir / "b.conf";
    ASSERT_TRUE(
        elevated_write(fresh.string(), spec_of(m_dir, ElevatedWriteSpec::Kind::Dir), "b").ok());
    EXPECT_EQ(read(fresh), "b");
    // The folder is still the same object, but "b.conf" now exists, and a Dir spec allows only a
    // free name.
    EXPECT_FALSE(
        elevated_write(fresh.string(), spec_of(m_dir, ElevatedWriteSpec::Kind::Dir), "c").ok());
}

TEST_F(ElevatedWriteFiles, RefusesASwappedFileOrALink)
{
    const std::filesystem::path file = m_dir / "a.conf";
    std::ofstream(file) << "old";
    const ElevatedWriteSpec spec = spec_of(file, ElevatedWriteSpec::Kind::File);
    // Made while "a.conf" still exists, so the two cannot share an inode number; the rename then
    // puts a different file under the expected name.
    const std::filesystem::path other = m_dir / "other";
    std::ofstream(other) << "other";
    std::filesystem::rename(other, file);
    EXPECT_FALSE(elevated_write(file.string(), spec, "new").ok());
    EXPECT_EQ(read(file), "other");

    const std::filesystem::path real = m_dir / "real";
    std::ofstream(real) << "real";
    const std::filesystem::path link = m_dir / "link";
    std::filesystem::create_symlink(real, link);
    // The spec matches the file behind the link, so the refusal is due to the link and not to a
    // wrong inode.
    EXPECT_FALSE(
        elevated_write(link.string(), spec_of(real, ElevatedWriteSpec::Kind::File), "x").ok());
    EXPECT_EQ(read(real), "real");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

} // namespace
} // namespace quorv::app
