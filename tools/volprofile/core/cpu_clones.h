#ifndef VOLPROFILE_TOOLS_CORE_CPU_CLONES_H
#define VOLPROFILE_TOOLS_CORE_CPU_CLONES_H

// Marks a hot function to be compiled twice on x86-64 with g++: for the
// baseline, and for the processors of the last decade (x86-64-v3: AVX2,
// BMI1/2, LZCNT), whose bit instructions find and clear a block's
// delimiters and line ends in fewer steps; the one the machine runs is
// chosen when the program loads. Elsewhere it is compiled once.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&         \
    defined(__linux__)
#define VOLPROFILE_CPU_CLONES                                                  \
  __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define VOLPROFILE_CPU_CLONES
#endif

#endif // VOLPROFILE_TOOLS_CORE_CPU_CLONES_H
