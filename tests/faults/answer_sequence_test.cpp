// Answers that are harmless one by one but once broke the transfer that came after them on the
// same thread: each fetch must return, and in the checked builds leave no sanitizer report.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "tests/faults/raw_server.h"
#include "web/http_request.h"

namespace faults {
namespace {

// A server that gives the Nth request it receives the Nth answer, the last one from then on.
class ScriptedServer {
  public:
    explicit ScriptedServer(std::vector<std::string> answers)
        : answers_(std::move(answers)), server_([this](RawConnection& c, const std::string&) {
              const std::size_t n = std::min<std::size_t>(served_++, answers_.size() - 1);
              c.Send(answers_[n]);
          }) {}
    std::string Url() const { return server_.Url() + "/"; }
    int Served() const { return served_; }

  private:
    const std::vector<std::string> answers_;
    std::atomic<int> served_{0};
    RawServer server_;
};

// A header line with an empty name, then on the next answer a line starting with a blank: with
// the easy handle reused across transfers, libcurl read freed memory on the second answer.
const std::string kEmptyName = "HTTP/1.1 200 OK\r\n:\r\nContent-Length: 0\r\n\r\n";
const std::string kBlankFirst = "HTTP/1.1 200 OK\r\n :\r\nContent-Length: 0\r\n\r\n";

TEST(AnswerSequenceTest, AnEmptyHeaderNameThenALeadingBlankLeaveTheNextTransferSound) {
    ScriptedServer server(
        {kEmptyName, kBlankFirst, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
    EXPECT_TRUE(web::HttpRequest(server.Url()).empty());
    EXPECT_TRUE(web::HttpRequest(server.Url()).empty());
    // The page, then an avatar, then a page again: each is a sound transfer.
    EXPECT_EQ(web::ReadWholeUrl(server.Url()), web::Bytes({'o', 'k'}));
    EXPECT_EQ(web::HttpRequest(server.Url()), web::Bytes({'o', 'k'}));
    EXPECT_EQ(server.Served(), 4);
}

TEST(AnswerSequenceTest, ThePageThenTheAvatarAnswer) {
    ScriptedServer server({kEmptyName, kBlankFirst});
    web::HttpRequest(server.Url());
    EXPECT_TRUE(web::ReadWholeUrl(server.Url()).empty());
    EXPECT_EQ(server.Served(), 2);
}

}  // namespace
}  // namespace faults
