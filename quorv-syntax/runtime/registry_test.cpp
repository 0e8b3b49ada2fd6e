/*
 * Checks how definitions are registered, looked up, compiled and replaced, and how a document's
 * link notices a change. Several cases give the registry a HeldJobs starter, so a lookup only
 * queues its compile and the test picks the moment it runs; the states between start and finish
 * can then be checked without timing. One registry gets a starter that fails outright, and one
 * case uses real compile threads with a deadline. Version numbers are compared as differences
 * around a single step, so each check pins which step counts as a change.
 */
#include "quorv-syntax/runtime/registry.h"

#include "quorv-syntax/definition_error.h"
#include "quorv-syntax/runtime/builtin_definitions.h"

#include <gtest/gtest.h>

namespace quorv::syntax {
namespace {

using namespace std::chrono_literals;

/// Keeps compile jobs instead of starting threads, so a test decides when they run.
struct HeldJobs {
    // Filled in step with names, but run_all() empties only this one; names keeps growing over the
    // whole test.
    std::vector<std::function<void()>> jobs;
    std::vector<std::string> names;

    // The returned function keeps a pointer to this object, so the object must stay in place for
    // as long as the registry may start compiles.
    CompileThreadStarter starter()
    {
        return [this](std::string name, std::function<void()> job) -> Result<std::jthread> {
            names.push_back(std::move(name));
            jobs.push_back(std::move(job));
            // An empty thread reports a successful start while leaving the registry nothing to
            // join.
            return std::jthread();
        };
    }
    void run_all()
    {
        // Taken out before the loop, so a job that starts another compile adds to the emptied
        // member and not to the vector being walked. Such a job waits for the next run_all().
        std::vector<std::function<void()>> now = std::move(jobs);
        jobs.clear();
        for (auto& job : now)
            job();
    }
};

// For id "d" this gives the lines `language d`, `mode m` and `  /a/ keyword`. Text in `extra`
// lands between the first two and must bring its own line break.
std::string text_with_id(std::string_view id, std::string_view extra = {})
{
    return "language " + std::string(id) + "\n" + std::string(extra) + "mode m\n  /a/ keyword\n";
}

CompileState state_of(const SyntaxRegistry& registry, std::string_view id)
{
    const std::shared_ptr<SyntaxEntry> entry = registry.find_entry(id);
    // A missing id reads as Superseded, so an expectation of Ready or NotCompiled also fails when
    // the entry is not there at all.
    return entry ? entry->status().state : CompileState::Superseded;
}

TEST(DefinitionRegistry, BuiltInsRegisterAndCompile)
{
    const std::shared_ptr<SyntaxRegistry>& builtins = syntax_builtin_registry();
    EXPECT_EQ(builtins->ids(), (std::vector<std::string>{"cangjie", "ignore"}));
    for (std::string_view id : {"cangjie", "ignore"}) {
        SCOPED_TRACE(std::string(id));
        const std::shared_ptr<SyntaxEntry> entry = builtins->find_entry(id);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->definition().source_path, std::string(id) + ".syntax");
        // Compiled directly on the test's thread and not through lookup(), so a problem comes back
        // as a value that can be printed.
        const Result<std::shared_ptr<const CompiledSyntax>> compiled =
            compile_syntax_modes(entry->definition(), {});
        EXPECT_TRUE(compiled.ok()) << definition_problem(compiled.failure());
    }
    EXPECT_EQ(builtins->find_entry("cangjie")->definition().extensions,
              (std::vector<std::string>{"cj"}));
    EXPECT_EQ(builtins->find_entry("ignore")->definition().files.size(), 10u);
}

TEST(DefinitionRegistry, RegistrationChecks)
{
    HeldJobs held;
    const std::shared_ptr<SyntaxRegistry> registry = SyntaxRegistry::create(held.starter());
    // Folds success and failure into one string, so each case below is a single comparison.
    const auto problem = [&](std::string_view text) {
        const Result<std::string> id = registry->register_text("x.syntax", text);
        return id.ok() ? "registered " + *id : std::string(definition_problem(id.failure()));
    };
    EXPECT_EQ(problem("language Cangjie\nmode m\n  /a/ text"),
              "x.syntax:1: expected a runtime language id and rules");
    EXPECT_EQ(problem("welk c"), "x.syntax:1: expected a runtime language id and rules");
    EXPECT_EQ(problem("mode m\n  /a/ text"),
              "x.syntax:1: expected a runtime language id and rules");
    EXPECT_EQ(problem("frob"), "x.syntax:1: unknown directive `frob`");
    EXPECT_EQ(problem(text_with_id("a-1")), "registered a-1");
    // Together with a-1 this makes 1 + 63 = 64 entries, exactly max_entries, so the next new id
    // must be refused.
    for (int i = 1; i < 64; ++i)
        ASSERT_TRUE(
            registry->register_text("x.syntax", text_with_id("l" + std::to_string(i))).ok());
    const std::uint64_t version = registry->version();
    EXPECT_EQ(problem(text_with_id("one-more")), "x.syntax:1: registry is full");
    // A refused registration changes nothing a lookup could see, so it must not make links reload.
    EXPECT_EQ(registry->version(), version);
    // Replacing a known id needs no new slot and works in a full registry; it counts as one
    // change.
    EXPECT_EQ(problem(text_with_id("a-1")), "registered a-1");
    EXPECT_EQ(registry->version(), version + 1);
}

TEST(DefinitionRegistry, LookupCompilesOnceAndLateResultsOfReplacedEntriesAreDropped)
{
    HeldJobs held;
    const std::shared_ptr<SyntaxRegistry> registry = SyntaxRegistry::create(held.starter());
    ASSERT_TRUE(registry->register_text("d.syntax", text_with_id("d")).ok());

    EXPECT_TRUE(registry->lookup("d").pending);
    // The entry is already compiling, so this second lookup still says pending but must not queue
    // a second job.
    EXPECT_TRUE(registry->lookup("d").pending);
    EXPECT_EQ(held.jobs.size(), 1u);
    EXPECT_EQ(held.names, (std::vector<std::string>{"quorv-syntax"}));
    EXPECT_EQ(registry->pending(), 1u);
    EXPECT_EQ(registry->lookup("missing").pending, false);

    // A new registration while the compile runs: the old result is thrown away.
    const std::shared_ptr<SyntaxEntry> old = registry->find_entry("d");
    // The held job still refers to the old entry. When it runs below, its outcome must reach
    // neither the old status nor the new entry, which stays uncompiled until someone looks it up.
    ASSERT_TRUE(registry->register_text("d.syntax", text_with_id("d")).ok());
    held.run_all();
    EXPECT_EQ(old->status().state, CompileState::Superseded);
    EXPECT_EQ(state_of(*registry, "d"), CompileState::NotCompiled);
    // A dropped result still has to end its pending count, or wait_idle() would wait for a compile
    // that is over.
    EXPECT_EQ(registry->pending(), 0u);

    EXPECT_TRUE(registry->lookup("d").pending);
    // Read after the lookup, so the difference of one below belongs to the finished compile alone.
    const std::uint64_t before = registry->version();
    held.run_all();
    EXPECT_EQ(registry->version(), before + 1);
    const RuntimeLookup ready = registry->lookup("d");
    EXPECT_FALSE(ready.pending);
    ASSERT_NE(ready.compiled, nullptr);
    EXPECT_EQ(ready.compiled->modes.size(), 1u);
}

TEST(DefinitionRegistry, FailedCompilesAndThreadStartsAreKept)
{
    HeldJobs held;
    const std::shared_ptr<SyntaxRegistry> registry = SyntaxRegistry::create(held.starter());
    // `a*` also matches zero characters, which the compile refuses. The pattern stands on the
    // third line, hence the 3 in the problem text.
    ASSERT_TRUE(registry->register_text("bad.syntax", "language bad\nmode m\n  /a*/ text\n").ok());
    EXPECT_TRUE(registry->lookup("bad").pending);
    held.run_all();
    EXPECT_EQ(registry->find_entry("bad")->status().problem,
              "bad.syntax:3: regex can match empty text");
    EXPECT_EQ(registry->lookup("bad").compiled, nullptr);
    // A failure is kept: looking the id up again does not send the same definition to compile once
    // more.
    EXPECT_FALSE(registry->lookup("bad").pending);

    const std::shared_ptr<SyntaxRegistry> no_threads =
        SyntaxRegistry::create([](std::string name, std::function<void()>) -> Result<std::jthread> {
            return Failure::message(
                "common-thread-start-failed",
                {{"name", name}, {"error", "Resource temporarily unavailable"}});
        });
    ASSERT_TRUE(no_threads->register_text("dir/t.syntax", text_with_id("t")).ok());
    const std::uint64_t version = no_threads->version();
    // The lookup whose thread start fails still answers pending. The version bump checked below is
    // what brings the caller back to find the failure.
    EXPECT_TRUE(no_threads->lookup("t").pending);
    const EntryStatus status = no_threads->find_entry("t")->status();
    EXPECT_EQ(status.state, CompileState::Failed);
    EXPECT_EQ(status.problem, "dir/t.syntax:1: Resource temporarily unavailable");
    EXPECT_EQ(no_threads->version(), version + 1);
    EXPECT_EQ(no_threads->pending(), 0u);
}

TEST(DefinitionRegistry, ReplacingABaseRecompilesEveryDependant)
{
    HeldJobs held;
    const std::shared_ptr<SyntaxRegistry> registry = SyntaxRegistry::create(held.starter());
    ASSERT_TRUE(registry->register_text("a.syntax", text_with_id("a")).ok());
    ASSERT_TRUE(registry->register_text("b.syntax", "language b\nextends a\n").ok());
    // c reaches a only through b, so it shows that replacing a base works through the whole chain.
    ASSERT_TRUE(registry->register_text("c.syntax", "language c\nextends b\n").ok());
    ASSERT_TRUE(registry->register_text("z.syntax", text_with_id("z")).ok());
    for (std::string_view id : {"a", "b", "c", "z"})
        (void)registry->lookup(id);
    held.run_all();
    for (std::string_view id : {"a", "b", "c", "z"})
        EXPECT_EQ(state_of(*registry, id), CompileState::Ready) << id;

    // The text is the same as before; the replacement itself, not a difference in content, sends
    // the dependants back.
    ASSERT_TRUE(registry->register_text("a.syntax", text_with_id("a")).ok());
    EXPECT_EQ(state_of(*registry, "b"), CompileState::NotCompiled);
    EXPECT_EQ(state_of(*registry, "c"), CompileState::NotCompiled);
    // z extends nothing, so its compiled result must survive.
    EXPECT_EQ(state_of(*registry, "z"), CompileState::Ready);
}

TEST(DefinitionRegistry, LinkReloadsOnVersionChangeWithARealCompileThread)
{
    const std::shared_ptr<SyntaxRegistry> registry = SyntaxRegistry::create();
    int changes = 0;
    std::mutex changes_mutex;
    // The callback may run on the compile thread as well as on this one, so the counter needs its
    // own lock.
    registry->set_change_callback([&] {
        std::lock_guard lock(changes_mutex);
        ++changes;
    });
    ASSERT_TRUE(
        registry->register_text("cangjie.syntax", builtin_definition_text("cangjie.syntax")).ok());
    RegistryLink link{.language_id = "cangjie", .registry = registry};

    // The link has not seen any version yet, so its first reload does a lookup, and that lookup
    // starts the compile.
    const std::optional<RuntimeLookup> first = registry_link_reload(link);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->compiled, nullptr);
    EXPECT_TRUE(link.pending);
    // A second document asks too while the compile runs; still one compile.
    RegistryLink other{.language_id = "cangjie", .registry = registry};
    (void)registry_link_reload(other);
    // The deadline turns a compile that never ends into a failed test instead of a hang.
    ASSERT_TRUE(registry->wait_idle(std::chrono::steady_clock::now() + 60s));
    EXPECT_EQ(registry->compiles_started(), 1u);

    const std::optional<RuntimeLookup> second = registry_link_reload(link);
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(second->compiled, nullptr);
    EXPECT_FALSE(link.pending);
    // The reload before this one recorded the current version, so there is nothing new to fetch.
    EXPECT_EQ(registry_link_reload(link), std::nullopt);
    std::lock_guard lock(changes_mutex);
    // One change for the registration and one for the finished compile. Starting the compile and
    // the second link's lookup add none.
    EXPECT_EQ(changes, 2);
}

TEST(DefinitionRegistry, LinksOnlyForTheBuiltInDefinitions)
{
    EXPECT_TRUE(registry_link_for_language("cangjie").has_value());
    EXPECT_TRUE(registry_link_for_language("ignore").has_value());
    EXPECT_FALSE(registry_link_for_language("rust").has_value());
}

} // namespace
} // namespace quorv::syntax
