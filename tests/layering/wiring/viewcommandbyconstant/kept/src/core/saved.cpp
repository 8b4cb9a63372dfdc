// The headless library announces the fact, observes a command, and asks the
// libraries to save.
void saved(const Changes &changes)
{
    center().post(tavrel::foundation::qz_didUpdateRecords, QVariant::fromValue(changes));
    center().addObserver(tavrel::foundation::qz_shouldUpdateTree, queue, [] {});
    center().post(tavrel::foundation::qz_shouldSaveDocument);
}
