/*
 * Loads a file as editable text, choosing between two routes by size. Files up to the rope limit
 * are streamed into a rope as strict UTF-8 and decoded as a whole only when that fails; larger
 * ones are indexed in place, and converted into a UTF-8 scratch copy when they need another
 * decoding. Both routes end in a result that carries the encoding, line ending and file metadata,
 * after which a rope may have its Unicode escapes converted. A shared progress object carries byte
 * counts out and cancellation in, and failures are tagged so that callers can tell refusals from
 * loader messages.
 */
#include "quorv-editor/load/load.h"

#include "quorv-backend/fs/local.h"
#include "quorv-backend/fs/open.h"
#include "quorv-core/text/large_index.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/load/backend_byte_source.h"
#include "quorv-editor/load/remote_copy.h"
#include "quorv-search/decoding_stream.h"
#include "quorv-search/text_decode.h"
#include "quorv-search/unicode_escapes.h"

#include <algorithm>
#include <cstring>

namespace quorv::editor {

namespace {

using search::TextEncoding;
using search::TextEncodingKind;

constexpr std::size_t reader_buffer_size = 65536;
constexpr std::size_t staging_window = 1984;
constexpr std::size_t line_ending_sample = 1000;
constexpr std::size_t decoded_block_size = 65536;
constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// The kind must not be `InvalidData`: `load_rope` takes that as "not UTF-8" and would go on to
// read the file again after a cancel.
backend::IoError cancelled_error()
{
    return backend::IoError(backend::IoErrorKind::Other, "read cancelled");
}

bool is_cancelled(const LoadProgress* progress)
{
    return progress && progress->cancel.is_cancelled();
}

/// Reads through a 64 KiB buffer, checking the cancel token before and counting after every
/// read of the underlying reader.
class ProgressReader {
public:
    ProgressReader(backend::ByteReader& reader, LoadProgress* progress)
        : m_reader(reader)
        , m_progress(progress)
        , m_buffer(reader_buffer_size)
    {
    }

    // Returns at most what is left in the buffer, so short reads are normal and callers must loop
    // until 0. With a full buffer and requests of 1,984 bytes, 33 reads are served whole and the
    // 34th gets the last 64 bytes. The cancel token is looked at only on a refill.
    backend::IoResult<std::size_t> read(std::span<char> out)
    {
        if (m_position == m_filled) {
            if (is_cancelled(m_progress))
                return cancelled_error();
            QUORV_TRY(std::size_t got, m_reader.read(m_buffer));
            // Relaxed order is enough because this is a bare counter: no other data is published
            // through it.
            if (m_progress)
                m_progress->bytes_done.fetch_add(got, std::memory_order_relaxed);
            m_position = 0;
            m_filled = got;
            if (got == 0)
                return std::size_t{0};
        }
        std::size_t count = std::min(out.size(), m_filled - m_position);
        std::memcpy(out.data(), m_buffer.data() + m_position, count);
        m_position += count;
        return count;
    }

private:
    backend::ByteReader& m_reader;
    LoadProgress* m_progress;
    std::vector<char> m_buffer;
    std::size_t m_position = 0;
    std::size_t m_filled = 0;
};

// Stops at the limit or at the end of the file, whichever comes first, so the result may be
// shorter than `limit`. With a limit of 100,000 and full reads, the first request is for 65,536
// bytes and the second for the remaining 34,464.
backend::IoResult<std::string> read_all(backend::ByteReader& reader, std::uint64_t limit,
                                        LoadProgress* progress)
{
    ProgressReader buffered(reader, progress);
    std::string bytes;
    std::vector<char> chunk(reader_buffer_size);
    while (bytes.size() < limit) {
        std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), limit - bytes.size()));
        QUORV_TRY(std::size_t got, buffered.read(std::span(chunk).first(want)));
        if (got == 0)
            break;
        bytes.append(chunk.data(), got);
    }
    return bytes;
}

bool starts_with_bom(std::string_view head)
{
    return head.size() >= 3 && head.substr(0, 3) == utf8_bom;
}

/// Legacy hints decide how a file that is not UTF-8 is decoded; a Latin-1 escapes hint means
/// windows-1252.
std::optional<TextEncoding> legacy_hint(const TextEncoding& hint)
{
    if (hint.kind == TextEncodingKind::Legacy)
        return hint;
    if (hint.kind == TextEncodingKind::UnicodeEscapes && hint.latin1)
        return TextEncoding::legacy_of(search::Charset::Windows1252);
    // Other hints are dropped, which leaves the choice of encoding to detection.
    return std::nullopt;
}

LoadedText rope_result(const backend::BackendMetadata& metadata, core::Rope rope,
                       TextEncoding encoding)
{
    LoadedText loaded;
    // Has to run before the rope is moved into the result on the next line.
    loaded.line_ending = rope_detect_line_ending(rope);
    loaded.text = core::DocText(std::move(rope));
    loaded.modified = metadata.modified;
    loaded.encoding = encoding;
    loaded.file_size = metadata.size;
    return loaded;
}

// Makes up to two passes: a streaming one that accepts nothing but UTF-8, then one that reads all
// bytes and decodes them. Text that looks like UTF-16 skips the first pass.
LoadResult load_rope(backend::OpenedFile& opened, bool binary, const TextEncoding& hint,
                     LoadProgress* progress)
{
    const backend::BackendMetadata metadata = opened.metadata;
    bool bom = starts_with_bom(opened.head);
    // UTF-16 text of Latin characters is valid UTF-8 full of NULs: decode it instead.
    if (!search::text_looks_like_utf16(opened.head)) {
        backend::IoResult<std::unique_ptr<backend::ByteReader>> reader =
            backend::open_file_reader(opened);
        if (!reader.ok())
            return std::move(reader).failure();
        // The byte order mark is left out of the rope and remembered in the encoding kind instead.
        backend::IoResult<core::Rope> rope = stream_read_utf8_rope(**reader, progress, bom);
        if (rope.ok()) {
            TextEncodingKind kind = binary ? TextEncodingKind::Binary
                                    : bom  ? TextEncodingKind::Utf8Bom
                                           : TextEncodingKind::Utf8;
            return rope_result(metadata, std::move(rope).value(), TextEncoding::of(kind));
        }
        // Only invalid UTF-8 leads on to the second pass; a read error or a cancel ends the load
        // here.
        if (backend::io_error_kind(rope.failure()) != backend::IoErrorKind::InvalidData)
            return std::move(rope).failure();
    }

    // The first reader has already consumed part of the file, so decoding starts over with a new
    // one.
    backend::IoResult<std::unique_ptr<backend::ByteReader>> reader =
        backend::open_file_reader(opened);
    if (!reader.ok())
        return std::move(reader).failure();
    // The limit is the size seen at opening, so bytes appended since then are not read.
    backend::IoResult<std::string> bytes = read_all(**reader, metadata.size, progress);
    if (!bytes.ok())
        return std::move(bytes).failure();
    // Tested before the hint, so a binary file stays binary even when a legacy encoding was
    // suggested.
    if (binary) {
        search::DecodedWith text =
            search::decode_text_with(*bytes, TextEncoding::of(TextEncodingKind::Binary));
        return rope_result(metadata, core::Rope(text.text),
                           TextEncoding::of(TextEncodingKind::Binary));
    }
    if (std::optional<TextEncoding> legacy = legacy_hint(hint)) {
        search::DecodedWith text = search::decode_text_with(*bytes, *legacy);
        TextEncoding encoding = *legacy;
        // Only the kind changes; the other fields still hold what the hint carried.
        if (text.replaced)
            encoding.kind = TextEncodingKind::Lossy;
        return rope_result(metadata, core::Rope(text.text), encoding);
    }
    search::DecodedText decoded = search::decode_text_auto(*bytes);
    return rope_result(metadata, core::Rope(decoded.text()), decoded.encoding());
}

enum class CountBytes : bool {
    No = false,
    Yes = true,
};

/// Index options that watch the cancel token and, unless the bytes were counted already (a
/// remote file's copy), add the bytes indexed to the progress.
core::IndexOptions index_options(LoadProgress* progress, const LoadEnvironment& environment,
                                 CountBytes count = CountBytes::Yes)
{
    core::IndexOptions options;
    options.line_byte_cap = rope_size_limit;
    options.executor = environment.executor;
    if (progress) {
        // The index writes straight into this counter, so the progress object must outlive the
        // indexing.
        if (count == CountBytes::Yes)
            options.progress.bytes_done = &progress->bytes_done;
        options.progress.cancel = progress->cancel;
    }
    return options;
}

LoadedText large_result(const backend::BackendMetadata& metadata, core::LargeText text,
                        TextEncoding encoding)
{
    LoadedText loaded;
    // A large text breaks lines at LF only: its first line ends in LF or CR LF.
    loaded.line_ending =
        text.original().first_line_ending == 1 ? core::LineEnding::CrLf : core::LineEnding::Lf;
    loaded.modified = metadata.modified;
    loaded.file_size = metadata.size;
    loaded.encoding = encoding;
    // Moved last, because the line ending above is read from the text.
    loaded.text = core::DocText(std::move(text));
    return loaded;
}

// The whole decoded copy is written to the file system of this folder. A cache folder `/c` gives
// `/c/decoded`; without one the system's temporary folder is used, and `/tmp` when that lookup
// fails.
std::filesystem::path decoded_copy_dir(const LoadEnvironment& environment)
{
    if (environment.cache_dir)
        return *environment.cache_dir / "decoded";
    std::error_code error;
    std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : temp;
}

/// Converts a large file that is not to be read as UTF-8 into a UTF-8 copy that exists only
/// as an open descriptor, and indexes the copy.
LoadResult large_decode_copy(const backend::BackendMetadata& metadata, core::LargeText original,
                             const std::optional<TextEncoding>& hint, LoadProgress* progress,
                             const LoadEnvironment& environment)
{
    std::shared_ptr<const core::ByteSource> source = original.original().reader;
    // The lambda shares ownership of the reader, so it does not depend on `original` staying in
    // place when that is moved into a result.
    search::ReadAt read_at = [source](std::uint64_t offset,
                                      std::span<std::uint8_t> buffer) -> Result<std::size_t> {
        return source->read_at(offset, {reinterpret_cast<char*>(buffer.data()), buffer.size()});
    };
    const CancelToken cancel = progress ? progress->cancel : CancelToken();
    // The decision reads only the file's head: a second pass over a file of gigabytes would
    // delay its opening by as much as the indexing did.
    Result<search::DecodingPlan> plan =
        search::large_decode_setup(read_at, metadata.size, hint, cancel);
    if (!plan.ok())
        return open_failure_message(std::move(plan).failure());
    // Bytes that are read as UTF-8 need no copy: the original is shown as it is, lossy when the
    // index found bytes that are not UTF-8 beyond what the decision saw.
    if (!plan->decoder) {
        TextEncoding encoding = plan->encoding;
        bool utf8_kind =
            encoding.kind == TextEncodingKind::Utf8 || encoding.kind == TextEncodingKind::Utf8Bom;
        if (utf8_kind && !original.original().valid_utf8)
            encoding = TextEncoding::of(TextEncodingKind::Lossy);
        return large_result(metadata, std::move(original), encoding);
    }

    backend::IoResult<backend::UniqueFd> copy =
        backend::create_unlinked_scratch_file(decoded_copy_dir(environment));
    if (!copy.ok())
        return std::move(copy).failure();
    // Borrowed: `copy` stays the owner until it is released below, so each early return before
    // that also gives up the scratch file.
    int fd = copy->get();
    std::uint64_t written = 0;
    // `written` doubles as the offset of the next block and moves on only after a successful
    // write, which keeps the blocks contiguous.
    auto write = [&](std::string_view bytes) -> backend::IoResult<void> {
        QUORV_TRY_VOID(backend::file_write_all_at(fd, written, bytes));
        written += bytes.size();
        return {};
    };
    if (backend::IoResult<void> mark = write(utf8_bom); !mark.ok())
        return std::move(mark).failure();
    // Decoding reads the whole original once more and indexing reads the copy: both count
    // towards the progress, whose total grows by each pass as it starts.
    if (progress)
        progress->bytes_total.fetch_add(metadata.size, std::memory_order_relaxed);
    // Counts the bytes of the decoding pass. The decision above used the plain `read_at`, so its
    // reads of the head are not added.
    search::ReadAt counted_read_at =
        [read_at, progress](std::uint64_t offset,
                            std::span<std::uint8_t> buffer) -> Result<std::size_t> {
        Result<std::size_t> got = read_at(offset, buffer);
        if (got.ok() && progress)
            progress->bytes_done.fetch_add(*got, std::memory_order_relaxed);
        return got;
    };
    search::DecodingStream stream(counted_read_at, metadata.size, *plan, cancel);
    std::vector<std::uint8_t> buffer(decoded_block_size);
    // Marks an encoding that was guessed and not asked for, which is the only case where the loop
    // below may give it up.
    bool detected_legacy = !hint && plan->encoding.kind == TextEncodingKind::Legacy;
    while (true) {
        Result<std::size_t> count = stream.read(buffer);
        if (!count.ok())
            return open_failure_message(std::move(count).failure());
        if (*count == 0)
            break;
        // A replaced character shows that the guess was wrong, so the half-written copy is dropped
        // and the original is shown as lossy. An encoding given by the hint is kept to the end and
        // merely marked lossy afterwards.
        if (detected_legacy && stream.replaced())
            return large_result(metadata, std::move(original),
                                TextEncoding::of(TextEncodingKind::Lossy));
        backend::IoResult<void> done =
            write({reinterpret_cast<const char*>(buffer.data()), *count});
        if (!done.ok())
            return std::move(done).failure();
    }
    TextEncoding encoding = plan->encoding;
    if (stream.replaced())
        encoding.kind = TextEncodingKind::Lossy;
    // The three bytes of the mark are left out of the total: ten decoded bytes make `written` 13
    // and add 10.
    if (progress)
        progress->bytes_total.fetch_add(written - utf8_bom.size(), std::memory_order_relaxed);
    // The indexed text goes on reading from this descriptor, so ownership passes from `copy` to
    // the source and the file outlives this function.
    auto copy_source = std::make_shared<core::FdByteSource>(copy->release());
    Result<core::LargeText> indexed =
        core::large_index_file(copy_source, index_options(progress, environment));
    if (!indexed.ok())
        return open_failure_message(std::move(indexed).failure());
    LoadedText result = large_result(metadata, std::move(indexed).value(), encoding);
    // The text now reads from the copy, so the result also keeps the original. The size and
    // modification time set above are the original's as well.
    result.decoded_from = original.shared_original();
    return result;
}

/// The large path: index the file, then keep it or decode a copy by the hint and by what the
/// index found.
LoadResult load_large(backend::OpenedFile opened, const std::optional<TextEncoding>& hint,
                      LoadProgress* progress, const LoadEnvironment& environment)
{
    // Metadata and the look at the head are taken first, because `opened` is moved into the byte
    // source for a local file.
    const backend::BackendMetadata metadata = opened.metadata;
    bool utf16_looking = search::text_looks_like_utf16(opened.head);
    std::shared_ptr<const core::ByteSource> source;
    CountBytes count = CountBytes::Yes;
    if (opened.handle.find_remote()) {
        // A large text reads its file at any offset for as long as it is open: a remote file
        // is read from a local copy that lives as long as its descriptor.
        if (!environment.cache_dir)
            return open_failure_message(Failure::message("editor-remote-copy-no-cache"));
        backend::IoResult<backend::UniqueFd> copy =
            remote_copy_to_cache(opened, *environment.cache_dir, progress);
        if (!copy.ok())
            return std::move(copy).failure();
        source = std::make_shared<RemoteCopySource>(
            std::make_shared<core::FdByteSource>(copy->release()), *opened.handle.find_remote());
        count = CountBytes::No;
    } else {
        source = std::make_shared<BackendByteSource>(
            backend::opened_file_into_handle(std::move(opened)));
    }
    Result<core::LargeText> indexed =
        core::large_index_file(source, index_options(progress, environment, count));
    if (!indexed.ok())
        return open_failure_message(std::move(indexed).failure());
    core::LargeText text = std::move(indexed).value();
    // Both flags are copied out before `keep` can move the text away. `keep` must run at most
    // once, which holds because each use returns.
    bool bom = text.original().starts_with_bom;
    bool valid = text.original().valid_utf8;
    auto keep = [&](TextEncodingKind kind) {
        return large_result(metadata, std::move(text), TextEncoding::of(kind));
    };
    // Without a hint the index decides: valid UTF-8 is kept, a marked file that fails the test is
    // kept as lossy, and everything else goes to detection, which may still keep the original.
    if (!hint) {
        if (!utf16_looking && valid)
            return keep(bom ? TextEncodingKind::Utf8Bom : TextEncodingKind::Utf8);
        if (bom)
            return keep(TextEncodingKind::Lossy);
        return large_decode_copy(metadata, std::move(text), std::nullopt, progress, environment);
    }
    switch (hint->kind) {
    case TextEncodingKind::Utf8:
        // A mark at the start contradicts a request for plain UTF-8, so the decoding plan settles
        // how the file is read.
        if (bom)
            return large_decode_copy(metadata, std::move(text), hint, progress, environment);
        return keep(valid ? TextEncodingKind::Utf8 : TextEncodingKind::Lossy);
    case TextEncodingKind::Utf8Bom:
        return keep(valid ? TextEncodingKind::Utf8Bom : TextEncodingKind::Lossy);
    // Kept whether or not the bytes are valid UTF-8, so binary content is never converted into a
    // copy.
    case TextEncodingKind::Binary:
        return keep(TextEncodingKind::Binary);
    default:
        return large_decode_copy(metadata, std::move(text), hint, progress, environment);
    }
}

/// Converts a rope result of a properties file, or of a load that asked for escapes.
void apply_unicode_escapes(LoadResult& result, const std::filesystem::path& path,
                           const TextEncoding& hint)
{
    // A failed load and a large text both pass through untouched, so callers can apply this to
    // whatever result they have.
    LoadedText* loaded = result.ok() ? &result.value() : nullptr;
    if (!loaded || !loaded->text.is_rope())
        return;
    bool requested = hint.kind == TextEncodingKind::UnicodeEscapes;
    if (!requested && !search::path_has_properties_extension(path.string()))
        return;
    std::string text = loaded->text.find_rope()->to_string();
    // A file chosen by its extension alone passes no hint, which leaves it to detection whether
    // there is anything to convert.
    std::optional<search::UnescapedText> converted = search::detect_unicode_escapes(
        text, loaded->encoding, requested ? std::optional(hint) : std::nullopt);
    if (!converted)
        return;
    // Text, encoding and record are replaced together, since they describe the same conversion;
    // the line ending and file size stay as loaded.
    loaded->text = core::DocText(core::Rope(converted->text));
    loaded->encoding = converted->encoding;
    loaded->escape_record =
        std::make_shared<const search::EscapeRecord>(std::move(converted->record));
}

} // namespace

// Appends the valid prefix of each window to the rope and carries the rest to the front for the
// next read. If a full window ends in two bytes of a three-byte character, 1,982 bytes are
// appended, 2 are carried and the next read asks for 1,982. Invalid bytes give `InvalidData`,
// which `load_rope` relies on.
backend::IoResult<core::Rope> stream_read_utf8_rope(backend::ByteReader& reader,
                                                    LoadProgress* progress, bool skip_bom)
{
    ProgressReader buffered(reader, progress);
    core::RopeBuilder builder;
    char window[staging_window];
    std::size_t pending = 0;
    bool first = true;
    while (true) {
        QUORV_TRY(std::size_t got,
                  buffered.read(std::span(window + pending, staging_window - pending)));
        if (got == 0) {
            // Bytes left over at the end are a sequence that never became valid, such as a
            // character cut off by the end of the file.
            if (pending != 0)
                return backend::IoError(backend::IoErrorKind::InvalidData,
                                        "stream contained invalid UTF-8");
            return builder.finish();
        }
        std::string_view filled(window, pending + got);
        std::size_t start = 0;
        if (first && skip_bom && filled.size() >= 3 && filled.substr(0, 3) == utf8_bom)
            start = 3;
        // The mark may arrive in pieces: EF BB alone stays pending as an incomplete sequence, and
        // the test above runs again once the third byte joins it.
        first = first && filled.size() < 3;
        std::size_t valid = start + core::utf8_valid_up_to(filled.substr(start));
        builder.append(filled.substr(start, valid - start));
        pending = filled.size() - valid;
        // Source and target can overlap, which `memcpy` does not allow.
        std::memmove(window, window + valid, pending);
        // A window filled with pending bytes starts with something invalid, and there is no room
        // left to read more.
        if (pending == staging_window)
            return backend::IoError(backend::IoErrorKind::InvalidData,
                                    "stream did not contain valid UTF-8");
    }
}

// Takes a vote among the first 1,000 lines at most. Reading each line backwards from its end needs
// two characters at most, however long the line is.
core::LineEnding rope_detect_line_ending(const core::Rope& rope)
{
    std::size_t lf = 0;
    std::size_t crlf = 0;
    std::size_t cr = 0;
    std::size_t lines = std::min(rope.len_lines(), line_ending_sample);
    for (std::size_t i = 0; i < lines; ++i) {
        core::RopeSlice line = rope.line(LineIndex(i));
        core::RopeChars chars = line.chars_at(line.len_chars());
        std::optional<char32_t> last = chars.prev();
        if (last == U'\n')
            ++(chars.prev() == U'\r' ? crlf : lf);
        else if (last == U'\r')
            ++cr;
    }
    // LF wins its ties and CR LF wins a tie with CR: 3 CR LF against 3 LF gives LF, while 2 CR LF,
    // 2 CR and 1 LF give CR LF. Text without any line break counts as LF.
    if (crlf > lf && crlf >= cr)
        return core::LineEnding::CrLf;
    if (cr > crlf && cr > lf)
        return core::LineEnding::Cr;
    return core::LineEnding::Lf;
}

Failure open_failure_binary(std::uint64_t size)
{
    return Failure::message("editor-open-binary", {{"bytes", size}})
        .with_kind(OpenFailureKind::Binary);
}

// `size` is in whole MiB, rounded down, so 2,621,440 bytes give 2. `bytes` keeps the exact number,
// which `open_failure_size` reads back.
Failure open_failure_too_large(std::uint64_t size)
{
    return Failure::message("editor-open-too-large",
                            {{"size", size / (1024 * 1024)}, {"limit", 4}, {"bytes", size}})
        .with_kind(OpenFailureKind::TooLarge);
}

// Keeps the failure's message and sets the kind, so `open_failure_size` reports 0 for it.
Failure open_failure_message(Failure failure)
{
    return std::move(failure).with_kind(OpenFailureKind::LoaderMessage);
}

std::uint64_t open_failure_size(const Failure& failure)
{
    std::optional<OpenFailureKind> kind = failure.kind<OpenFailureKind>();
    // A failure without a kind differs from both values and so returns 0 too.
    if (kind != OpenFailureKind::Binary && kind != OpenFailureKind::TooLarge)
        return 0;
    const FailureValue* bytes = failure.find_arg("bytes");
    const std::int64_t* value = bytes != nullptr ? bytes->find_int() : nullptr;
    return value != nullptr ? static_cast<std::uint64_t>(*value) : 0;
}

// Opens the file with its head, refuses by size and then by binary content, and only after that
// reads the body. The hint is a suggestion here, whereas `doc_reload_with_encoding` follows the
// caller's choice.
LoadResult doc_load_text(const std::filesystem::path& path, AllowBinary allow_binary,
                         const TextEncoding& hint, const std::shared_ptr<LoadProgress>& progress,
                         const LoadEnvironment& environment)
{
    backend::IoResult<backend::OpenedFile> opened =
        backend::backend_open_file(path, load_head_size);
    if (!opened.ok())
        return std::move(opened).failure();
    const std::uint64_t size = opened->metadata.size;
    if (progress) {
        progress->bytes_done.store(0);
        progress->bytes_total.store(size);
    }
    if (size > text_size_limit)
        return open_failure_too_large(size);
    std::string_view head(opened->head);
    // A NUL in the head marks a file as binary, except in text that looks like UTF-16, where Latin
    // letters have a zero byte each.
    bool binary = !search::text_looks_like_utf16(head) &&
                  head.substr(0, load_head_size).find('\0') != std::string_view::npos;
    if (binary && allow_binary == AllowBinary::No)
        return open_failure_binary(size);

    auto load = [&]() -> LoadResult {
        if (size <= rope_size_limit)
            return load_rope(*opened, binary, hint, progress.get());
        // Only a binary or legacy hint reaches the large path; with anything else `load_large`
        // goes by what the index finds.
        std::optional<TextEncoding> large_hint;
        if (binary)
            large_hint = TextEncoding::of(TextEncodingKind::Binary);
        else
            large_hint = legacy_hint(hint);
        // `head` is a view into `opened`, so it must not be used after this move; `size` and
        // `binary` are copies.
        return load_large(std::move(opened).value(), large_hint, progress.get(), environment);
    };
    LoadResult result = load();
    apply_unicode_escapes(result, path, hint);
    return result;
}

LoadResult doc_reload_with_encoding(const std::filesystem::path& path, const TextEncoding& chosen,
                                    const std::shared_ptr<LoadProgress>& progress,
                                    const LoadEnvironment& environment)
{
    // No head is asked for: there is no binary check here, and `load_large` consults the head only
    // when it has no hint, while this function passes one.
    backend::IoResult<backend::OpenedFile> opened = backend::backend_open_file(path, 0);
    if (!opened.ok())
        return std::move(opened).failure();
    const std::uint64_t size = opened->metadata.size;
    if (size > text_size_limit)
        return open_failure_too_large(size);
    if (size > rope_size_limit) {
        if (chosen.kind == TextEncodingKind::Lossy || chosen.kind == TextEncodingKind::Binary ||
            chosen.kind == TextEncodingKind::UnicodeEscapes)
            return open_failure_message(Failure::message("editor-large-no-unicode-escapes"));
        if (progress)
            progress->bytes_total.store(size);
        return load_large(std::move(opened).value(), chosen, progress.get(), environment);
    }

    backend::IoResult<std::unique_ptr<backend::ByteReader>> reader =
        backend::open_file_reader(*opened);
    if (!reader.ok())
        return std::move(reader).failure();
    // Asks for one byte more than a rope may hold. The file passed the size check at opening, so
    // receiving that extra byte means it has grown since, and the reload is refused instead of
    // being cut short.
    backend::IoResult<std::string> bytes = read_all(**reader, rope_size_limit + 1, progress.get());
    if (!bytes.ok())
        return std::move(bytes).failure();
    if (bytes->size() > rope_size_limit)
        return open_failure_message(Failure::message("editor-original-changed"));

    // Escapes sit on top of a base encoding, so that is settled first: UTF-8 when the bytes decode
    // without replacements and Latin-1 was not asked for, otherwise windows-1252.
    TextEncoding decoding = chosen;
    if (chosen.kind == TextEncodingKind::UnicodeEscapes) {
        bool utf8 =
            !chosen.latin1 && !search::decode_text_with(*bytes, TextEncoding::utf8()).replaced;
        decoding =
            utf8 ? TextEncoding::utf8() : TextEncoding::legacy_of(search::Charset::Windows1252);
    }
    search::DecodedWith text = search::decode_text_with(*bytes, decoding);
    TextEncoding encoding = decoding;
    if (text.replaced)
        encoding.kind = TextEncodingKind::Lossy;
    LoadResult result = rope_result(opened->metadata, core::Rope(text.text), encoding);
    // Escapes are converted only in text that decoded without loss; otherwise the result stays
    // marked as lossy with its escapes as written. Passing `chosen` makes the conversion apply
    // whatever the file's extension.
    if (chosen.kind == TextEncodingKind::UnicodeEscapes && !text.replaced)
        apply_unicode_escapes(result, path, chosen);
    return result;
}

} // namespace quorv::editor
