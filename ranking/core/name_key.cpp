#include "ranking/core/name_key.h"

#include "ranking/core/visible_text.h"

namespace pokoran::ranking {

std::string NameKey(std::string_view checkedName) {
    return NameSkeleton(checkedName);
}

}  // namespace pokoran::ranking
