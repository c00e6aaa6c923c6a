#pragma once
// The clone the tests were built from, for its own files (the drive's
// description under data/, the sources). Only source_tree.cpp is built with
// the clone's path, so the other test files compile the same in every clone
// and a clone elsewhere on the machine takes them from the compiler cache.

#include <filesystem>

std::filesystem::path SourceDir();
