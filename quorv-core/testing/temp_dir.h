#pragma once

#include <filesystem>
#include <string_view>

namespace quorv::testing {

/// A fresh directory under $TMPDIR, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    /// Writes `content` to `relative` (creating folders) and returns the full path.
    std::filesystem::path write(std::string_view relative, std::string_view content) const;

private:
    std::filesystem::path m_path;
};

/// A file of the source tree's `testdata/` folders, found through QUORV_SOURCE_DIR.
std::filesystem::path testdata_path(std::string_view component, std::string_view relative);

} // namespace quorv::testing
