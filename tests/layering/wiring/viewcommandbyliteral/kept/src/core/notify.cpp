// A fact by its text is no view command.
void tell(const Notifier &notify) { notify(QStringLiteral("qz_didUpdateRecords"), QVariant()); }
