// Names a message id in a failure inside a test.
TEST(A, B) { fail(Failure::message("common-ignored-in-tests")); }
