#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::editor {

/// A source file named in a SyncTeX file.
struct SyncTexInput {
    std::uint32_t tag = 0;
    std::filesystem::path path;
};

/// One box or point of the typeset pages tied to a source line: page, input tag and line, and
/// its position in the file's units (scaled points unless `SyncTexIndex::unit` says otherwise).
struct SyncTexRecord {
    std::uint32_t page = 0;
    std::uint32_t tag = 0;
    std::uint32_t line = 0;
    std::int64_t h = 0;
    std::int64_t v = 0;
};

/// What forward and inverse search read: the inputs and the records, in file order.
struct SyncTexIndex {
    std::vector<SyncTexInput> inputs;
    std::vector<SyncTexRecord> records;
    std::int64_t unit = 1;
    std::int64_t magnification = 1000;
    std::int64_t x_offset = 0;
    std::int64_t y_offset = 0;
};

/// The SyncTeX text in `data`: a gzip member inflated to at most `limit` bytes, or the data
/// itself when it is not compressed. None for a damaged member or one over the limit.
std::optional<std::string> synctex_inflate(std::string_view data, std::size_t limit);

/// The SyncTeX data as UTF-8 text. Engines write input names in the file system's bytes, so
/// data with non-ASCII bytes is read in the first of UTF-8 and the usual legacy encodings under
/// which an input name holds every component of `root_dir` (the root file's folder); failing
/// that, UTF-8 with invalid bytes replaced.
std::string synctex_text(std::string_view data, const std::filesystem::path& root_dir);

/// Parses SyncTeX text; relative input names are read from `dir`. None without the version
/// line.
std::optional<SyncTexIndex> synctex_parse(std::string_view text, const std::filesystem::path& dir);

} // namespace quorv::editor
