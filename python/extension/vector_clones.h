#ifndef VOLPROFILE_PYTHON_EXTENSION_VECTOR_CLONES_H
#define VOLPROFILE_PYTHON_EXTENSION_VECTOR_CLONES_H

// Marks a function whose loops vectorise to be compiled twice on x86-64 with
// g++, for the baseline and for AVX2 (twice the lanes), the one the machine
// runs chosen when the module loads. Elsewhere it is compiled once.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&        \
    defined(__linux__)
#define VOLPROFILE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VOLPROFILE_VECTOR_CLONES
#endif

#endif // VOLPROFILE_PYTHON_EXTENSION_VECTOR_CLONES_H
