// A window tells its own views.
void redraw() { center().post(tavrel::foundation::qz_shouldUpdateTree); }
