#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorv::app {

/// What kind of file a name stands for, as the file glyphs show it. `Badge` is a language shown
/// by its letters.
enum class FileKind : std::uint8_t {
    SourceCode = 0,
    TextDoc = 1,
    List = 2,
    Script = 3,
    Image = 4,
    Archive = 5,
    Audio = 6,
    Video = 7,
    Font = 8,
    Binary = 9,
    Lock = 10,
    Json = 11,
    ConfigFile = 12,
    Markdown = 13,
    Docker = 14,
    Git = 15,
    License = 16,
    Readme = 17,
    Env = 18,
    Manifest = 19,
    Spreadsheet = 20,
    Database = 21,
    Badge = 22,
    Java = 23,
    ProjectFile = 24,
    File = 25,
};

/// A file's kind with its badge letters (for `Badge`, one to three) and its tints (0xRRGGBB)
/// for dark and light themes.
struct FileKindStyle {
    FileKind kind = FileKind::File;
    std::array<char, 3> letters{};
    std::uint8_t letter_count = 0;
    std::uint32_t dark = 0;
    std::uint32_t light = 0;

    std::string_view badge() const { return {letters.data(), letter_count}; }
    friend bool operator==(const FileKindStyle&, const FileKindStyle&) = default;
};

/// A style from its parts; badges longer than three letters are cut.
FileKindStyle file_kind_style(FileKind kind, std::string_view badge, std::uint32_t dark,
                              std::uint32_t light);

/// The style of a file name (no directory): special whole names first (ASCII case ignored),
/// then the extension table, then the language of the name, then licence, notice and read-me
/// names, else a plain file. Never fails.
FileKindStyle file_kind_by_name(std::string_view name);

/// The extension table; the extension is compared exactly (callers lower-case it).
std::optional<FileKindStyle> file_kind_by_extension(std::string_view extension);

/// The style of the language the registry gives the name: the table entry of its first
/// extension, or plain source code; none for plain text.
std::optional<FileKindStyle> file_kind_by_language(std::string_view name);

/// Licence, copying, notice and read-me stems.
std::optional<FileKindStyle> file_kind_by_stem(std::string_view stem);

bool text_contains_dot(std::string_view text);

} // namespace quorv::app
