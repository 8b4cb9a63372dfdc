// A headless library telling the tree to rebuild, the call spread over lines.
void saved()
{
    runOnMain([] {
        center().post(
            tavrel::foundation::qz_shouldUpdateTree);
    });
}
