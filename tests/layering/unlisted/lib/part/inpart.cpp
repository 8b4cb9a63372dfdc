// Returns 3, a value that none of its sibling functions returns.
int inPart() { return 3; }
