// Leak reports for MuPDF's own allocations: the PDF layer keeps page-tree
// objects of every opened document (reported to its owner). Suppressed here
// so that this binary reports leaks of the recognition code only; the PDF
// layer's own tests still see them.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:do_scavenging_malloc\nleak:do_scavenging_realloc\n";
}
