// A window may name its views' commands.
void tell(const Notifier &notify) { notify(QStringLiteral("qz_shouldUpdateBadge"), QVariant()); }
