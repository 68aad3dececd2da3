#ifndef VOLPROFILE_TOOLS_CORE_CPU_CLONES_H
#define VOLPROFILE_TOOLS_CORE_CPU_CLONES_H

// Marks a hot function to be compiled twice on x86-64 with g++: for the
// baseline, and for the processors of the last decade (x86-64-v3: AVX2,
// BMI1/2, LZCNT), whose bit instructions find and clear a block's
// delimiters and line ends in fewer steps; the one the machine runs is
// chosen when the program loads. Elsewhere it is compiled once.
//
// g++ (12 at least) takes a call of such a function to throw nothing: an
// exception leaving it ends the program (std::terminate) instead of reaching
// the caller's handler. A cloned function therefore catches whatever its
// body throws and hands it back by value; its body, a function of its own
// marked VOLPROFILE_CLONED_BODY, is compiled into each clone.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&         \
    defined(__linux__)
#define VOLPROFILE_CPU_CLONES                                                  \
  __attribute__((target_clones("arch=x86-64-v3", "default")))
#define VOLPROFILE_CLONED_BODY __attribute__((always_inline)) inline
#else
#define VOLPROFILE_CPU_CLONES
#define VOLPROFILE_CLONED_BODY inline
#endif

#endif // VOLPROFILE_TOOLS_CORE_CPU_CLONES_H
