# MOSARO_SANITIZE=address,undefined or thread: every target that links mosaro_options is built
# and linked with those run-time checks. Included from the root CMakeLists.txt right after
# ProjectOptions.cmake, so the option rides the shared INTERFACE target and nothing global.
set(MOSARO_SANITIZE "" CACHE STRING
    "Run-time checks for every target: address,undefined | thread | empty for none")

if(MOSARO_SANITIZE)
  if(MOSARO_SANITIZE MATCHES "thread" AND MOSARO_SANITIZE MATCHES "address")
    message(FATAL_ERROR "MOSARO_SANITIZE: thread cannot be combined with address")
  endif()
  # Stack traces need frame pointers; an undefined-behaviour report must fail the test that
  # triggered it, not scroll past in its output.
  set(mosaro_sanitize_flags -fsanitize=${MOSARO_SANITIZE} -fno-omit-frame-pointer)
  if(MOSARO_SANITIZE MATCHES "undefined")
    list(APPEND mosaro_sanitize_flags -fno-sanitize-recover=undefined)
  endif()
  target_compile_options(mosaro_options INTERFACE ${mosaro_sanitize_flags})
  target_link_options(mosaro_options INTERFACE -fsanitize=${MOSARO_SANITIZE})
  # For the few tests that cannot work under a sanitizer's allocator, such as an address-space
  # limit (the shadow memory alone exceeds it).
  target_compile_definitions(mosaro_options INTERFACE MOSARO_SANITIZED=1)
  message(STATUS "Run-time checks: ${MOSARO_SANITIZE}")
endif()

# The libFuzzer targets in fuzz/: clang only. Every library they reach gets the coverage
# instrumentation the fuzzer steers by; the address and undefined-behaviour checks come from
# MOSARO_SANITIZE, which a fuzzing build sets to address,undefined.
option(MOSARO_BUILD_FUZZERS "Build the libFuzzer targets (clang)" OFF)
if(MOSARO_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "MOSARO_BUILD_FUZZERS needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  target_compile_options(mosaro_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
