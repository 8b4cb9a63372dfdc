// A test may keep what it records in a static.
static std::function<void()> recorded;
