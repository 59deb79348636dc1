#include "webmap/Server.h"

#include <boost/asio/ip/address.hpp>
#include <gtest/gtest.h>

namespace {

using boost::asio::ip::make_address;
using boost::asio::ip::tcp;

TEST(HostCheckTest, hostAndOriginNameTheAddressTheClientReached)
{
    const tcp::endpoint loopback(make_address("127.0.0.1"), 8642);
    const tcp::endpoint lan(make_address("192.168.1.20"), 8642);
    const tcp::endpoint port80(make_address("127.0.0.1"), 80);
    const tcp::endpoint v6(make_address("::1"), 8642);
    struct Case
    {
        const char *host;
        tcp::endpoint local;
        bool allowed;
    };
    const Case cases[] = {
        {"127.0.0.1:8642", loopback, true},
        {"LOCALHOST:8642", loopback, true},
        {"[::1]:8642", loopback, true},
        {"127.0.0.1", loopback, false},
        {"127.0.0.1:80", loopback, false},
        {"evil.example:8642", loopback, false},
        {"192.168.1.20:8642", lan, true},
        {"localhost:8642", lan, false},
        {"127.0.0.1:8642", lan, false},
        // A browser leaves out port 80 from the Host it sends.
        {"127.0.0.1", port80, true},
        {"localhost", port80, true},
        {"127.0.0.1:80", port80, true},
        {"evil.example", port80, false},
        {"", port80, false},
        {"[::1]:8642", v6, true},
        {"::1:8642", v6, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(webmap::Server::hostAllowed(c.host, c.local), c.allowed);
        EXPECT_EQ(webmap::Server::originAllowed(std::string("http://") + c.host, c.local),
                  c.allowed);
        EXPECT_FALSE(webmap::Server::originAllowed(std::string("https://") + c.host, c.local));
        EXPECT_FALSE(webmap::Server::originAllowed(std::string("http://") + c.host + "/", c.local));
    }
}

} // namespace
