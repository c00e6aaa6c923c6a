#pragma once
// The programs under test, as built beside the tests. Only program_paths.cpp
// is built with their paths, so the other test files compile the same in
// every clone and a clone elsewhere takes them from the compiler cache.

const char* KelvaractlPath();
// The window's program; empty in a build without it.
const char* GuiPath();
