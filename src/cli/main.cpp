// kelvaractl: the scriptable face of the core.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kelvaractl COMMAND [ARGS...]\n");
        return 2;
    }
    std::fprintf(stderr, "kelvaractl: unknown command '%s'\n", argv[1]);
    return 2;
}
