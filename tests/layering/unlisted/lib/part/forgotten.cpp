// Returns 4 with external linkage, so its name must stay unique.
int forgottenInPart() { return 4; }
