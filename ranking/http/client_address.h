#pragma once
// Who a request comes from. Behind a reverse proxy every connection is the proxy's; only when
// the connection comes from a proxy named as trusted is its X-Forwarded-For believed, and then
// only as far as it was written by trusted proxies: the client is the right-most address there
// that is not one of them (anything to its left the client may have written itself).

#include <string>
#include <string_view>
#include <vector>

#include "ranking/http/http_message.h"

namespace pokoran::ranking {

class TrustedProxies {
  public:
    TrustedProxies() = default;
    // "ADDR[,ADDR...]", each an IPv4 or IPv6 address or a network in prefix form (10.0.0.0/8).
    // Throws std::invalid_argument naming the first that is neither.
    static TrustedProxies Parse(std::string_view list);

    bool Empty() const { return networks_.empty(); }
    bool Contains(std::string_view address) const;
    std::string ClientOf(const http::Request& request) const;

  private:
    struct Network {
        std::string Address;  // canonical text of the network's first address
        int Prefix = 0;
        bool V6 = false;
    };
    std::vector<Network> networks_;
};

// An address as text in one form: IPv4-mapped IPv6 as IPv4, IPv6 compressed; the text itself
// when it is not an address.
std::string CanonicalAddress(std::string_view text);

}  // namespace pokoran::ranking
