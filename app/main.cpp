// The game takes no command-line arguments and finds every file relative to
// the working directory.
#include "app/app.h"

int main() { return app_main(); }
