// Names a message id in a failure inside a helper.
void t() { fail(Failure::message("common-ignored-in-helpers")); }
