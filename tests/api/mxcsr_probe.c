/* Loads a shared library into a process that holds nothing else and prints the thread's
 * MXCSR before and after, in hex: "before after". Used by the library's load test. */
#include <dlfcn.h>
#include <stdio.h>
#include <xmmintrin.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    _mm_setcsr(0x1f80);
    const unsigned before = _mm_getcsr();
    if (!dlopen(argv[1], RTLD_NOW | RTLD_LOCAL)) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    printf("%#x %#x\n", before, _mm_getcsr());
    return 0;
}
