#pragma once

#include "quorv-core/result.h"
#include "welk-hl/record.h"
#include "welk-hl/span.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace welk::hl {

struct HighlightProgram;

/// A grammar ready to run: shared and immutable, so any thread may use it.
class CompiledLanguage {
public:
    CompiledLanguage(std::string name, std::vector<std::string> aliases,
                     std::unique_ptr<HighlightProgram> program);
    ~CompiledLanguage();
    CompiledLanguage(const CompiledLanguage&) = delete;
    CompiledLanguage& operator=(const CompiledLanguage&) = delete;

    /// The record's name in ASCII lower case.
    const std::string& name() const { return m_name; }
    /// The record's aliases, case kept.
    const std::vector<std::string>& aliases() const { return m_aliases; }
    const HighlightProgram& program() const { return *m_program; }

private:
    std::string m_name;
    std::vector<std::string> m_aliases;
    std::unique_ptr<HighlightProgram> m_program;
};

/// Compiles a record. Built-in records always compile; a malformed one (only hand-made or
/// damaged bytecode) gives a failure naming the bytecode offset instead of a language.
quorv::Result<std::shared_ptr<const CompiledLanguage>>
compile_language(const LanguageRecord& record);

/// Hashes registry keys so that they can be looked up by `std::string_view` without a copy.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const
    {
        return std::hash<std::string_view>{}(name);
    }
};

/// Languages by name: an ordered list and an index from names and lower-cased aliases.
struct Registry {
    std::vector<std::shared_ptr<const CompiledLanguage>> languages;
    std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> by_name;
};

/// Builds a registry from languages in order; a later language of the same name replaces an
/// earlier one, and a later key replaces an earlier key.
Registry build_registry(std::span<const std::shared_ptr<const CompiledLanguage>> languages);

/// Finds a language by exact key, then by the key's ASCII lower-case form.
const CompiledLanguage* find_language_by_name(const Registry& registry, std::string_view name);

/// The registry of the built-in languages, built (and every registered record compiled) on the
/// first call.
const Registry& language_registry();

/// The names of the built-in languages in the order the registry holds them, including those
/// this build has no record for.
std::span<const std::string_view> builtin_registration_order();

/// A built-in record's compiled language by record name, sub-languages included; compiled on
/// first use. Nothing when no record has that name.
const CompiledLanguage* find_builtin_language(std::string_view record_name);

/// Runs a language's program over `text` through `writer` (positions relative to the text).
void run_language(const CompiledLanguage& language, std::string_view text,
                  const SpanWriter& writer);

/// Highlights a whole text: runs the language and delivers every span to the sink. With a
/// resume slot, line starts are reported and a pending state is restored first.
void highlight_text(const CompiledLanguage& language, std::string_view text, SpanSink& sink,
                    ResumeSlot* resume = nullptr, const Registry* registry = nullptr,
                    std::uint32_t base = 0);

/// Highlights [start, end) of the writer's text with another language (nothing: one span in
/// `style`); text the language leaves unstyled gets `style`. Nesting stops at 16 levels.
void highlight_embedded_range(const SpanWriter& writer, std::string_view text, std::uint32_t start,
                              std::uint32_t end, const CompiledLanguage* language,
                              std::uint8_t style);

} // namespace welk::hl
