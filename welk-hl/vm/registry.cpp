/*
 * Resolves language names and aliases to compiled grammars. The process-wide registry is built on
 * first use: the registration order is walked, a name is matched to its built-in record, the
 * record is compiled through its slot, and the slot's shared pointer is handed to the registry. A
 * lookup by record name bypasses the registry but reads the same slots, so both routes return the
 * same object. Compilation happens at most once per slot, on whichever route asks first.
 */
#include "quorv-core/assert.h"
#include "quorv-core/text/utf8.h"
#include "welk-hl/builtin.h"
#include "welk-hl/language.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace welk::hl {

namespace {

/// The order in which the built-in languages are registered; names without a record in this
/// build are left out.
constexpr std::array<std::string_view, 99> registration_order = {
    "cs",     "dart",   "groovy",  "java",     "kt",         "php",     "scala",   "solidity",
    "swift",  "vb",     "antlr",   "cmake",    "dotenv",     "graphql", "hcl",     "ini",
    "json",   "nginx",  "prisma",  "proto",    "sparql",     "sql",     "thrift",  "toml",
    "yaml",   "md",     "mermaid", "rst",      "tex",        "typst",   "clojure", "elixir",
    "elm",    "erlang", "fsharp",  "gleam",    "haskell",    "lean",    "lisp",    "ocaml",
    "prolog", "scheme", "arkts",   "js",       "jsx",        "ts",      "tsx",     "gdscript",
    "julia",  "lua",    "matlab",  "nix",      "perl",       "py",      "r",       "rb",
    "tcl",    "awk",    "bash",    "bat",      "diff",       "docker",  "fish",    "http",
    "log",    "make",   "nu",      "plain",    "powershell", "regex",   "ada",     "asm",
    "c",      "cpp",    "dts",     "fortran",  "glsl",       "go",      "jai",     "objc",
    "objcpp", "pascal", "rs",      "verilog",  "vhdl",       "wgsl",    "zig",     "astro",
    "css",    "html",   "liquid",  "nunjucks", "sass",       "scss",    "svelte",  "svg",
    "vue",    "wxml",   "xml"};

// The position found serves both the record list and the slot list, which are indexed alike.
std::optional<std::size_t> record_index(std::string_view name)
{
    const auto records = detail::builtin_records();
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i]->name == name)
            return i;
    return std::nullopt;
}

Registry build_builtin_registry()
{
    std::vector<std::shared_ptr<const CompiledLanguage>> collected;
    collected.reserve(registration_order.size());
    for (std::string_view name : registration_order) {
        if (const auto index = record_index(name)) {
            // This call has to come before the slot is read, because it is what fills the slot.
            // Its raw pointer is dropped, since the registry needs the shared one.
            detail::builtin_language_at(*index);
            collected.push_back(detail::builtin_slots()[*index].language);
        }
    }
    return build_registry(collected);
}

} // namespace

std::span<const std::string_view> builtin_registration_order()
{
    return registration_order;
}

// Later entries win. A language whose name was seen before replaces the old object at the same
// index, so positions stay stable and keys already pointing there now reach the new object, even
// aliases that only the old one had. A key claimed by two languages goes to the later one. Null
// and unnamed entries are skipped.
Registry build_registry(std::span<const std::shared_ptr<const CompiledLanguage>> languages)
{
    Registry registry;
    std::unordered_map<std::string, std::size_t> by_language;
    for (const std::shared_ptr<const CompiledLanguage>& language : languages) {
        if (!language || language->name().empty())
            continue;
        std::size_t index = 0;
        if (auto found = by_language.find(language->name()); found != by_language.end()) {
            index = found->second;
            registry.languages[index] = language;
        } else {
            index = registry.languages.size();
            registry.languages.push_back(language);
            by_language.emplace(language->name(), index);
        }
        // The name is stored as spelled while aliases are lowered, so a name with capitals is
        // found only by its exact spelling.
        registry.by_name[language->name()] = index;
        for (const std::string& alias : language->aliases())
            registry.by_name[quorv::core::ascii_lower(alias)] = index;
    }
    return registry;
}

const CompiledLanguage* find_language_by_name(const Registry& registry, std::string_view name)
{
    if (name.empty())
        return nullptr;
    if (auto found = registry.by_name.find(name); found != registry.by_name.end())
        return registry.languages[found->second].get();
    const bool upper =
        std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    // Lowering cannot change a name without capitals, so the miss above is already final.
    if (!upper && name.size() <= 32)
        return nullptr;
    // Short names are lowered in a fixed buffer, so a lookup allocates nothing.
    std::array<char, 32> buffer{};
    std::string longer;
    std::string_view lowered;
    if (name.size() <= buffer.size()) {
        // Only ASCII capitals move, by 32: 'P' (80) becomes 'p' (112), and "Python" is retried as
        // "python". Other bytes, UTF-8 sequences included, stay as they are.
        std::transform(name.begin(), name.end(), buffer.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
        lowered = std::string_view(buffer.data(), name.size());
    } else {
        longer = quorv::core::ascii_lower(name);
        lowered = longer;
    }
    if (auto found = registry.by_name.find(lowered); found != registry.by_name.end())
        return registry.languages[found->second].get();
    return nullptr;
}

const Registry& language_registry()
{
    // A function-local static is initialised once even when several threads arrive together.
    static const Registry registry = build_builtin_registry();
    return registry;
}

const CompiledLanguage* find_builtin_language(std::string_view record_name)
{
    const auto index = record_index(record_name);
    return index ? detail::builtin_language_at(*index) : nullptr;
}

namespace detail {

const CompiledLanguage* builtin_language_at(std::size_t index)
{
    LazySlot& slot = builtin_slots()[index];
    // Concurrent callers wait here until the first one has stored the language, so the read after
    // it needs no lock. The index must be within the record list, as it is not checked.
    std::call_once(slot.once, [&] {
        auto compiled = compile_language(*builtin_records()[index]);
        // Built-in records are checked by the assembler when the program is built; a record
        // that still fails is a defect of the build.
        QUORV_ASSERT(compiled.ok(), "a built-in grammar record does not compile");
        slot.language = std::move(compiled).value();
    });
    return slot.language.get();
}

} // namespace detail

} // namespace welk::hl
