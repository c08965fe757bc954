// pokoran-ranking-floor: the floor of the ranking's load runs. The same transport as the
// server (ranking/http_server.h), answering every GET with one fixed page of a given size, so
// that the board's figures can be read against what the transport alone costs.
//   pokoran-ranking-floor PORT BYTES    (prints the address it serves once listening)

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "ranking/http/http_server.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: pokoran-ranking-floor PORT BYTES\n";
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const auto page = std::make_shared<const std::string>(
        "<!DOCTYPE html>\n" + std::string(static_cast<std::size_t>(std::atol(argv[2])), 'x'));
    using namespace pokoran::ranking;
    http::Server server(
        http::Limits{},
        [page](http::Request&&, http::Responder respond) {
            http::Response response;
            response.SetBody(page, "text/html; charset=utf-8");
            respond(std::move(response));
        },
        [](int status, std::string_view) {
            http::Response response;
            response.Status = status;
            response.Close = true;
            return response;
        });
    std::string error;
    const int bound = server.Bind("127.0.0.1", port, error);
    if (bound < 0) {
        std::cerr << "pokoran-ranking-floor: " << error << "\n";
        return 1;
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::cout << "pokoran-ranking-floor: serving http://127.0.0.1:" << bound << "/" << std::endl;
    server.Serve();
}
