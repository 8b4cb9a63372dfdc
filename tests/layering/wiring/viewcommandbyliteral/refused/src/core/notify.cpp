// A headless library naming a view command by its text.
void tell(const Notifier &notify) { notify(QStringLiteral("qz_shouldUpdateBadge"), QVariant()); }
