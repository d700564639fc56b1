// Whether the host makes Linux's own calls.
//
// On Linux it does: fallocate to reserve room, renameat2 to place a file
// without replacing one, the extended attribute calls and the inode flags
// (FS_IOC_GETFLAGS) to carry what a file had, fstatfs's kind of file
// system, lseek's SEEK_DATA to pass over holes, pipe2 and mkostemp to make
// descriptors close-on-exec at once. A portable build (-DJOTPRINT_PORTABLE=ON)
// makes none of them, and takes the POSIX way for each, as on any other
// system: so that those ways are built and tested here too.

#pragma once

#if defined(__linux__) && !defined(JOTPRINT_PORTABLE)
#define JOTPRINT_LINUX_CALLS 1
#else
#define JOTPRINT_LINUX_CALLS 0
#endif
