#include "quorv-backend/fs/save.h"
#include "quorv-editor/save/save_internal.h"

namespace quorv::editor {

namespace {

using backend::IoError;
using backend::IoErrorKind;
using backend::IoResult;

Failure save_error_from_backend(const backend::SaveError& error, const std::filesystem::path& path)
{
    switch (error.kind()) {
    case backend::SaveError::Kind::ReadOnly:
        return save_failure(IoErrorKind::PermissionDenied, "editor-file-read-only");
    case backend::SaveError::Kind::IdentityChange:
        return save_failure(IoErrorKind::Other, "editor-large-identity");
    case backend::SaveError::Kind::TempFileFailed:
        return save_failure(IoErrorKind::Other, "editor-temp-file-failed");
    case backend::SaveError::Kind::UnsafeLink:
        return save_failure(IoErrorKind::PermissionDenied, "editor-save-unsafe-link",
                            {{"path", error.link().string()}});
    case backend::SaveError::Kind::Io:
        break;
    }
    if (error.io_error().kind() == IoErrorKind::IsADirectory)
        return save_failure(IoErrorKind::IsADirectory, "editor-save-target-folder",
                            {{"path", path.string()}});
    return error.io_error();
}

} // namespace

Result<backend::BackendMetadata> write_file_atomic(const std::filesystem::path& path,
                                                   const backend::SaveOptions& options,
                                                   const ContentWriter& write)
{
    // The producer speaks I/O errors only; our own failures (an unencodable character) are
    // kept aside and win over whatever the file system or the host answers.
    std::optional<Failure> produce_error;
    backend::ContentProducer producer = [&](backend::ByteSink& sink) -> IoResult<void> {
        Result<void> written = write(sink);
        if (written.ok())
            return {};
        produce_error = written.failure();
        return IoError(backend::io_error_kind(written.failure()));
    };
    backend::SaveResult saved = backend::file_save_atomic(path, options, producer);
    if (produce_error)
        return std::move(*produce_error);
    if (!saved.ok())
        return save_error_from_backend(saved.failure(), path);
    return std::move(saved).value();
}

} // namespace quorv::editor
