#pragma once
// On Windows the program is a window program, so a start from Explorer opens
// no console beside the window. Started from a console with nothing
// redirected it then has no standard output or error, and --help, --version
// and the error lines would go nowhere: this borrows the console it was
// started from for the streams that were not redirected. Elsewhere it does
// nothing.
void UseParentConsole();
