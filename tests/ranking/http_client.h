#pragma once
// A small blocking HTTP client for the tests: whole requests through Beast, and raw bytes for
// the requests a proper client would never send.

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pokoran::testing {

struct Answer {
    int Status = 0;                             // 0 when the connection closed without an answer
    std::map<std::string, std::string> Fields;  // names in lower case
    std::string Body;

    std::string Field(const std::string& name) const {
        const auto place = Fields.find(name);
        return place == Fields.end() ? std::string() : place->second;
    }
};

class HttpClient {
  public:
    explicit HttpClient(int port, std::string host = "127.0.0.1")
        : port_(port), host_(std::move(host)) {}

    Answer Send(const std::string& method, const std::string& target, const std::string& body = {},
                std::vector<std::pair<std::string, std::string>> fields = {}) {
        namespace beast = boost::beast;
        namespace http = beast::http;
        boost::asio::io_context context;
        beast::tcp_stream stream(context);
        stream.expires_after(std::chrono::seconds(30));
        stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address(host_),
                                                      static_cast<unsigned short>(port_)));
        http::request<http::string_body> request(http::string_to_verb(method), target, 11);
        request.set(http::field::host, host_ + ":" + std::to_string(port_));
        if (http::string_to_verb(method) == http::verb::unknown) {
            request.method_string(method);
        }
        for (const auto& [name, value] : fields) {
            request.set(name, value);
        }
        request.body() = body;
        if (!body.empty() || method == "POST") {
            request.prepare_payload();
        }
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        parser.body_limit(64 << 20);
        parser.skip(method == "HEAD");
        beast::error_code error;
        http::read(stream, buffer, parser, error);
        Answer answer;
        if (error) {
            return answer;
        }
        const auto& response = parser.get();
        answer.Status = static_cast<int>(response.result_int());
        for (const auto& field : response) {
            std::string name(field.name_string());
            for (char& c : name) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            answer.Fields[name] = std::string(field.value());
        }
        answer.Body = response.body();
        return answer;
    }

    Answer Get(const std::string& target,
               std::vector<std::pair<std::string, std::string>> fields = {}) {
        return Send("GET", target, {}, std::move(fields));
    }
    Answer Post(const std::string& target, const std::string& body, const std::string& type,
                std::vector<std::pair<std::string, std::string>> fields = {}) {
        fields.emplace_back("Content-Type", type);
        return Send("POST", target, body, std::move(fields));
    }

    // Sends `bytes` as they are, then reads what comes back until the server closes or
    // `wait` passes; returns it all.
    std::string Raw(const std::string& bytes,
                    std::chrono::milliseconds wait = std::chrono::seconds(5)) {
        namespace beast = boost::beast;
        boost::asio::io_context context;
        beast::tcp_stream stream(context);
        stream.expires_after(wait);
        stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address(host_),
                                                      static_cast<unsigned short>(port_)));
        beast::error_code error;
        boost::asio::write(stream, boost::asio::buffer(bytes), error);
        std::string received;
        char chunk[4096];
        while (true) {
            const std::size_t n = stream.read_some(boost::asio::buffer(chunk), error);
            received.append(chunk, n);
            if (error) {
                break;
            }
        }
        return received;
    }

  private:
    int port_;
    std::string host_;
};

// The status of the first answer in raw bytes read back; 0 when there is none.
inline int FirstStatus(const std::string& received) {
    if (!received.starts_with("HTTP/1.1 ") || received.size() < 12) {
        return 0;
    }
    return std::stoi(received.substr(9, 3));
}

}  // namespace pokoran::testing
