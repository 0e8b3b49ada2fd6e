/*
 * Re-reads a file that changed, extending the text already held when the file has just grown and
 * loading it whole otherwise. doc_reload_appended tries append_to_rope or append_to_large. Both
 * first check that the held text still matches the file, then take the bytes past the old end, and
 * answer none when a check or a needed read fails. That none leads to the full load. The
 * checkpoint helpers join the index of the new part to the old one.
 */
#include "quorv-editor/load/reload.h"

#include "quorv-backend/fs/backend.h"
#include "quorv-backend/fs/open.h"
#include "quorv-core/text/large_index.h"
#include "quorv-editor/load/backend_byte_source.h"
#include "quorv-editor/load/remote_copy.h"
#include "quorv-search/text_decode.h"

#include <algorithm>

namespace quorv::editor {

namespace {

using search::TextEncodingKind;

// A rope text up to this size is compared whole; a longer one is compared by a sample at each end.
constexpr std::uint64_t full_compare_limit = 1024 * 1024;
constexpr std::uint64_t sample_size = 4096;
constexpr std::size_t binary_window = 8192;

// Reads exactly `length` bytes at `offset`; none on an error or a short read.
std::optional<std::string> read_exact(const core::ByteSource& source, std::uint64_t offset,
                                      std::uint64_t length)
{
    std::string bytes(length, '\0');
    std::size_t have = 0;
    // A read may return fewer bytes than asked, so the loop goes on until the range is full. A
    // read of 0 means the file ends too early.
    while (have < length) {
        Result<std::size_t> got =
            source.read_at(offset + have, std::span(bytes.data() + have, length - have));
        if (!got.ok() || *got == 0)
            return std::nullopt;
        have += *got;
    }
    return bytes;
}

// Rope bytes of [start, end), both moved back to the start of the char that holds them.
std::pair<std::uint64_t, std::string> rope_range(const core::Rope& rope, std::uint64_t start,
                                                 std::uint64_t end)
{
    // An offset at or past the end becomes the rope's length. One inside a char moves to its first
    // byte: byte 1 of a rope that starts with a two-byte char becomes 0.
    auto char_start = [&rope](std::uint64_t byte) {
        if (byte >= rope.len_bytes().value())
            return rope.len_bytes().value();
        return rope.char_to_byte(rope.byte_to_char(ByteOffset(byte))).value();
    };
    start = char_start(start);
    end = char_start(end);
    std::string bytes;
    core::RopeChunks chunks = rope.chunks_in_bytes(ByteOffset(start), ByteOffset(end));
    while (std::optional<std::string_view> chunk = chunks.next())
        bytes.append(*chunk);
    return {start, std::move(bytes)};
}

bool is_binary(std::string_view text)
{
    // Just the first 8 KiB are searched for a NUL. UTF-16 text is full of NUL bytes, so text that
    // looks like it does not count as binary.
    std::string_view window = text.substr(0, binary_window);
    return window.find('\0') != std::string_view::npos && !search::text_looks_like_utf16(window);
}

// The append path compares the rope's UTF-8 bytes with the file's and checks the added bytes as
// UTF-8, so the file itself must be stored that way.
bool appends_allowed(const search::TextEncoding& encoding)
{
    return encoding.kind == TextEncodingKind::Utf8 || encoding.kind == TextEncodingKind::Utf8Bom;
}

std::optional<AppendedText> append_to_rope(const AppendReloadRequest& request)
{
    const core::Rope& rope = *request.current_rope;
    backend::IoResult<backend::OpenedFile> opened = backend::backend_open_file(request.path, 0);
    if (!opened.ok())
        return std::nullopt;
    std::uint64_t old_size = request.previous_size;
    std::uint64_t new_size = opened->metadata.size;
    std::optional<backend::FileTime> modified = opened->metadata.modified;
    // A file of the same or a smaller size cannot have been appended to. The upper limit applies
    // to the grown size.
    if (!(old_size < new_size && new_size <= rope_size_limit))
        return std::nullopt;
    std::uint64_t prefix = request.prefix_length;
    // Rope offsets match file offsets, moved by the prefix, only if the lengths agree: a size of
    // 103 with a 3-byte mark needs a rope of 100 bytes. The test on `prefix` keeps the unsigned
    // subtraction from wrapping.
    std::uint64_t text_length = prefix > old_size ? 0 : old_size - prefix;
    if (rope.len_bytes().value() != text_length)
        return std::nullopt;
    // Moves the handle out of `opened`, so the size and time had to be copied before this.
    BackendByteSource source(backend::opened_file_into_handle(std::move(opened).value()));

    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    // The two samples cannot overlap, as the text is longer than 1 MiB. For 2 MiB they are 0 to
    // 4096 and 2093056 to 2097152.
    if (text_length > full_compare_limit)
        ranges = {{0, sample_size}, {text_length - sample_size, text_length}};
    else
        ranges = {{0, text_length}};
    for (auto [start, end] : ranges) {
        auto [from, expected] = rope_range(rope, start, end);
        // Uses the start and length that rope_range returned, since it may have moved both ends
        // back to a char start.
        std::optional<std::string> found = read_exact(source, prefix + from, expected.size());
        if (!found || *found != expected)
            return std::nullopt;
    }

    std::string added(new_size - old_size, '\0');
    std::size_t have = 0;
    while (have < added.size()) {
        Result<std::size_t> got =
            source.read_at(old_size + have, std::span(added.data() + have, added.size() - have));
        if (!got.ok())
            return std::nullopt;
        // The file became shorter after its size was taken. What was read so far is kept, and the
        // resize below cuts the unused rest.
        if (*got == 0)
            break;
        have += *got;
    }
    added.resize(have);
    // An incomplete char at the very end is left for a later reload.
    added.resize(core::utf8_trim_partial_tail(added));
    if (added.empty() || !core::utf8_is_valid(added) || is_binary(added))
        return std::nullopt;

    // Extends a copy, so the rope in the request stays as it was.
    core::Rope extended = rope;
    extended.append(core::Rope(added));
    // The size reported is the end of the text taken, not the file's size. If 3 bytes were added
    // and the last 2 are a partial char, it is the old size plus 1, and a later append starts at
    // that char.
    return AppendedText{false, old_size + added.size(), modified,
                        core::DocText(std::move(extended))};
}

// Bytes of an incomplete UTF-8 char at the end of `tail` (0 when it ends on a boundary).
std::uint64_t incomplete_tail(std::string_view tail)
{
    // Walks back over continuation bytes to the lead byte and compares its length with the bytes
    // present. For E2 82 the lead is 2 back and needs 3, so the answer is 2; for E2 82 AC it is 0.
    for (std::size_t back = 1; back <= tail.size() && back <= 4; ++back) {
        auto byte = static_cast<unsigned char>(tail[tail.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        // A byte that fits no lead pattern counts as a complete char, so it is not held back.
        std::size_t length = byte < 0x80           ? 1
                             : (byte >> 5) == 0x6  ? 2
                             : (byte >> 4) == 0xE  ? 3
                             : (byte >> 3) == 0x1E ? 4
                                                   : 1;
        return length > back ? back : 0;
    }
    return 0;
}

// `text` is changed only after the last check, so an answer of none leaves it as it was. On
// success it is moved into the result and must not be used again by the caller.
std::optional<AppendedText> append_to_large(core::LargeText& text,
                                            const std::filesystem::path& path)
{
    // The pieces are reset below to one that covers the original, which would lose edits.
    if (!text.is_unedited())
        return std::nullopt;
    const core::OriginalFile& old = text.original();
    const core::ByteSource& source = *old.reader;
    std::optional<SourceDiskState> now = byte_source_disk_state(source);
    if (!now)
        return std::nullopt;
    std::uint64_t new_size = now->state.size;
    std::uint64_t end = old.base_offset + old.byte_length;
    if (new_size <= end || !original_tail_unchanged(old))
        return std::nullopt;

    // Looks at no more than 4 bytes, the longest UTF-8 char, and at none from before the old end.
    std::uint64_t last = std::min<std::uint64_t>(new_size - end, 4);
    std::optional<std::string> tail = read_exact(source, new_size - last, last);
    if (!tail)
        return std::nullopt;
    // Counted from base_offset, not from the file's start: size 1000, base 3 and 2 partial bytes
    // give 995. If nothing but a partial char was added, the width does not pass the old length
    // and the append is given up.
    std::uint64_t width = new_size - old.base_offset - incomplete_tail(*tail);
    if (width <= old.byte_length)
        return std::nullopt;

    // Indexing restarts at the last old line, because the new bytes may continue it. With "a\nb"
    // grown by "c\n", it starts at byte 2 and reads "bc\n", giving 2 + 3 chars and 1 + 1 line
    // feeds.
    std::uint64_t feeds = old.line_feed_count;
    auto [line_byte, line_char] = text.original_line_start(feeds);
    Result<core::ShareIndex> indexed =
        core::large_index_share(source, old.base_offset, line_byte, width);
    if (!indexed.ok() || indexed->end != width)
        return std::nullopt;

    // Works on a copy, since the current original is still in use by `text` until set_original.
    auto grown = std::make_shared<core::OriginalFile>(old);
    grown->byte_length = width;
    grown->char_count = line_char + indexed->chars;
    grown->line_feed_count = feeds + indexed->line_feeds;
    grown->longest_line = std::max(old.longest_line, indexed->longest_line);
    grown->valid_utf8 = old.valid_utf8 && indexed->valid_utf8;
    // With a line feed in the old text, its first line ending is already settled.
    if (feeds == 0)
        grown->first_line_ending = indexed->line_ending == 1 ? 1 : 0;
    // Points from the last old line on are dropped first, since that line was indexed again and
    // would otherwise be covered twice.
    checkpoints_truncate_from(grown->line_checkpoints, line_byte);
    checkpoints_append_shifted(grown->line_checkpoints, indexed->line_checkpoints, feeds,
                               line_char);
    checkpoints_truncate_from(grown->mid_line_checkpoints, line_byte);
    checkpoints_append_shifted(grown->mid_line_checkpoints, indexed->mid_line_checkpoints, feeds,
                               line_char);
    // original_tail_unchanged compares against this sample at the next reload, so it has to move
    // to the new end.
    std::uint64_t sample = std::min(width, sample_size);
    if (std::optional<std::string> bytes =
            read_exact(source, old.base_offset + width - sample, sample))
        grown->tail_sample = std::move(*bytes);
    if (grown->longest_line > text.line_byte_cap())
        return std::nullopt;

    core::LargePiece piece;
    piece.byte_length = width;
    piece.chars = grown->char_count;
    piece.line_feeds = grown->line_feed_count;
    text.set_original(std::move(grown));
    text.reset_pieces({piece});

    // Asks by path for the state to record. On failure it is size 0 and no time, the same values
    // doc_record_missing sets.
    backend::IoResult<backend::BackendMetadata> fresh = backend::backend_metadata(path);
    AppendedText appended;
    appended.large = true;
    appended.new_size = fresh.ok() ? fresh->size : 0;
    appended.modified = fresh.ok() ? fresh->modified : std::nullopt;
    appended.text = core::DocText(std::move(text));
    return appended;
}

} // namespace

std::optional<SourceDiskState> byte_source_disk_state(const core::ByteSource& source)
{
    if (const auto* backed = dynamic_cast<const BackendByteSource*>(&source)) {
        backend::IoResult<backend::BackendMetadata> metadata =
            backend::file_handle_metadata(backed->handle());
        if (!metadata.ok())
            return std::nullopt;
        return SourceDiskState{
            {metadata->modified, metadata->size}, backed->handle().find_remote() != nullptr, true};
    }
    // The state is asked of the remote handle, not of the copy.
    if (const auto* copy = dynamic_cast<const RemoteCopySource*>(&source)) {
        backend::IoResult<backend::BackendMetadata> metadata =
            backend::file_handle_metadata(backend::FileHandle(copy->remote()));
        if (!metadata.ok())
            return std::nullopt;
        return SourceDiskState{{metadata->modified, metadata->size}, true, true};
    }
    Result<std::uint64_t> size = source.size();
    if (!size.ok())
        return std::nullopt;
    return SourceDiskState{{std::nullopt, *size}, false, false};
}

bool original_tail_unchanged(const core::OriginalFile& original)
{
    // For a length of 10000 this compares the 4096 bytes from 5904 on, counted from base_offset. A
    // recorded sample of another length answers false without reading.
    std::uint64_t length = std::min<std::uint64_t>(original.byte_length, sample_size);
    if (length != original.tail_sample.size())
        return false;
    if (length == 0)
        return true;
    std::optional<std::string> bytes =
        read_exact(*original.reader, original.base_offset + original.byte_length - length, length);
    return bytes && *bytes == original.tail_sample;
}

void checkpoints_truncate_from(std::vector<core::LineCheckpoint>& checkpoints, std::uint64_t byte)
{
    // A point exactly at `byte` goes too, as the caller indexes again from there.
    std::erase_if(checkpoints,
                  [byte](const core::LineCheckpoint& point) { return point.byte >= byte; });
}

void checkpoints_append_shifted(std::vector<core::LineCheckpoint>& checkpoints,
                                const std::vector<core::LineCheckpoint>& added,
                                std::uint64_t line_base, std::uint64_t char_base)
{
    for (const core::LineCheckpoint& point : added)
        checkpoints.push_back({point.line + line_base, point.byte, point.chr + char_base});
}

AppendReloadResult doc_reload_appended(AppendReloadRequest request)
{
    // The failure is just a starting value for the variant; each way out below replaces it.
    AppendReloadResult result{LoadResult(open_failure_too_large(0)), request.document_id,
                              request.version};
    if (request.offer_current && appends_allowed(request.encoding)) {
        std::optional<AppendedText> appended;
        if (request.current_rope)
            appended = append_to_rope(request);
        else if (request.current_large)
            appended = append_to_large(*request.current_large, request.path);
        if (appended) {
            result.outcome = std::move(*appended);
            return result;
        }
    }
    if (request.forced_encoding)
        result.outcome = doc_reload_with_encoding(request.path, *request.forced_encoding, nullptr,
                                                  request.environment);
    else
        result.outcome = doc_load_text(request.path, request.allow_binary, request.encoding,
                                       nullptr, request.environment);
    return result;
}

} // namespace quorv::editor
