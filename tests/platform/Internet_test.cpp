#include "platform/Error.h"
#include "platform/Event.h"
#include "platform/Internet.h"
#include "tests/support/Damage.h"
#include "tests/support/HttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

using Platform::Internet;
using Platform::InternetHandle;
using Platform::UrlComponents;
using TestSupport::HttpServer;

TEST(PlatformInternet, CrackUrlSplitsHostPortAndPath) {
    struct Case {
        const char* url;
        const char* host;
        int port;
        const char* path;
    };
    const Case good[] = {
        {"http://example.invalid/POST.php", "example.invalid", 80, "/POST.php"},
        {"HTTPS://Example.invalid", "Example.invalid", 443, ""},
        {"http://127.0.0.1:8080/a/b?x=1&y=2#frag", "127.0.0.1", 8080, "/a/b?x=1&y=2"},
        {"http://user:secret@host.invalid:81?q", "host.invalid", 81, "?q"},
        {"http://[::1]:9000/v6", "::1", 9000, "/v6"},
        {"http://h.invalid:65535/", "h.invalid", 65535, "/"},
    };
    for (const Case& c : good) {
        UrlComponents parts;
        ASSERT_TRUE(Platform::crackUrl(c.url, parts)) << c.url;
        EXPECT_EQ(parts.host, c.host) << c.url;
        EXPECT_EQ(parts.port, c.port) << c.url;
        EXPECT_EQ(parts.path, c.path) << c.url;
    }

    const std::pair<const char*, int> bad[] = {
        {"example.invalid/POST.php", 12006},
        {"ftp://example.invalid/", 12006},
        {"://x", 12006},
        {"http:///path", 12005},
        {"http://h.invalid:0/", 12005},
        {"http://h.invalid:65536/", 12005},
        {"http://h.invalid:8x/", 12005},
        {"http://h.invalid:/", 12005},
        {"http://[::1/", 12005},
        {"http://a b/", 12005},
    };
    for (const auto& [url, error] : bad) {
        UrlComponents parts;
        Platform::setLastError(0);
        EXPECT_FALSE(Platform::crackUrl(url, parts)) << url;
        EXPECT_EQ(Platform::lastError(), error) << url;
    }
}

namespace {

// Agent, connection and request handles for one exchange, closed in reverse.
struct Exchange {
    Exchange(Internet& api, const std::string& host, std::uint16_t port, std::uint32_t flags = 0) : api(api) {
        agent = api.open("Mirel test", Platform::Inet::OpenTypeDirect);
        connection = api.connect(agent, host, port, Platform::Inet::ServiceHttp);
        request = api.openRequest(connection, "POST", "/echo", "HTTP/1.0", flags);
    }
    ~Exchange() {
        api.closeHandle(request);
        api.closeHandle(connection);
        api.closeHandle(agent);
    }
    bool send(const std::string& body) {
        return api.sendRequest(request, "", body.data(), static_cast<std::uint32_t>(body.size()));
    }
    Internet& api;
    InternetHandle agent = nullptr;
    InternetHandle connection = nullptr;
    InternetHandle request = nullptr;
};

std::string readAll(Internet& api, InternetHandle request) {
    std::string out;
    for (;;) {
        std::uint32_t available = 0;
        EXPECT_TRUE(api.queryDataAvailable(request, available));
        if (!available) return out;
        std::string piece(available, '\0');
        std::uint32_t read = 0;
        EXPECT_TRUE(api.readFile(request, piece.data(), available, read));
        out += piece.substr(0, read);
    }
}

} // namespace

// libcurl is loaded by the first transfer, not by the program's start nor by
// the handles before it. Checked in a process of its own (the threadsafe
// death-test style runs this test alone in a fresh copy of the program), as
// other tests of this program send requests.
TEST(PlatformInternet, LibcurlIsLoadedByTheFirstTransferOnly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto curlMapped = [] {
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);)
            if (line.find("libcurl") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_EXIT(
        {
            int step = 1;
            if (curlMapped())
                std::exit(step);
            std::shared_ptr<Internet> api = Platform::systemInternet();
            HttpServer server({{200, "loaded"}});
            {
                Exchange x(*api, "127.0.0.1", server.port());
                ++step;
                if (x.request == nullptr || curlMapped())
                    std::exit(step);
                ++step;
                std::uint32_t status = 0;
                if (!x.send("") || !api->queryStatusCode(x.request, status) || status != 200 || !curlMapped())
                    std::exit(step);
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(PlatformInternet, SendsExactlyTheGivenHeadersAndReadsTheReply) {
    std::shared_ptr<Internet> api = Platform::systemInternet();
    ASSERT_TRUE(api);
    HttpServer server({{200, "reply body"}, {500, ""}});
    Exchange x(*api, "127.0.0.1", server.port(), Platform::Inet::FlagPragmaNoCache);
    ASSERT_TRUE(x.request);

    std::uint32_t status = 0;
    EXPECT_FALSE(api->queryStatusCode(x.request, status)) << "nothing was sent yet";
    EXPECT_EQ(Platform::lastError(), Platform::Inet::ErrorIncorrectHandleState);
    EXPECT_FALSE(api->addRequestHeaders(x.request, "no colon here", Platform::Inet::AddHeaderFlagAdd));
    EXPECT_EQ(Platform::lastError(), Platform::ErrorInvalidParameter);
    ASSERT_TRUE(
        api->addRequestHeaders(x.request, "X-One: 1\r\nContent-Type: text/xml\r\nX-Two: 2\r\n",
                               Platform::Inet::AddHeaderFlagAdd));

    ASSERT_TRUE(x.send("abc"));
    ASSERT_TRUE(api->queryStatusCode(x.request, status));
    EXPECT_EQ(status, 200u);
    EXPECT_EQ(readAll(*api, x.request), "reply body");

    const std::string port = std::to_string(server.port());
    ASSERT_EQ(server.requests().size(), 1u);
    // curl's own Accept, Content-Type and Expect lines are kept out (the
    // caller's Content-Type is sent once); its Content-Length for a body
    // without one is the only line it adds.
    EXPECT_EQ(server.requests()[0],
              "POST /echo HTTP/1.0\r\nHost: 127.0.0.1:" + port +
                  "\r\nUser-Agent: Mirel test\r\nPragma: no-cache\r\nX-One: 1\r\nContent-Type: "
                  "text/xml\r\nX-Two: 2\r\nContent-Length: 3\r\n\r\nabc");

    // The same request handle sends again (a retry) and sees the new status.
    // A replacing line takes the place of the lines of its own name only.
    ASSERT_TRUE(api->addRequestHeaders(x.request, "content-type: text/plain\r\nY-Two: 3\r\n",
                                       Platform::Inet::AddHeaderFlagReplace));
    ASSERT_TRUE(x.send("second"));
    ASSERT_TRUE(api->queryStatusCode(x.request, status));
    EXPECT_EQ(status, 500u);
    EXPECT_EQ(readAll(*api, x.request), "");
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1],
              "POST /echo HTTP/1.0\r\nHost: 127.0.0.1:" + port +
                  "\r\nUser-Agent: Mirel test\r\nPragma: no-cache\r\nX-One: 1\r\nX-Two: 2\r\ncontent-type: "
                  "text/plain\r\nY-Two: 3\r\nContent-Length: 6\r\n\r\nsecond");
}

TEST(PlatformInternet, RefusedUnresolvedTimedOutAndCancelledSendsSetWinInetErrors) {
    std::shared_ptr<Internet> api = Platform::systemInternet();
    ASSERT_TRUE(api);
    {
        Exchange refused(*api, "127.0.0.1", TestSupport::closedLoopbackPort());
        EXPECT_FALSE(refused.send("x"));
        EXPECT_EQ(Platform::lastError(), Platform::InternetCannotConnect);
    }
    {
        Exchange unresolved(*api, "mirel-test.invalid", 80);
        EXPECT_FALSE(unresolved.send("x"));
        EXPECT_EQ(Platform::lastError(), Platform::InternetNameNotResolved);
    }
    HttpServer server({HttpServer::Reply::hanging(), HttpServer::Reply::hanging()});
    {
        Exchange silent(*api, "127.0.0.1", server.port());
        const std::uint32_t timeoutMs = 100;
        ASSERT_TRUE(api->setOption(silent.request, Platform::Inet::OptionReceiveTimeout, &timeoutMs, 4));
        EXPECT_FALSE(silent.send("x"));
        EXPECT_EQ(Platform::lastError(), Platform::InternetTimeout);
    }
    {
        Exchange cancelled(*api, "127.0.0.1", server.port());
        Platform::Event cancel(true);
        ASSERT_TRUE(api->setCancelEvent(cancelled.request, &cancel));
        std::thread canceller([&] {
            server.waitForRequests(2);
            cancel.set();
        });
        const auto before = std::chrono::steady_clock::now();
        EXPECT_FALSE(cancelled.send("x"));
        EXPECT_EQ(Platform::lastError(), Platform::InternetOperationCancelled);
        canceller.join();
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
        // A send with the event already set fails before connecting.
        EXPECT_FALSE(cancelled.send("x"));
        EXPECT_EQ(Platform::lastError(), Platform::InternetOperationCancelled);
    }
    server.release();
    EXPECT_EQ(server.requests().size(), 2u);

    // A reply of 16 MiB is taken; one byte more is refused and said so.
    const std::size_t cap = 16u << 20;
    HttpServer large({{200, std::string(cap, 'a')}, {200, std::string(cap + 1, 'a')}});
    {
        Exchange whole(*api, "127.0.0.1", large.port());
        EXPECT_TRUE(whole.send("x"));
        EXPECT_EQ(readAll(*api, whole.request).size(), cap);
    }
    Exchange over(*api, "127.0.0.1", large.port());
    EXPECT_FALSE(over.send("x"));
    EXPECT_EQ(Platform::lastError(), Platform::InternetReplyTooLarge);
    EXPECT_EQ(Platform::errorText(Platform::lastError()), "The reply was larger than 16 MiB");
}

TEST(PlatformInternet, DamagedUrlsAreRefusedOrGiveAHostAndPort) {
    TestSupport::Damage damage(20261206u, {":", "/", "@", "[", "]", "?", "#"});
    const std::string valid = "http://user:pw@[::1]:8080/POST.php?a=1#f";
    for (std::uint64_t round = 0, rounds = TestSupport::Damage::rounds(5000); round < rounds; ++round) {
        const std::string url = damage.apply(valid);
        UrlComponents parts;
        if (Platform::crackUrl(url, parts)) {
            EXPECT_FALSE(parts.host.empty()) << url;
            EXPECT_NE(parts.port, 0) << url;
            EXPECT_TRUE(parts.path.empty() || parts.path[0] == '/' || parts.path[0] == '?') << url;
        } else {
            EXPECT_TRUE(Platform::lastError() == 12005 || Platform::lastError() == 12006) << url;
        }
    }
}
