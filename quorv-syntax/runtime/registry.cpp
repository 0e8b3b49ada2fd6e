/*
 * Keeps syntax definitions by language id and compiles each one in the background when it is first
 * needed. register_text() parses and stores an entry, lookup() or syntax_language_run() starts its
 * compile, and compile_entry() puts the result on the entry. An entry moves from NotCompiled to
 * Compiling and then to Ready or Failed; Superseded is final and makes a running compile drop its
 * result. Changes raise a version, which registry_link_reload() compares to decide whether to look
 * again. Where both locks are needed, m_mutex is taken before an entry's status lock.
 */
#include "quorv-syntax/runtime/registry.h"

#include "quorv-core/thread.h"
#include "quorv-syntax/definition/parse.h"
#include "quorv-syntax/definition_error.h"
#include "quorv-syntax/runtime/builtin_definitions.h"
#include "quorv-syntax/runtime/welk_output.h"

#include <algorithm>
#include <fmt/format.h>

namespace quorv::syntax {
namespace {

// Accepts lowercase ASCII letters, digits and hyphens: "c-2" passes, while "C", "c++" and the
// empty string do not.
bool valid_id(std::string_view id)
{
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// Each id also names its definition text, as "<id>.syntax", and the list decides which languages
// registry_link_for_language() serves.
constexpr std::string_view builtin_ids[] = {"cangjie", "ignore"};

} // namespace

SyntaxRegistry::SyntaxRegistry(CompileThreadStarter starter)
    : m_starter(std::move(starter))
{
    // Filling in a default here lets start_compile() call m_starter without checking it.
    if (!m_starter) {
        m_starter = [](std::string name, std::function<void()> job) {
            return spawn_thread(std::move(name), std::move(job));
        };
    }
}

// The registry has to be owned by a shared_ptr: start_compile() hands its job a weak_from_this(),
// and without an owner the job would skip the compile and leave the entry at Compiling.
std::shared_ptr<SyntaxRegistry> SyntaxRegistry::create(CompileThreadStarter starter)
{
    return std::make_shared<SyntaxRegistry>(std::move(starter));
}

SyntaxRegistry::~SyntaxRegistry()
{
    // The threads are joined when this local list is destroyed, outside the list's lock and before
    // the members go away. A job that is inside the registry holds a shared reference, so none can
    // be there once destruction has begun.
    std::vector<CompileThread> threads =
        m_threads.with_lock([](std::vector<CompileThread>& list) { return std::move(list); });
    for (CompileThread& compile : threads) {
        // A compile thread that held the last reference ends right after this; it cannot
        // join itself.
        if (compile.thread.joinable() && compile.thread.get_id() == std::this_thread::get_id())
            compile.thread.detach();
    }
}

Result<std::string> SyntaxRegistry::register_text(std::string_view source_name,
                                                  std::string_view text)
{
    QUORV_TRY(SyntaxDefinition definition, parse_syntax_definition(std::string(source_name), text));
    if (!valid_id(definition.id) || definition.engine_grammar)
        return definition_failure(
            fmt::format("{}:1: expected a runtime language id and rules", source_name));
    // Copied now because the definition is moved into its entry below.
    const std::string id = definition.id;
    // Declared outside the locked block, so old entries that nobody else holds are destroyed after
    // m_mutex is released.
    std::vector<std::shared_ptr<SyntaxEntry>> replaced;
    {
        std::lock_guard lock(m_mutex);
        // A full registry still takes a new text for an id it already has, since the count does
        // not grow.
        if (m_entries.size() >= max_entries && m_entries.find(id) == m_entries.end())
            return definition_failure(fmt::format("{}:1: registry is full", source_name));
        std::shared_ptr<SyntaxEntry>& slot = m_entries[id];
        if (slot)
            replaced.push_back(slot);
        slot = std::make_shared<SyntaxEntry>(std::move(definition));

        // Definitions that extend a replaced one compile again from scratch.
        std::vector<std::string> changed{id};
        // Follows `extends` over several levels. Say z is registered, y extends z and x extends y:
        // if x is visited before y, the first pass adds only y and the second adds x. A newly
        // added id counts as changed too, so entries that were waiting for it as their base start
        // over.
        for (int pass = 0; pass < 4; ++pass) {
            bool appended = false;
            for (auto& [other_id, entry] : m_entries) {
                const std::optional<std::string>& extends = entry->definition().extends;
                // Skipping ids already in `changed` keeps an entry from being replaced twice and
                // stops definitions that extend each other in a circle.
                if (!extends ||
                    std::find(changed.begin(), changed.end(), other_id) != changed.end() ||
                    std::find(changed.begin(), changed.end(), *extends) == changed.end())
                    continue;
                changed.push_back(other_id);
                // Saved first, because the assignment below drops the map's reference to the old
                // entry.
                replaced.push_back(entry);
                entry = std::make_shared<SyntaxEntry>(entry->definition());
                appended = true;
            }
            if (!appended)
                break;
        }
        // Anyone still holding an old entry now gets no result from it, and start_compile() will
        // not start it again.
        for (const std::shared_ptr<SyntaxEntry>& old : replaced) {
            old->m_status.with_lock([](EntryStatus& status) {
                status.state = CompileState::Superseded;
                status.compiled.reset();
            });
        }
    }
    notify_change();
    return id;
}

std::shared_ptr<SyntaxEntry> SyntaxRegistry::find_entry(std::string_view id) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(id);
    return found == m_entries.end() ? nullptr : found->second;
}

std::vector<std::string> SyntaxRegistry::ids() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& [id, entry] : m_entries)
        out.push_back(id);
    return out;
}

// A null result with `pending` set means that a later call may succeed. Without it there is
// nothing to wait for: the id is unknown, or its compile failed and is not tried again until the
// entry is replaced.
RuntimeLookup SyntaxRegistry::lookup(std::string_view id)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(id);
    if (found == m_entries.end())
        return {};
    const EntryStatus status = found->second->status();
    switch (status.state) {
    case CompileState::NotCompiled:
        // The state may have changed since the copy above was taken; start_compile() checks it
        // again under the entry's lock.
        start_compile(found->second);
        return {nullptr, true};
    case CompileState::Compiling:
        return {nullptr, true};
    case CompileState::Ready:
        return {status.compiled, false};
    case CompileState::Failed:
    case CompileState::Superseded:
        break;
    }
    return {};
}

void SyntaxRegistry::start_compile(const std::shared_ptr<SyntaxEntry>& entry)
{
    // Testing and setting the state in one locked step lets only one caller start the compile. The
    // pending count rises in the same step, and from here on each path has to lower it once
    // through finish_pending().
    const bool start = entry->m_status.with_lock([&](EntryStatus& status) {
        if (status.state != CompileState::NotCompiled)
            return false;
        status.state = CompileState::Compiling;
        m_pending.fetch_add(1, std::memory_order_acq_rel);
        return true;
    });
    if (!start)
        return;

    // Set as the job's last act, so that a later start_compile() can join the thread without
    // waiting for a compile.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // A weak reference, so that a job that has not started yet does not keep the registry alive.
    std::weak_ptr<SyntaxRegistry> weak = weak_from_this();
    Result<std::jthread> thread = m_starter("quorv-syntax", [weak, entry, done] {
        if (const std::shared_ptr<SyntaxRegistry> registry = weak.lock())
            registry->compile_entry(entry);
        done->store(true, std::memory_order_release);
    });
    if (!thread.ok()) {
        // Uses the failure's "error" text if it has one, and its id otherwise.
        const FailureValue* error = thread.failure().find_arg("error");
        const std::string* text = error != nullptr ? error->find_string() : nullptr;
        entry->m_status.with_lock([&](EntryStatus& status) {
            // The entry may have been replaced in the meantime, and Superseded must stay.
            if (status.state == CompileState::Compiling) {
                status.state = CompileState::Failed;
                status.problem = fmt::format("{}:1: {}", entry->definition().source_path,
                                             text != nullptr ? *text : thread.failure().id());
            }
        });
        notify_change();
        finish_pending();
        return;
    }
    m_started.fetch_add(1, std::memory_order_relaxed);
    m_threads.with_lock([&](std::vector<CompileThread>& threads) {
        // Finished threads end at once; joining them here keeps the list short.
        std::erase_if(threads,
                      [](CompileThread& t) { return t.done->load(std::memory_order_acquire); });
        threads.push_back({std::move(thread).value(), std::move(done)});
    });
}

void SyntaxRegistry::compile_entry(const std::shared_ptr<SyntaxEntry>& entry)
{
    // Copied under the lock so that the compile itself runs without it. If a base is replaced
    // after this, register_text() supersedes the entry as well, and the result built from the old
    // copy is discarded.
    DefinitionsById definitions;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, registered] : m_entries)
            definitions.emplace(id, registered->definition());
    }
    Result<std::shared_ptr<const CompiledSyntax>> compiled =
        compile_syntax_modes(entry->definition(), definitions);
    const bool stored = entry->m_status.with_lock([&](EntryStatus& status) {
        if (status.state == CompileState::Superseded)
            return false;
        if (compiled.ok()) {
            status.state = CompileState::Ready;
            status.compiled = std::move(compiled).value();
        } else {
            status.state = CompileState::Failed;
            status.problem = std::string(definition_problem(compiled.failure()));
        }
        return true;
    });
    // The version grows before the compile stops counting as pending, so whoever sees
    // nothing pending also sees the new version.
    if (stored)
        notify_change();
    finish_pending();
}

// Returns true once nothing is pending and false if the deadline passes first. The count is
// checked before any waiting, so an idle registry gives true even for a deadline in the past.
bool SyntaxRegistry::wait_idle(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_idle_mutex);
    return m_idle.wait_until(lock, deadline, [&] { return pending() == 0; });
}

void SyntaxRegistry::set_change_callback(std::function<void()> callback)
{
    // An empty function is stored as null, which leaves notify_change() a single check.
    auto shared =
        callback ? std::make_shared<const std::function<void()>>(std::move(callback)) : nullptr;
    m_callback.with_lock([&](auto& slot) { slot = std::move(shared); });
}

void SyntaxRegistry::notify_change()
{
    m_version.fetch_add(1, std::memory_order_acq_rel);
    // Copying the pointer keeps the function alive during the call and frees the slot's lock
    // first, so a callback may itself call set_change_callback().
    const std::shared_ptr<const std::function<void()>> callback =
        m_callback.with_lock([](const auto& slot) { return slot; });
    if (callback)
        (*callback)();
}

void SyntaxRegistry::finish_pending()
{
    {
        // The count is atomic, yet it has to fall under this mutex: otherwise it could reach zero
        // between a waiter's check and its sleep, and the wakeup would be lost.
        std::lock_guard lock(m_idle_mutex);
        m_pending.fetch_sub(1, std::memory_order_acq_rel);
    }
    m_idle.notify_all();
}

const std::shared_ptr<SyntaxRegistry>& syntax_builtin_registry()
{
    // Built once, on first use. Registering only parses the texts; compiling waits for the first
    // lookup.
    static const std::shared_ptr<SyntaxRegistry> registry = [] {
        std::shared_ptr<SyntaxRegistry> built = SyntaxRegistry::create();
        for (std::string_view id : builtin_ids) {
            const std::string name = fmt::format("{}.syntax", id);
            // A built-in that fails to register is left out; its tests catch that.
            (void)built->register_text(name, builtin_definition_text(name));
        }
        return built;
    }();
    return registry;
}

void syntax_language_run(const std::shared_ptr<SyntaxEntry>& entry,
                         const std::weak_ptr<SyntaxRegistry>& registry, std::string_view text,
                         const welk::hl::SpanWriter& writer)
{
    // Only the shared reference is taken under the entry's lock; the scan runs without it.
    const EntryStatus status = entry->status();
    // `status` holds its own reference to the compiled syntax, so replacing the entry during the
    // scan does not free it.
    if (status.state == CompileState::Ready) {
        syntax_scan_to_writer(*status.compiled, text, writer);
        return;
    }
    // Nothing is written on this call. In any state but NotCompiled start_compile() returns at
    // once, so repeated calls do no harm.
    if (const std::shared_ptr<SyntaxRegistry> owner = registry.lock())
        owner->start_compile(entry);
}

std::optional<RegistryLink> registry_link_for_language(std::string_view language_id)
{
    if (std::find(std::begin(builtin_ids), std::end(builtin_ids), language_id) ==
        std::end(builtin_ids))
        return std::nullopt;
    return RegistryLink{.language_id = std::string(language_id),
                        .registry = syntax_builtin_registry()};
}

std::optional<RuntimeLookup> registry_link_reload(RegistryLink& link)
{
    if (!link.registry)
        return std::nullopt;
    // Read before the lookup on purpose. If a compile raises the version from 5 to 6 in between, 5
    // is remembered and the next call looks again; reading it afterwards could record 6 with an
    // older result and miss the change.
    const std::uint64_t version = link.registry->version();
    // `seen` makes the first call look up whatever value `seen_version` starts with.
    if (link.seen && link.seen_version == version)
        return std::nullopt;
    RuntimeLookup found = link.registry->lookup(link.language_id);
    link.seen = true;
    link.seen_version = version;
    link.pending = found.pending;
    return found;
}

} // namespace quorv::syntax
