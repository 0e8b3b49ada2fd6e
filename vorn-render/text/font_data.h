#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vorn::render {

/// The immutable bytes of one font file: a read-only mapping, a copy, or bytes the program
/// registered from its own memory (kept alive by a strong reference).
class FontData {
public:
    enum class Form {
        Mapped,
        Owned,
        Static,
    };

    static std::shared_ptr<const FontData> mapped(const void* address, std::size_t length);
    static std::shared_ptr<const FontData> owned(std::vector<std::uint8_t> bytes);
    static std::shared_ptr<const FontData>
    shared(std::shared_ptr<const std::vector<std::uint8_t>> bytes);

    FontData(const FontData&) = delete;
    FontData& operator=(const FontData&) = delete;
    ~FontData();

    std::span<const std::uint8_t> bytes() const { return {m_begin, m_length}; }
    Form form() const { return m_form; }

private:
    FontData() = default;

    Form m_form = Form::Owned;
    const std::uint8_t* m_begin = nullptr;
    std::size_t m_length = 0;
    std::vector<std::uint8_t> m_owned;
    std::shared_ptr<const std::vector<std::uint8_t>> m_shared;
};

using FontDataRef = std::shared_ptr<const FontData>;

/// The bytes of a font file, shared process-wide and found again by (path, size, modification
/// time). Registered in-memory fonts are answered without touching the file system. Files
/// that another user could rewrite under us are copied; root-owned, read-only ones are mapped.
/// Answers nothing when the file cannot be opened, examined, read or mapped.
FontDataRef font_data_load(const std::string& path);

/// A copy of the registered in-memory font list (path, bytes), taken under its lock.
std::vector<std::pair<std::string, FontDataRef>> registered_font_list_snapshot();

/// Registers font bytes held in memory under a synthetic path ("\0built-in/0x<address>/<len>")
/// and returns that path. The list keeps a strong reference, so the address stays unique for
/// as long as the entry lives. Registering the same bytes twice keeps one entry.
std::string memory_font_register(std::shared_ptr<const std::vector<std::uint8_t>> bytes);

} // namespace vorn::render
