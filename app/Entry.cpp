// Process entry: the engine's start-up, the game's Main and shutdown.
int main() { return 0; }
