#pragma once
// Entering a submission, whichever door it comes through (the page's form, the API): the
// client's limit, the checks, the write. The doors keep only their parsing and their answers.
// Another kind of submission takes the same limit through Admit and adds its own member.

#include <optional>
#include <string>
#include <variant>

#include "ranking/core/rules.h"
#include "ranking/service/leaderboard.h"
#include "ranking/service/rate_limit.h"

namespace pokoran::ranking {

// No submission left for the client now; one will be after this many seconds.
struct Limited {
    int WaitSeconds = 1;
};

using EntryResult = std::variant<Submitted, Limited, FormFault>;

class Submissions {
  public:
    Submissions(Leaderboard& board, SubmissionLimit& limit) : board_(board), limit_(limit) {}

    // Takes one of the client's submissions; none when one may be made now. May wait for the
    // database, as the members below may: call them off the connections' threads.
    std::optional<Limited> Admit(const std::string& client);
    // A form entered for `client`: limited, refused with its first fault, or written.
    EntryResult Enter(const std::string& client, const Form& form);

  private:
    Leaderboard& board_;
    SubmissionLimit& limit_;
};

}  // namespace pokoran::ranking
