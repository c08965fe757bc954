#include "ranking/site/play_files.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace pokoran::ranking {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t LargestFile = 64 << 20;

bool IsHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// The request's path as segments under the directory; none for anything that could leave it
// or reach a hidden file (dot segments, encoded or not, backslashes, NUL, empty segments).
std::optional<std::vector<std::string>> Segments(std::string_view path) {
    std::vector<std::string> segments;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view raw = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        const std::optional<std::string> segment = http::PercentDecode(raw, false);
        if (!segment || segment->empty() || segment->front() == '.' ||
            segment->find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
            return std::nullopt;
        }
        segments.push_back(*segment);
    }
    return segments;
}

std::optional<std::string> ReadFile(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error) || fs::file_size(path, error) > LargestFile || error) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace

std::string_view ContentTypeOf(std::string_view fileName) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> types = {{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".css", "text/css; charset=utf-8"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".webmanifest", "application/manifest+json"},
        {".json", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
        {".wav", "audio/wav"},
        {".woff2", "font/woff2"},
        {".map", "application/json"},
    }};
    for (const auto& [extension, type] : types) {
        if (fileName.ends_with(extension)) {
            return type;
        }
    }
    return "application/octet-stream";
}

bool IsContentHashed(std::string_view fileName) {
    // name.HASH.ext: a part between dots, neither the first nor the last, of 8 or more hex
    // digits.
    const std::size_t first = fileName.find('.');
    const std::size_t last = fileName.rfind('.');
    if (first == std::string_view::npos || first == last) {
        return false;
    }
    std::string_view middle = fileName.substr(first + 1, last - first - 1);
    while (!middle.empty()) {
        const std::size_t dot = middle.find('.');
        const std::string_view part = middle.substr(0, dot);
        if (part.size() >= 8 && IsHex(part)) {
            return true;
        }
        middle = dot == std::string_view::npos ? std::string_view() : middle.substr(dot + 1);
    }
    return false;
}

PlayFiles::PlayFiles(std::filesystem::path directory) : directory_(std::move(directory)) {
    std::error_code error;
    available_ = fs::is_directory(directory_, error);
    if (available_) {
        directory_ = fs::canonical(directory_, error);
        available_ = !error;
    }
}

std::optional<http::Response> PlayFiles::Answer(std::string_view path, bool acceptsGzip) const {
    if (!available_) {
        return std::nullopt;
    }
    std::optional<std::vector<std::string>> segments = Segments(path);
    if (!segments) {
        return std::nullopt;
    }
    if (segments->empty()) {
        segments->push_back("index.html");  // the page itself; no other directory is listed
    }
    fs::path file = directory_;
    for (const std::string& segment : *segments) {
        file /= segment;
    }
    // A link inside the directory may not lead out of it.
    std::error_code error;
    const fs::path real = fs::canonical(file, error);
    const std::string root = directory_.string() + "/";
    if (error || !real.string().starts_with(root)) {
        return std::nullopt;
    }
    const std::string name = segments->back();
    std::optional<std::string> content;
    bool packed = false;
    if (acceptsGzip) {
        const fs::path gzipped = fs::path(real.string() + ".gz");
        const fs::path realGzipped = fs::canonical(gzipped, error);
        if (!error && realGzipped.string().starts_with(root)) {
            content = ReadFile(realGzipped);
            packed = content.has_value();
        }
    }
    if (!content) {
        content = ReadFile(real);
    }
    if (!content) {
        return std::nullopt;
    }
    http::Response response;
    response.SetBody(std::move(*content), std::string(ContentTypeOf(name)));
    response.Set("Cache-Control",
                 IsContentHashed(name) ? "public, max-age=31536000, immutable" : "no-cache");
    if (packed) {
        response.Set("Content-Encoding", "gzip");
    }
    response.Set("Vary", "Accept-Encoding");
    return response;
}

}  // namespace pokoran::ranking
