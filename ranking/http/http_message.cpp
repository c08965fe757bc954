#include "ranking/http/http_message.h"

#include <algorithm>

namespace pokoran::ranking::http {
namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = Lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view Request::Path() const {
    const std::string_view target = Target;
    return target.substr(0, target.find('?'));
}

std::string_view Request::Query() const {
    const std::size_t mark = Target.find('?');
    return mark == std::string::npos ? std::string_view()
                                     : std::string_view(Target).substr(mark + 1);
}

std::optional<std::string_view> Request::Find(std::string_view name) const {
    for (const Field& field : Fields) {
        if (SameText(field.Name, name)) {
            return field.Value;
        }
    }
    return std::nullopt;
}

std::string Request::Joined(std::string_view name) const {
    std::string joined;
    for (const Field& field : Fields) {
        if (SameText(field.Name, name)) {
            joined += (joined.empty() ? "" : ", ") + field.Value;
        }
    }
    return joined;
}

void Response::Set(std::string_view name, std::string value) {
    for (Field& field : Fields) {
        if (SameText(field.Name, name)) {
            field.Value = std::move(value);
            return;
        }
    }
    Fields.push_back({std::string(name), std::move(value)});
}

std::optional<std::string_view> Response::Find(std::string_view name) const {
    for (const Field& field : Fields) {
        if (SameText(field.Name, name)) {
            return field.Value;
        }
    }
    return std::nullopt;
}

void Response::SetBody(std::string body, std::string contentType) {
    SetBody(std::make_shared<const std::string>(std::move(body)), std::move(contentType));
}

void Response::SetBody(std::shared_ptr<const std::string> body, std::string contentType) {
    Body = std::move(body);
    Set("Content-Type", std::move(contentType));
}

std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (text[i] == '+' && plusIsSpace) {
            decoded += ' ';
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::map<std::string, std::string, std::less<>> ParseQuery(std::string_view query) {
    std::map<std::string, std::string, std::less<>> parameters;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) {
            continue;
        }
        const std::size_t equals = pair.find('=');
        const std::string_view rawName = pair.substr(0, equals);
        const std::string_view rawValue =
            equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
        const std::optional<std::string> name = PercentDecode(rawName, true);
        const std::optional<std::string> value = PercentDecode(rawValue, true);
        parameters.try_emplace(name ? *name : std::string(rawName),
                               value ? *value : std::string(rawValue));
    }
    return parameters;
}

std::string PercentEncode(std::string_view text) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += Digits[byte >> 4];
            encoded += Digits[byte & 15];
        }
    }
    return encoded;
}

const char* StatusText(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 301:
            return "Moved Permanently";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 413:
            return "Content Too Large";
        case 415:
            return "Unsupported Media Type";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Unknown";
    }
}

}  // namespace pokoran::ranking::http
