/*
 * Gives callers the same function with an empty body, so they need no platform check.
 */
#include "ui/app/parent_console.h"

void UseParentConsole() {}
