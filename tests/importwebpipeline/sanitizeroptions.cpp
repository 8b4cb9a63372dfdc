// This binary runs both the browser engine and the libraries the import
// drives (MuPDF, the script engine); each keeps allocations of its own past
// exit, and the engine's page teardown trips a new/delete size mismatch.
// Their own tests see them. Only defaults: the environment still applies.
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore\nleak:libQt6Quick\nleak:libQt6Qml\nleak:libnss3\nleak:libfontconfig\n"
           "leak:do_scavenging_malloc\nleak:do_scavenging_realloc\nleak:libjavascriptcoregtk\n";
}
