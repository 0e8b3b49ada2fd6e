/*
 * Runs the editor's content writers through the backend's atomic save and turns refusals into
 * failures with the editor's own ids. A writer's failure is stored while the backend sees only its
 * I/O kind, and it is returned in preference to the backend's answer.
 */
#include "quorv-backend/fs/save.h"
#include "quorv-editor/save/save.h"
#include "quorv-editor/save/save_internal.h"

namespace quorv::editor {

namespace {

using backend::IoError;
using backend::IoErrorKind;
using backend::IoResult;

// Looks for a save refusal first, since its kind is more exact than an I/O kind. Of the plain I/O
// errors only a folder target gets its own id; the others are returned as they are.
Failure save_error_from_backend(const Failure& failure, const std::filesystem::path& path)
{
    if (std::optional<backend::SaveFailureKind> refusal =
            failure.kind<backend::SaveFailureKind>()) {
        switch (*refusal) {
        case backend::SaveFailureKind::ReadOnly:
            return save_failure(IoErrorKind::PermissionDenied, "editor-file-read-only");
        case backend::SaveFailureKind::IdentityChange:
            return save_failure(IoErrorKind::Other, "editor-large-identity");
        case backend::SaveFailureKind::TempFileFailed:
            return save_failure(IoErrorKind::Other, "editor-temp-file-failed");
        case backend::SaveFailureKind::UnsafeLink: {
            // The argument may be absent, in which case the message gets an empty path.
            const FailureValue* link = failure.find_arg("path");
            return save_failure(IoErrorKind::PermissionDenied, "editor-save-unsafe-link",
                                {{"path", link != nullptr ? *link : FailureValue("")}});
        }
        }
    }
    IoError error = IoError::from_failure(failure);
    if (error.kind() == IoErrorKind::IsADirectory)
        return save_failure(IoErrorKind::IsADirectory, "editor-save-target-folder",
                            {{"path", path.string()}});
    return error;
}

} // namespace

Result<backend::BackendMetadata> write_file_atomic(const std::filesystem::path& path,
                                                   const backend::SaveOptions& options,
                                                   const ContentWriter& write)
{
    // The producer speaks I/O errors only; our own failures (an unencodable character) are
    // kept aside and win over whatever the file system or the host answers.
    std::optional<Failure> produce_error;
    // Captures the writer and the stored failure by reference, so it must not be called after this
    // function returns.
    backend::ContentProducer producer = [&](backend::ByteSink& sink) -> IoResult<void> {
        Result<void> written = write(sink);
        if (written.ok())
            return {};
        produce_error = written.failure();
        // The error makes the backend give up the save; the id and arguments survive only in the
        // stored failure.
        return IoError(backend::io_error_kind(written.failure()));
    };
    Result<backend::BackendMetadata> saved = backend::file_save_atomic(path, options, producer);
    if (produce_error)
        return std::move(*produce_error);
    if (!saved.ok())
        return save_error_from_backend(saved.failure(), path);
    return std::move(saved).value();
}

} // namespace quorv::editor
