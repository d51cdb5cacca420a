// The game's entry point, called on the user thread.
void Main() {}
