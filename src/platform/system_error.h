#pragma once

#include <string_view>

#include "error.h"

// Failed system calls as errors, for the platform layer's own files: errno
// is read there and nowhere else; every layer above asks an error for its
// kind() (error.h).
namespace orvane {

// An error for a failed system call: "<what>: <strerror(errnum)>", as the
// platform reports it, with a short Chinese cause in front of the system's
// text for the common values ("open /a/b: 没有权限（Permission denied）"),
// of the kind errorKindOf(errnum).
Error systemError(std::string_view what, int errnum);

// The kind of a failure with the errno value `errnum`: notFound for ENOENT,
// permissionDenied for EACCES, notPermitted for EPERM, exists for EEXIST,
// other for anything else.
ErrorKind errorKindOf(int errnum);

}  // namespace orvane
