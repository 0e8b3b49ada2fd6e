#include "quorv-config/atomic_write.h"

#include "quorv-backend/fs/local_save.h"
#include "quorv-backend/target.h"

namespace quorv::config {
namespace {

Failure write_failure(const std::filesystem::path& path, const Failure& saved)
{
    // A refusal's text and an I/O error's description both travel as the I/O form's text.
    return Failure::message("common-file-write-failed",
                            {{"path", path.string()},
                             {"error", backend::IoError::from_failure(saved).describe()},
                             {"code", backend::save_failure_os_code(saved)}});
}

} // namespace

bool is_remote_path_form(const std::filesystem::path& path)
{
    return backend::path_is_remote(path);
}

Result<void> atomic_write_file(const std::filesystem::path& path, std::string_view bytes)
{
    // Settings and state files are ours alone: a hard link or a cleared write bit does not
    // stop the write.
    backend::SaveOptions options{.existing = backend::ExistingTarget::Replaced};
    Result<backend::BackendMetadata> saved = backend::local_save_atomic(
        path, options, [bytes](backend::ByteSink& sink) { return sink.write(bytes); });
    if (!saved.ok())
        return write_failure(path, saved.failure());
    return {};
}

} // namespace quorv::config
