// The browser engine under test is a prebuilt library whose own allocations
// trip two sanitizer checks that have nothing to do with our code: a
// new/delete size mismatch inside the engine's page teardown, and caches
// it keeps for the life of the process. Both hooks only set defaults for
// this test binary; the environment's options still apply on top.
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore\nleak:libQt6Quick\nleak:libQt6Qml\nleak:libnss3\nleak:libfontconfig\n";
}
