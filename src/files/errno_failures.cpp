/*
 * Turns errno values into failure numbers through two separate switches, one for opens and one for
 * transfers. They cannot be merged, since the same errno may differ: ENOSPC is kTooManyFiles for a
 * writing open but kDiskFull in a transfer.
 */
#include "files/errno_failures.hpp"

#include <cerrno>

#include "base/failure_numbers.hpp"

namespace varnok {

std::int16_t openFailure(int error, bool forWriting) {
  switch (error) {
    case ENOENT:
      return forWriting ? failures::kPathNotFound : failures::kFileNotFound;
    case ENOTDIR:
    case ELOOP:
      return failures::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return failures::kNoAccess;
    case EROFS:
    case ETXTBSY:
    case EWOULDBLOCK:
      return failures::kPermissionDenied;
    case EMFILE:
    case ENFILE:
    case ENOSPC:
    case EDQUOT:
      return forWriting ? failures::kTooManyFiles : failures::kFileNotFound;
    case ENAMETOOLONG:
      return failures::kBadFileName;
    case ENXIO:
    case ENODEV:
      return failures::kDeviceUnavailable;
    case EIO:
      return failures::kDeviceIoError;
    default:
      // An errno not listed still gets a number, so a reading open that fails oddly is reported
      // like a missing file.
      return forWriting ? failures::kDeviceIoError : failures::kFileNotFound;
  }
}

std::int16_t transferFailure(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return failures::kDiskFull;
    case EISDIR:
      return failures::kNoAccess;
    case EROFS:
    case EACCES:
    case EPERM:
      return failures::kPermissionDenied;
    case ENXIO:
    case ENODEV:
      return failures::kDeviceUnavailable;
    default:
      return failures::kDeviceIoError;
  }
}

Failure openFailed(int error, bool forWriting) {
  // EACCES and EISDIR share kNoAccess, EROFS and EWOULDBLOCK share kPermissionDenied, so the
  // number alone cannot separate them; any other errno, EPERM included, is passed on as 0.
  const bool telling = error == EACCES || error == EWOULDBLOCK || error == EROFS || error == EISDIR;
  return Failure{openFailure(error, forWriting), Stage::none, telling ? error : 0};
}

}  // namespace varnok
