// Passes message ids to three calls, one spread over two lines.
void demo()
{
    fail(Failure::message("common-missing", {{"name", name}}));
    show(format_localized_message(language,
                                  "common-only-chinese"));
    show(format_localized_message_current("common-ok"));
}
