// Hosts the test binaries' precompiled header; the program itself does nothing.
int main() { return 0; }
