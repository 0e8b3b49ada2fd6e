const run_step = b.step("run", "Run the app");
