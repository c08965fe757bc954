#include "ranking/service/submissions.h"

namespace pokoran::ranking {

std::optional<Limited> Submissions::Admit(const std::string& client) {
    if (const std::optional<int> wait = limit_.Take(client)) {
        return Limited{*wait};
    }
    return std::nullopt;
}

EntryResult Submissions::Enter(const std::string& client, const Form& form) {
    if (const std::optional<Limited> limited = Admit(client)) {
        return *limited;
    }
    auto checked = CheckForm(form);
    if (const FormFault* fault = std::get_if<FormFault>(&checked)) {
        return *fault;
    }
    return board_.Submit(std::get<Submission>(checked));
}

}  // namespace pokoran::ranking
