#pragma once

#include "quorv-core/guarded.h"
#include "quorv-core/result.h"
#include "quorv-syntax/definition/compile.h"
#include "quorv-syntax/definition/syntax_definition.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace welk::hl {
struct SpanWriter;
}

namespace quorv::syntax {

enum class CompileState : std::uint8_t {
    NotCompiled,
    Compiling,
    Ready,
    Failed,
    Superseded
};

/// A copy of an entry's compile status.
struct EntryStatus {
    CompileState state = CompileState::NotCompiled;
    /// Ready: the compiled definition.
    std::shared_ptr<const CompiledSyntax> compiled;
    /// Failed: the problem text.
    std::string problem;
};

/// One registered definition with its compile status. Shared between the registry and the
/// compilations in flight; the definition never changes, the status sits behind its own lock.
class SyntaxEntry {
public:
    explicit SyntaxEntry(SyntaxDefinition definition)
        : m_definition(std::move(definition))
    {
    }

    const SyntaxDefinition& definition() const { return m_definition; }
    EntryStatus status() const
    {
        return m_status.with_lock([](const EntryStatus& status) { return status; });
    }

private:
    friend class SyntaxRegistry;

    const SyntaxDefinition m_definition;
    Guarded<EntryStatus> m_status;
};

/// What a document's highlighter learns from one lookup.
struct RuntimeLookup {
    /// Present when the definition is compiled and ready.
    std::shared_ptr<const CompiledSyntax> compiled;
    /// The definition is being compiled (or was just sent to compile): ask again later.
    bool pending = false;
};

/// Starts a named thread for a compile job; tests may run the job themselves instead.
using CompileThreadStarter =
    std::function<Result<std::jthread>(std::string name, std::function<void()> job)>;

/// The definitions of languages written in the definition format, by id, with their compile
/// status. Compiles run on "quorv-syntax" threads that the registry owns and joins; the
/// version counter grows whenever something a lookup may have seen has changed, so a
/// document's highlighter reloads when the version it recorded is no longer current.
class SyntaxRegistry : public std::enable_shared_from_this<SyntaxRegistry> {
public:
    static constexpr std::size_t max_entries = 64;

    static std::shared_ptr<SyntaxRegistry> create(CompileThreadStarter starter = {});
    /// Joins the compile threads still running.
    ~SyntaxRegistry();

    /// Parses and registers a definition text; returns its id. A definition that replaces
    /// one others extend sends those back to be compiled again.
    Result<std::string> register_text(std::string_view source_name, std::string_view text);

    std::shared_ptr<SyntaxEntry> find_entry(std::string_view id) const;
    std::vector<std::string> ids() const;

    /// Looks a definition up by id and starts its compile when it has none yet.
    RuntimeLookup lookup(std::string_view id);

    /// Starts the compile of an entry that is not compiled; does nothing otherwise.
    void start_compile(const std::shared_ptr<SyntaxEntry>& entry);

    /// Compiles the entry's definition and stores the outcome unless the entry was replaced
    /// meanwhile. The body of every compile thread.
    void compile_entry(const std::shared_ptr<SyntaxEntry>& entry);

    std::uint64_t version() const { return m_version.load(std::memory_order_acquire); }
    std::uint64_t pending() const { return m_pending.load(std::memory_order_acquire); }
    /// Compile threads started so far.
    std::uint64_t compiles_started() const { return m_started.load(std::memory_order_relaxed); }

    /// Waits until no compile is pending or the deadline passes; true when none is.
    bool wait_idle(std::chrono::steady_clock::time_point deadline);

    /// Called (without any registry lock held) after every change that bumps the version.
    void set_change_callback(std::function<void()> callback);

    explicit SyntaxRegistry(CompileThreadStarter starter);

private:
    void notify_change();
    void finish_pending();

    struct CompileThread {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    CompileThreadStarter m_starter;
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<SyntaxEntry>, std::less<>> m_entries;
    std::atomic<std::uint64_t> m_version{0};
    std::atomic<std::uint64_t> m_pending{0};
    std::atomic<std::uint64_t> m_started{0};
    std::mutex m_idle_mutex;
    std::condition_variable m_idle;
    Guarded<std::shared_ptr<const std::function<void()>>> m_callback;
    Guarded<std::vector<CompileThread>> m_threads;
};

/// The process-wide registry of the built-in definitions ("cangjie" and "ignore"), made on
/// first use.
const std::shared_ptr<SyntaxRegistry>& syntax_builtin_registry();

/// The program of a definition's language: scans `text` through the engine's writer when the
/// entry is compiled; otherwise starts its compile (when the registry still exists) and emits
/// nothing, so the text stays plain until the version changes.
void syntax_language_run(const std::shared_ptr<SyntaxEntry>& entry,
                         const std::weak_ptr<SyntaxRegistry>& registry, std::string_view text,
                         const welk::hl::SpanWriter& writer);

/// A document highlighter's tie to the registry: the version it last saw.
struct RegistryLink {
    bool seen = false;
    std::uint64_t seen_version = 0;
    std::string language_id;
    std::shared_ptr<SyntaxRegistry> registry;
    /// The last lookup found the definition not compiled yet.
    bool pending = false;
};

/// A link to the built-in registry for the languages it holds; none for other languages.
std::optional<RegistryLink> registry_link_for_language(std::string_view language_id);

/// When the registry changed since the link last looked, looks the language up again and
/// returns what the highlighter should now use (its old cache is to be replaced); none while
/// the link is current.
std::optional<RuntimeLookup> registry_link_reload(RegistryLink& link);

} // namespace quorv::syntax
