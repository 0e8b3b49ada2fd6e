/*
 * Saves texts too large to hold in memory, and runs save jobs for both kinds of text. A large text
 * is a list of pieces taken from an edit buffer or from the original file, so saving it means
 * reading the original while the new content is written. For that reason the original is compared
 * with its recorded state, and again after the last piece. A job checks the disk or reloads the
 * saved file as its form requires, and returns one result with the data that identifies the
 * document.
 */
#include "quorv-editor/save/save_large.h"

#include "quorv-backend/fs/local.h"
#include "quorv-backend/fs/open.h"
#include "quorv-backend/target.h"
#include "quorv-core/assert.h"
#include "quorv-editor/load/reload.h"
#include "quorv-editor/save/piece_encoder.h"
#include "quorv-editor/save/save_internal.h"

#include <cstdio>

namespace quorv::editor {

namespace {

using backend::IoErrorKind;
using search::TextEncoding;
using search::TextEncodingKind;

constexpr std::size_t first_read_block = 4096;
constexpr std::size_t last_read_block = 128 * 1024;

Result<void> sink_write(backend::ByteSink& sink, std::string_view bytes)
{
    if (backend::IoResult<void> written = sink.write(bytes); !written.ok())
        return written.failure();
    return {};
}

// Keeps the sink's own error, which the encoder reports only as a failure text.
class RecordingSink final : public backend::ByteSink {
public:
    explicit RecordingSink(backend::ByteSink& inner)
        : m_inner(inner)
    {
    }
    backend::IoResult<void> write(std::string_view bytes) override
    {
        backend::IoResult<void> written = m_inner.write(bytes);
        // Holds the sink's failure with its kind, so the caller can later tell a full disk from a
        // conversion problem.
        if (!written.ok())
            error = written.failure();
        return written;
    }
    std::optional<Failure> error;

private:
    backend::ByteSink& m_inner;
};

Failure original_changed()
{
    return save_failure(IoErrorKind::Other, "editor-original-changed");
}

} // namespace

bool large_original_changed(const core::LargeText& text, const LargeSource& source)
{
    // An identity given by the source takes the place of the text's own original for every check
    // below.
    const core::OriginalFile& original = source.identity ? *source.identity : text.original();
    // Without a reader, or when the reader can't report a state, the file counts as changed, so
    // doubt leads to a refusal.
    if (!original.reader)
        return true;
    std::optional<SourceDiskState> now = byte_source_disk_state(*original.reader);
    if (!now)
        return true;
    // A reader that knows only its size cannot tell a rewrite in place; it is taken at its
    // recorded time.
    if (!now->has_time)
        now->state.modified = source.recorded.modified;
    // Size and time must both match. With the time filled in from the record above, the size alone
    // decides.
    if (now->state == source.recorded)
        return false;
    // A remote file is compared like a rope's: reading its tail back would cost a round trip
    // per save and a host can rewrite a file keeping its size.
    if (now->remote || now->state.size <= source.recorded.size)
        return true;
    // Reached for a local file that has grown, say from 1000 to 1200 bytes. Data may just have
    // been appended, so the tail check decides; a shrunken file or one of equal size with a new
    // time was already reported as changed.
    return !original_tail_unchanged(original);
}

Result<void> large_write_to_sink(const core::LargeText& text, const LargeSource& source,
                                 backend::ByteSink& sink, const TextEncoding& encoding)
{
    // The mark goes straight to the sink ahead of the encoder, which never writes one. For targets
    // other than UTF-16 it is empty.
    QUORV_TRY_VOID(sink_write(sink, piece_encoder_mark(encoding)));
    // The encoder keeps a reference to this wrapper, so the wrapper must be declared first and
    // outlive it.
    RecordingSink recording(sink);
    PieceEncoder piece_encoder(encoding, recording);
    auto encode = [&](std::string_view bytes, bool last) -> Result<void> {
        Result<void> written = piece_encoder_write(piece_encoder, bytes, last);
        if (written.ok())
            return {};
        // The sink's own error wins, which keeps its kind. Without one the failure came from the
        // encoder, such as an unmappable character, and is marked as Other.
        if (recording.error)
            return *recording.error;
        return written.failure().with_kind(IoErrorKind::Other);
    };
    // One buffer of the largest block size serves all reads. Each block is encoded before the next
    // read overwrites it.
    std::vector<char> buffer(last_read_block);
    std::size_t block = first_read_block;
    std::uint64_t handed = 0;
    std::uint64_t expected = 0;
    for (const core::LargePiece& piece : text.pieces()) {
        // Sums what the pieces promise, while handed sums what was really passed on; the two are
        // compared after the loop.
        expected += piece.byte_length;
        if (piece.in_edit_buffer) {
            std::string_view bytes = text.edit_bytes(piece.byte_offset, piece.byte_length);
            QUORV_ASSERT(bytes.size() == piece.byte_length, "edit piece outside the edit buffer");
            QUORV_TRY_VOID(encode(bytes, false));
            handed += bytes.size();
            continue;
        }
        std::uint64_t done = 0;
        while (done < piece.byte_length) {
            std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(block, piece.byte_length - done));
            // A read may return less than was asked for, so the position advances by what arrived
            // and the loop asks again for the rest.
            std::span<char> got =
                text.read_original(piece.byte_offset + done, std::span(buffer.data(), want));
            // The original ended early. The shortfall is not reported here; it shows up as handed
            // being smaller than expected.
            if (got.empty())
                break;
            QUORV_TRY_VOID(encode(std::string_view(got.data(), got.size()), false));
            done += got.size();
            handed += got.size();
            // Blocks grow from 4096 to 131072 bytes in five doublings, and the size reached
            // carries over to later pieces.
            block = std::min(block * 2, last_read_block);
        }
    }
    // The closing call lets a stateful converter flush what it still holds, so it must follow the
    // last piece.
    QUORV_TRY_VOID(encode({}, true));
    // If the pieces add up to 10000 bytes but the original yielded 6000, the save fails here
    // instead of reporting a shortened file as complete.
    if (handed != expected)
        return save_failure(IoErrorKind::UnexpectedEof, "editor-large-original-truncated");
    // A change during the loop could have mixed old and new bytes, which the check before writing
    // can't notice.
    if (large_original_changed(text, source))
        return original_changed();
    return {};
}

Result<backend::BackendMetadata> large_write_file(const core::LargeText& text,
                                                  const LargeSource& source,
                                                  const std::filesystem::path& target,
                                                  const TextEncoding& encoding, CheckFirst check)
{
    // This early check spares writing a large file in vain. With CheckFirst::No the same test
    // still runs at the end of the sink writer.
    if (check == CheckFirst::Yes && large_original_changed(text, source))
        return original_changed();
    // The UTF-8 mark is requested here because piece_encoder_mark returns nothing for it. Unlike
    // the rope save, this one does not ask for the in-place fallback: pieces are still being read
    // from the original, which may be the target itself.
    backend::SaveOptions options{.bom = encoding.kind == TextEncodingKind::Utf8Bom};
    return write_file_atomic(target, options, [&](backend::ByteSink& sink) {
        return large_write_to_sink(text, source, sink, encoding);
    });
}

namespace {

SaveJobResult save_rope_form(SaveJob::RopeForm& rope, const SaveJob& job)
{
    SaveJobResult result;
    backend::IoResult<backend::BackendMetadata> now = backend::backend_metadata(job.target_path);
    // A file that is gone (or unreadable) is simply written again.
    if (now.ok()) {
        DiskState seen{now->modified, now->size};
        // A different time or size means someone else wrote the file. The state found is returned
        // with the refusal, so the caller knows what is on disk now.
        if (seen != rope.disk) {
            result.outcome = original_changed();
            result.disk_seen = seen;
            return result;
        }
    }
    result.outcome =
        rope_write_file(job.target_path, rope.rope, job.encoding, rope.escape_record.get());
    return result;
}

SaveJobResult save_large_form(SaveJob::LargeForm& large, const SaveJob& job)
{
    SaveJobResult result;
    // The check up front is skipped, but the one after the last piece still guards the result.
    result.outcome =
        large_write_file(large.text, large.source, job.target_path, job.encoding, CheckFirst::No);
    if (!result.outcome.ok())
        return result;
    // The old pieces refer to the file as it was before the save, so the new file is loaded again
    // to get a text that matches it.
    LoadResult loaded =
        doc_load_text(job.target_path, AllowBinary::No, job.encoding, nullptr, job.environment);
    if (loaded.ok()) {
        // If the loader settles on another encoding, its text is dropped and the result carries no
        // reloaded text.
        if (loaded->encoding == job.encoding)
            result.reloaded = std::move(loaded).value();
    } else {
        // The file is already saved, so a failed reload leaves the outcome successful and is just
        // reported on stderr.
        const Failure& error = loaded.failure();
        // A loader message carries its own text, while other failures are described as I/O errors.
        std::string reason = error.kind<OpenFailureKind>() == OpenFailureKind::LoaderMessage
                                 ? error.debug_string()
                                 : backend::IoError::from_failure(error).describe();
        std::fprintf(stderr, "quorv: 无法为保存后的文件 %s 重建索引（%s）\n",
                     job.target_path.c_str(), reason.c_str());
    }
    return result;
}

} // namespace

SaveJobResult doc_save_job(SaveJob job)
{
    // The form's type selects the route at compile time. The form is passed as a mutable reference
    // into the job, which this function owns by value.
    SaveJobResult result = std::visit(
        [&job](auto& form) {
            if constexpr (std::is_same_v<std::decay_t<decltype(form)>, SaveJob::RopeForm>)
                return save_rope_form(form, job);
            else
                return save_large_form(form, job);
        },
        job.form);
    // Copied for failed saves too, so the caller can match each result to its document and to the
    // history state the job was made from.
    result.document_path = job.document_path;
    result.history_marker = job.history_marker;
    result.version = job.version;
    return result;
}

} // namespace quorv::editor
