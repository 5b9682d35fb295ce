// A loopback stand-in for the online service host, for the window tests:
// answers on 127.0.0.1 in one of several manners, prints its port on the
// first line of its output and serves until it is killed.
//
//   online-test-server friends   login, one friend "Ann" (token 7) with a
//                                track through the demo town's centre
//   online-test-server 500       every request answered with status 500
//   online-test-server garbage   every reply a stream of bytes that is not HTTP
//   online-test-server stall     the request is read and never answered
//   online-test-server drop      the connection is closed unanswered
//   online-test-server secrets   two logins refused with replies that are
//                                no service's (a URL with a password, a JSON
//                                body), then a login with a session token in
//                                single quotes, replies that carry tokens, a
//                                password and pwd, session and secret
//                                attributes, in any quoting; every request
//                                read is written to the error output

#include "map/Projection.h"
#include "tests/support/HttpServer.h"
#include "userdata/PackedTrack.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using TestSupport::HttpServer;

namespace {

// From the west into the demo town's centre (50 N, 10 E), about 3.5 km
// long, with a bend, so that it reads as a track and not as a road.
std::string friendTrack() {
    std::vector<Monitoring::CollectedPoint> points;
    for (int i = 0; i <= 20; ++i) {
        const float lon = 10.0f - 0.05f + 0.0025f * static_cast<float>(i);
        const float lat = 50.0f - (i < 10 ? 0.0f : 0.001f * static_cast<float>(i - 10));
        const Map::Point p = Map::Projection::fromGeo(lat, lon);
        points.push_back({0, static_cast<std::uint64_t>(1'700'000'000 + i), p.x, p.y, 0, 0, 0});
    }
    const auto packed = Monitoring::PackedTrack::pack(points);
    return "<mft><track id=\"1\" token=\"7\" size=\"" + std::to_string(packed.size()) + "\" value=\"" +
           Monitoring::PackedTrack::compress(packed) + "\"/></mft>";
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    std::vector<HttpServer::Reply> script;
    constexpr int Replies = 2000;
    if (mode == "secrets") {
        // Valid XML all of it: the service may quote and space as it likes.
        script = {{200, "<error msg=\"see http://user:Url-User-Pw-81@example.com/x?token=Url-Token-83&amp;"
                        "password=Url-Pw-85\"/>"},
                  {200, "{\"token\": \"Json-Token-71\", \"password\": \"Json-Pw-73\"}"},
                  {200, "<mcr token='Single-Session-27' password = \"Spaced-Echo-88\" pwd=\"Pwd-Attr-12\" "
                        "session='Session-Attr-34' secret = \"Secret-Attr-56\"/>"},
                  {200, "<mfi token = \"Spaced-Token-31\"><friend token='7' name='Ann'/></mfi>"},
                  {200, "<mft access_token\t=\r\n'Tabbed-Token-45'/>"}};
        for (int i = 0; i < Replies; ++i)
            script.push_back({200, "<mft/>"});
    } else if (mode == "friends") {
        script = {{200, "<mcr token=\"s1\"/>"}, {200, "<mfi><friend token=\"7\" name=\"Ann\"/></mfi>"},
                  {200, friendTrack()}};
        for (int i = 0; i < Replies; ++i)
            script.push_back({200, "<mft/>"});
    } else {
        for (int i = 0; i < Replies; ++i) {
            if (mode == "500")
                script.push_back({500, "<html>Internal Server Error</html>"});
            else if (mode == "garbage")
                script.push_back(HttpServer::Reply::rawBytes("\x01\x02 not a reply \xFF\xFE\r\n\r\n<<<<"));
            else if (mode == "stall")
                script.push_back(HttpServer::Reply::hanging());
            else if (mode == "drop")
                script.push_back(HttpServer::Reply::dropped());
            else {
                std::fprintf(stderr, "usage: online-test-server friends|500|garbage|stall|drop|secrets\n");
                return 2;
            }
        }
    }
    HttpServer server(std::move(script));
    std::printf("%u\n", static_cast<unsigned>(server.port()));
    std::fflush(stdout);
    std::size_t written = 0;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (mode != "secrets") continue;
        const std::vector<std::string> requests = server.requests();
        for (; written < requests.size(); ++written)
            std::fprintf(stderr, "%s\n", requests[written].c_str());
        std::fflush(stderr);
    }
}
