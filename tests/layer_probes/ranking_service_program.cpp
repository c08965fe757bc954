// Built only by the layer tests: a program of the ranking's service alone (no transport, no
// site) that enters a form on a SQLite database and reads it back from the board. It links
// only if nothing below the site calls up into it.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <variant>

#include "machine/pass_number.h"
#include "ranking/service/leaderboard.h"
#include "ranking/service/submissions.h"

int main() {
    using namespace pokoran::ranking;
    char pattern[] = "/tmp/pokoran-layers-XXXXXX";
    const std::filesystem::path directory = ::mkdtemp(pattern);
    int status = 1;
    {
        Store store(OpenSqlDatabase("sqlite:" + (directory / "ranking.db").string()));
        Leaderboard board(store, {});
        board.Start();
        RateLimiter limit(60, 1);
        Submissions desk(board, limit);
        const Form form{"probe", "120", std::to_string(pokoran::PassNumber(120)), ""};
        const EntryResult first = desk.Enter("192.0.2.1", form);
        const EntryResult second = desk.Enter("192.0.2.1", form);
        const BoardPage page = board.Board({BoardId::MonthOf(board.NowMs()), 0, PageSize});
        if (std::holds_alternative<Submitted>(first) && std::holds_alternative<Limited>(second) &&
            page.Total == 1 && page.Entries.at(0).Name == "probe") {
            status = 0;
        } else {
            std::cerr << "the service did not enter and rank one form\n";
        }
    }
    std::filesystem::remove_all(directory);
    return status;
}
