// Leak reports of the libraries the import drives: MuPDF keeps page-tree
// objects of every opened document, and the script engine keeps a small
// per-process allocation past exit. Their own tests see them.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:do_scavenging_malloc\nleak:do_scavenging_realloc\nleak:libjavascriptcoregtk\n";
}
