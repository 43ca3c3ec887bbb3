/*
 * Keeps one sample forum per test binary. Instance holds it as a function-local static, and
 * StartOnce starts it under a once flag, aborting the run if Start returns 0. The global
 * environment starts it before the first test and stops it after the last, while Forum starts it
 * on demand for code that runs earlier.
 */
#include "tests/support/test_forum.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace mosaro_test {
namespace {

sample_forum::SampleForum& Instance() {
    static sample_forum::SampleForum forum;
    return forum;
}

std::once_flag started;

void StartOnce() {
    std::call_once(started, [] {
        if (Instance().Start() == 0) {
            std::fprintf(stderr, "mosaro_test: the sample forum cannot listen on 127.0.0.1\n");
            std::abort();
        }
    });
}

class ForumEnvironment final : public testing::Environment {
  public:
    void SetUp() override { StartOnce(); }
    void TearDown() override { Instance().Stop(); }
};

// Registered while the program starts, before main runs.
testing::Environment* const forumEnvironment =
    testing::AddGlobalTestEnvironment(new ForumEnvironment);

}  // namespace

sample_forum::SampleForum& Forum() {
    StartOnce();
    return Instance();
}

std::string ForumUrl() {
    return "http://" + Forum().HostAndPort();
}

}  // namespace mosaro_test
