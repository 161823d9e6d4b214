// A small program on the library for the tests of its count of threads:
// shows the count in force (MuThreads) as its first use.
#include <cstdio>

#include "multiprec.h"

int main() {
    std::printf("%d\n", MuThreads());
    return 0;
}
