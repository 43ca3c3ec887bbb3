#pragma once

// Small helpers shared by the HttpRequest and ReadWholeUrl tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_forum.h"
#include "web/http_request.h"
#include "web/text.h"

namespace mosaro_test {

inline std::string AsString(const web::Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

inline web::Bytes AsBytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// The names of the header lines of `request`, in the order they were sent.
inline std::vector<std::string> HeaderNames(const sample_forum::ReceivedRequest& request) {
    std::vector<std::string> names;
    for (const auto& [name, value] : request.headerLines)
        names.push_back(name);
    return names;
}

// The only request the forum received since the last call (an empty one when it was not one).
inline sample_forum::ReceivedRequest OnlyRequest(sample_forum::SampleForum& forum) {
    std::vector<sample_forum::ReceivedRequest> requests = forum.TakeRequests();
    return requests.size() == 1 ? requests.front() : sample_forum::ReceivedRequest{};
}

// A fixture that starts every test with no canned answers, an empty request log and no cookies
// kept from an earlier test.
class ForumTest : public testing::Test {
  protected:
    void SetUp() override {
        forum.ClearCanned();
        forum.TakeRequests();
        web::ForgetKeptCookies();
    }

    sample_forum::SampleForum& forum = Forum();
    const std::string base = ForumUrl();
};

}  // namespace mosaro_test
