#pragma once

// The sample forum every network test talks to: one per test binary, started before the first
// test and stopped after the last. Linking mosaro_test_support is all a test binary needs to do.

#include <string>

#include "tools/sample-forum/sample_forum.h"

namespace mosaro_test {

// The running forum (started on first use if the environment has not started it yet).
sample_forum::SampleForum& Forum();
// "http://127.0.0.1:PORT", without a closing slash.
std::string ForumUrl();

}  // namespace mosaro_test
