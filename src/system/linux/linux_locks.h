// Locks on Linux: open-file-description locks (fcntl) and flock(2) locks say
// which files a program holds; cmdwrap takes both on the files it holds, so
// that programs using either see it, and looks for both on the old output.
// A file system without locks leaves the files unlocked.
#pragma once

#include <string>

namespace cmdwrap::linux_system {

// Locks the open file `fd` for reading (F_RDLCK: shared) or writing
// (F_WRLCK); false only when another program holds a lock in the way.
bool lock(int fd, short type);

// Whether another program holds a lock of either kind on the open file `fd`;
// throws FileFailure when that cannot be told. Leaves a flock lock of this
// program's on the file, which lasts until `fd` is closed.
bool lockedElsewhere(int fd, const std::string& name);

}  // namespace cmdwrap::linux_system
