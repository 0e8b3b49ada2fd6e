/*
 * Gives tests a scratch directory on disk and the way to the source tree's test data. Failing to
 * create the directory or to write into it is reported as a test failure; clearing up stays
 * silent.
 */
#include "quorv-core/testing/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace quorv::testing {

TempDir::TempDir()
{
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        base = "/tmp";
    std::string pattern = (base / "quorv-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs the string's own writable buffer.
    char* made = mkdtemp(pattern.data());
    if (made == nullptr)
        ADD_FAILURE() << "cannot create a temporary directory under " << base;
    else
        m_path = made;
}

TempDir::~TempDir()
{
    // Empty when no directory could be created, so there is nothing to remove.
    if (m_path.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path TempDir::write(std::string_view relative, std::string_view content) const
{
    std::filesystem::path target = m_path / relative;
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // A failed folder creation or open shows up here too, since writing leaves a failed stream
    // failed.
    if (!out)
        ADD_FAILURE() << "cannot write " << target;
    return target;
}

std::filesystem::path testdata_path(std::string_view component, std::string_view relative)
{
    const char* root = std::getenv("QUORV_SOURCE_DIR");
    // The environment variable wins over the path compiled in.
    std::filesystem::path base = root != nullptr ? root : QUORV_DEFAULT_SOURCE_DIR;
    return base / component / "testdata" / relative;
}

} // namespace quorv::testing
