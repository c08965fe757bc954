#pragma once
// Requests and answers as the routes and handlers see them: plain values, no library's types,
// so that everything above the transport reads without knowing how bytes arrive.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pokoran::ranking::http {

struct Field {
    std::string Name;
    std::string Value;
};

// Case-insensitive ASCII comparison, as header names and many header values are compared.
bool SameText(std::string_view a, std::string_view b);

// The text without the spaces and tabs HTTP allows around values and list items.
std::string_view TrimSpaces(std::string_view text);

struct Request {
    std::string Method;  // "GET", "POST", ...; a HEAD request arrives here as "GET"
    bool Head = false;   // the answer goes without its body
    std::string Target;  // as sent: the path and the query
    std::vector<Field> Fields;
    std::string Body;
    std::string Peer;  // the address the connection comes from

    std::string_view Path() const;
    std::string_view Query() const;
    // The value of the first field of that name; none when absent.
    std::optional<std::string_view> Find(std::string_view name) const;
    // Every value of the fields of that name joined with ", ", as HTTP allows.
    std::string Joined(std::string_view name) const;
};

struct Response {
    int Status = 200;
    std::vector<Field> Fields;
    // Shared, so that a page kept rendered goes out without a copy.
    std::shared_ptr<const std::string> Body = std::make_shared<const std::string>();
    bool Close = false;  // end the connection after this answer
    // How long the connection waits before reading its next request: a client refused for
    // asking too often gets no faster answers by asking again at once.
    std::chrono::milliseconds Pause{0};

    void Set(std::string_view name, std::string value);
    std::optional<std::string_view> Find(std::string_view name) const;
    void SetBody(std::string body, std::string contentType);
    void SetBody(std::shared_ptr<const std::string> body, std::string contentType);
};

// Takes the answer to one request, once, from any thread.
using Responder = std::function<void(Response)>;
// Answers a request now or later through its responder.
using Handler = std::function<void(Request&&, Responder)>;

// The parameters of a query string ("a=1&b=%E3%81%82"), decoded, the first of each name kept;
// plus signs are spaces, as in forms. Malformed escapes are kept as typed.
std::map<std::string, std::string, std::less<>> ParseQuery(std::string_view query);
// %XX decoded (and '+' as a space when `plusIsSpace`); none for a malformed escape.
std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace);
// Text for a query value or a path segment: everything but unreserved characters escaped.
std::string PercentEncode(std::string_view text);
const char* StatusText(int status);

}  // namespace pokoran::ranking::http
