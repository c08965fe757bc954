#include "ranking/http/client_address.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/network_v4.hpp>
#include <boost/asio/ip/network_v6.hpp>
#include <charconv>
#include <optional>
#include <stdexcept>

namespace pokoran::ranking {
namespace {

namespace ip = boost::asio::ip;

std::optional<ip::address> AddressOf(std::string_view text) {
    text = http::TrimSpaces(text);
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2);
    }
    boost::system::error_code error;
    ip::address address = ip::make_address(std::string(text), error);
    if (error) {
        return std::nullopt;
    }
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = ip::make_address_v4(ip::v4_mapped, address.to_v6());
    }
    return address;
}

// The first address of the network of this prefix length that holds the address.
std::string NetworkStart(const ip::address& address, int prefix) {
    const auto length = static_cast<unsigned short>(prefix);
    return address.is_v6() ? ip::make_network_v6(address.to_v6(), length).network().to_string()
                           : ip::make_network_v4(address.to_v4(), length).network().to_string();
}

}  // namespace

std::string CanonicalAddress(std::string_view text) {
    const std::optional<ip::address> address = AddressOf(text);
    return address ? address->to_string() : std::string(http::TrimSpaces(text));
}

TrustedProxies TrustedProxies::Parse(std::string_view list) {
    TrustedProxies proxies;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view item = http::TrimSpaces(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        const std::size_t slash = item.find('/');
        const std::optional<ip::address> address = AddressOf(item.substr(0, slash));
        Network network;
        if (address) {
            network.V6 = address->is_v6();
            network.Prefix = network.V6 ? 128 : 32;
        }
        if (address && slash != std::string_view::npos) {
            const std::string_view digits = item.substr(slash + 1);
            int prefix = -1;
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
            if (error != std::errc() || end != digits.data() + digits.size() || prefix < 0 ||
                prefix > network.Prefix) {
                throw std::invalid_argument(std::string(item));
            }
            network.Prefix = prefix;
        }
        if (!address) {
            throw std::invalid_argument(std::string(item));
        }
        network.Address = NetworkStart(*address, network.Prefix);
        proxies.networks_.push_back(network);
    }
    return proxies;
}

bool TrustedProxies::Contains(std::string_view text) const {
    const std::optional<ip::address> address = AddressOf(text);
    if (!address) {
        return false;
    }
    for (const Network& network : networks_) {
        if (network.V6 != address->is_v6()) {
            continue;
        }
        if (NetworkStart(*address, network.Prefix) == network.Address) {
            return true;
        }
    }
    return false;
}

std::string TrustedProxies::ClientOf(const http::Request& request) const {
    if (networks_.empty() || !Contains(request.Peer)) {
        return request.Peer;
    }
    const std::string forwarded = request.Joined("X-Forwarded-For");
    std::string_view rest = forwarded;
    std::string leftmost = request.Peer;
    while (!rest.empty()) {
        const std::size_t comma = rest.rfind(',');
        const std::string_view item =
            http::TrimSpaces(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
        if (item.empty()) {
            continue;
        }
        if (!Contains(item)) {
            return CanonicalAddress(item);
        }
        leftmost = CanonicalAddress(item);
    }
    return leftmost;  // every hop a trusted proxy: the first of them
}

}  // namespace pokoran::ranking
