// The game takes no command-line arguments and finds every file relative to
// the working directory.
#include "screens/app_state.h"

int main() { return app_main(); }
