// Returns the constant 2; listed.h declares listed() but not this function.
int forgotten() { return 2; }
