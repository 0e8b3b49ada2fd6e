// Known ids, and literals that are not message ids.
void demo()
{
    static MessageCache cache;
    show(get_localized_message(cache, "common-ok"));
    fail(Failure::message("common-both", {{"program", "git-upload-pack"}, {"platform", "linux"}}));
    run("git-missing-but-not-a-message-call");
    // format_localized_message(language, "common-in-a-comment");
}
