#include "ranking/core/name_key.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace pokoran::ranking {

std::string NameKey(std::string_view checkedName) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCCasefoldInstance(status);
    const icu::UnicodeString name = icu::UnicodeString::fromUTF8(
        icu::StringPiece(checkedName.data(), static_cast<std::int32_t>(checkedName.size())));
    icu::UnicodeString folded = U_SUCCESS(status) ? nfkc->normalize(name, status) : name;
    if (U_FAILURE(status)) {
        folded = name;
        folded.foldCase();
    }
    icu::UnicodeString collapsed;
    bool space = false;
    for (std::int32_t i = 0; i < folded.length();) {
        const UChar32 c = folded.char32At(i);
        i += U16_LENGTH(c);
        if (u_isUWhiteSpace(c)) {
            space = !collapsed.isEmpty();
            continue;
        }
        if (space) {
            collapsed.append(static_cast<UChar>(' '));
            space = false;
        }
        collapsed.append(c);
    }
    std::string key;
    collapsed.toUTF8String(key);
    return key;
}

}  // namespace pokoran::ranking
