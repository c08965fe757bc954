#include "storage/coin_error.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace pokoran::storage {

CoinError CoinErrorFromErrno(int error) {
    switch (error) {
        case 0:
            return {};
        case ENOENT:
            return {CoinErrorKind::FileNotFound, error};
        case ENAMETOOLONG:
        case ENOTDIR:
        case ELOOP:
        case EINVAL:
            return {CoinErrorKind::InvalidFileName, error};
        case EMFILE:
        case ENFILE:
            return {CoinErrorKind::TooManyOpenFiles, error};
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ETXTBSY:
        case ENXIO:
        case ENODEV:
            return {CoinErrorKind::AccessDenied, error};
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return {CoinErrorKind::DiskFull, error};
        default:
            return {CoinErrorKind::Other, error};
    }
}

int CoinErrorCode(const CoinError& error) {
    switch (error.Kind) {
        case CoinErrorKind::None:
            return 0;
        case CoinErrorKind::FileNotFound:
            return 2;
        case CoinErrorKind::InvalidFileName:
            return 3;
        case CoinErrorKind::TooManyOpenFiles:
            return 4;
        case CoinErrorKind::AccessDenied:
            return 5;
        case CoinErrorKind::InvalidNumber:
            return 106;
        case CoinErrorKind::DiskFull:
            // Linux's ENOSPC, on every system: the number the README promises (WebAssembly's
            // C library, for one, numbers it 51).
            return FullDiskCode;
        case CoinErrorKind::Other:
            break;
    }
    return error.SystemError;
}

std::string CoinErrorText(const CoinError& error) {
    switch (error.Kind) {
        case CoinErrorKind::FileNotFound:
            return "ファイルが見つかりません";
        case CoinErrorKind::InvalidFileName:
            return "不正なファイル名です";
        case CoinErrorKind::TooManyOpenFiles:
            return "オープンしたファイルが多すぎます";
        case CoinErrorKind::AccessDenied:
            return "ファイルへのアクセスが拒否されました";
        case CoinErrorKind::InvalidNumber:
            return "入力値が数値ではありません";
        default:
            return "I/O エラー (" + std::to_string(CoinErrorCode(error)) + ")";
    }
}

std::string CoinErrorReason(const CoinError& error) {
    if (error.SystemError != 0) {
        return std::system_category().message(error.SystemError);
    }
    if (error.Kind == CoinErrorKind::InvalidNumber) {
        return "a value is not a valid integer";
    }
    if (error.Kind == CoinErrorKind::AccessDenied) {
        return "not a regular file";
    }
    return "error " + std::to_string(CoinErrorCode(error));
}

}  // namespace pokoran::storage
