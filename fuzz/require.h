#pragma once

// A promise a fuzz target checks beyond the sanitizers: when it fails, the promise and its line
// are printed and the process aborts, which libFuzzer records as a crash with the input.

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void PromiseBroken(const char* promise, const char* file, int line) {
    std::fprintf(stderr, "promise broken at %s:%d: %s\n", file, line, promise);
    std::abort();
}

// A macro, for the line and the text of the promise.
#define REQUIRE(promise) ((promise) ? void() : PromiseBroken(#promise, __FILE__, __LINE__))
