/*
 * Decides how a path opens and words the outcome for people. The extension is taken from the last
 * path component and lower-cased, then compared with fixed lists; a match gives a placeholder
 * without reading the contents, and anything else goes to the text loader, whose success or
 * failure becomes the outcome. Forcing text skips the name check altogether. Separate helpers
 * number an outcome, turn a load failure into a displayable message and format byte counts.
 */
#include "quorv-editor/load/open_check.h"

#include "quorv-backend/fs/backend.h"
#include "quorv-core/text/large_text.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quorv::editor {

namespace {

// Entries are lower case and without the dot. Keep each array's size equal to its number of
// entries: a spare slot would be an empty string and would match a name such as "name.", whose
// extension is empty.
constexpr std::array<std::string_view, 12> image_extensions = {
    "png", "apng", "jpg", "jpe", "jpeg", "jfif", "gif", "bmp", "dib", "ico", "cur", "webp"};
constexpr std::array<std::string_view, 2> workbook_extensions = {"xlsx", "xlsm"};
constexpr std::array<std::string_view, 4> docx_extensions = {"docx", "docm", "dotx", "dotm"};
constexpr std::array<std::string_view, 11> media_extensions = {
    "mp4", "m4v", "mov", "mkv", "avi", "webm", "mp3", "wav", "m4a", "ogg", "flac"};

// The comparison is exact, so the caller lower-cases the extension first. A missing extension
// matches no list.
template <std::size_t N>
bool one_of(const std::optional<std::string>& extension, const std::array<std::string_view, N>& set)
{
    return extension && std::find(set.begin(), set.end(), *extension) != set.end();
}

// A failed lookup only leaves the time out; the file keeps its classification.
std::optional<backend::FileTime> modified_of(const std::filesystem::path& path)
{
    backend::IoResult<backend::BackendMetadata> metadata = backend::backend_metadata(path);
    return metadata.ok() ? metadata->modified : std::nullopt;
}

OpenOutcome from_load(LoadResult result)
{
    if (result.ok())
        return std::move(result).value();
    return std::move(result).failure();
}

// A forced encoding takes precedence, and `allow_binary` then plays no part. Without one, UTF-8 is
// passed as the hint.
OpenOutcome load_as_text(AllowBinary allow_binary, const std::filesystem::path& path,
                         const std::optional<search::TextEncoding>& forced,
                         const std::shared_ptr<LoadProgress>& progress,
                         const LoadEnvironment& environment)
{
    if (forced)
        return from_load(doc_reload_with_encoding(path, *forced, progress, environment));
    return from_load(
        doc_load_text(path, allow_binary, search::TextEncoding::utf8(), progress, environment));
}

} // namespace

std::optional<std::string> path_file_extension(const std::filesystem::path& path)
{
    std::string name = path.filename().string();
    // ".." needs its own test, since its last dot is at index 1 and would otherwise give an empty
    // extension. A path that ends in a slash has an empty last component.
    if (name.empty() || name == "..")
        return std::nullopt;
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return std::nullopt;
    // "x.tar.gz" gives "gz", and "name." gives an extension that is present but empty.
    std::string_view extension = std::string_view(name).substr(dot + 1);
    if (!core::utf8_is_valid(extension))
        return std::nullopt;
    return std::string(extension);
}

std::uint8_t open_outcome_tag(const OpenOutcome& outcome)
{
    if (const LoadedText* text = std::get_if<LoadedText>(&outcome))
        return text->text.is_rope() ? 0 : 1;
    if (std::holds_alternative<Failure>(outcome))
        return 2;
    // The enumerators' values are the tags, so renumbering them changes what this returns.
    return static_cast<std::uint8_t>(std::get<PlaceholderFile>(outcome).kind);
}

OpenOutcome doc_classify_and_load(bool force_text, const std::filesystem::path& path,
                                  const std::filesystem::path& metadata_path,
                                  const std::optional<search::TextEncoding>& forced,
                                  const std::shared_ptr<LoadProgress>& progress,
                                  const LoadEnvironment& environment)
{
    // Must come before the name check, so that an image or a workbook can be loaded as text.
    if (force_text)
        return load_as_text(AllowBinary::Yes, path, forced, progress, environment);
    std::optional<std::string> extension = path_file_extension(path);
    if (extension)
        extension = core::ascii_lower(*extension);
    // Looks up the time only when called, so names that go on to the text loader cost no metadata
    // read here.
    auto placeholder = [&](PlaceholderFileKind kind) {
        return PlaceholderFile{kind, modified_of(metadata_path), std::nullopt};
    };
    if (one_of(extension, image_extensions))
        return placeholder(PlaceholderFileKind::Image);
    if (one_of(extension, workbook_extensions))
        return placeholder(PlaceholderFileKind::Workbook);
    if (one_of(extension, docx_extensions))
        return placeholder(PlaceholderFileKind::Docx);
    if (extension == "epub")
        return placeholder(PlaceholderFileKind::Epub);
    if (one_of(extension, media_extensions)) {
        PlaceholderFile media{PlaceholderFileKind::Media, std::nullopt, std::nullopt};
        backend::IoResult<backend::BackendMetadata> metadata = backend::backend_metadata(path);
        // One lookup fills both time and size; if it fails, both stay absent and the file still
        // counts as media.
        if (metadata.ok()) {
            media.modified = metadata->modified;
            media.size = metadata->size;
        }
        return media;
    }
    return load_as_text(AllowBinary::No, path, forced, progress, environment);
}

Failure open_error_text(const Failure& failure)
{
    std::optional<OpenFailureKind> kind = failure.kind<OpenFailureKind>();
    // `kind` is empty for a failure that is not an OpenFailureKind. It then equals none of the
    // values tested here and reaches the I/O error text at the end.
    if (kind == OpenFailureKind::Binary)
        return Failure::message("editor-open-binary");
    // The size is rounded down to whole MiB, so 5 GiB shows as 5120. The 4 is written out here and
    // has to follow `text_size_limit` if that changes.
    if (kind == OpenFailureKind::TooLarge)
        return Failure::message(
            "editor-open-too-large",
            {{"size", open_failure_size(failure) / (1024 * 1024)}, {"limit", 4}});
    if (kind == OpenFailureKind::LoaderMessage)
        return failure;
    return Failure::text(backend::IoError::from_failure(failure).describe());
}

Failure format_byte_size(std::uint64_t bytes)
{
    if (bytes < 1000)
        return Failure::message("editor-size-bytes", {{"count", bytes}});
    constexpr std::array<std::string_view, 4> units = {"KB", "MB", "GB", "TB"};
    double x = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    // From 999.95 on, rounding to one digit would print "1000.0", so the value moves to the next
    // unit: 999,949 bytes give "999.9 KB" and 999,950 give "1.0 MB". The last unit has no
    // successor and grows instead, as in "3000.0 TB".
    while (x >= 999.95 && unit + 1 < units.size()) {
        x /= 1000.0;
        ++unit;
    }
    // Written by hand: the C library's formatting follows the locale's decimal mark.
    auto tenths = static_cast<std::uint64_t>(std::llround(x * 10.0));
    return Failure::text(std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " +
                         std::string(units[unit]));
}

} // namespace quorv::editor
