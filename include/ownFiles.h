#pragma once

#include <QString>

#include <cstddef>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

// The client's own folders and the files in them: where they are, and how the client opens,
// replaces and restricts them.

// What becomes of the bytes a link in place of a file of the client's named: dropped (the name
// is removed), copied (into a file of the client's; the name is removed when no copy can be
// made), or copied or kept (the link stays when no copy can be made, as for a key that is
// refused rather than replaced).
enum class LinkedBytes { Dropped, Copied, CopiedOrKept };

// Replaces a symbolic link, or a file with another name (a hard link), standing at filePath, so
// that what is written there next is a file of the client's own: only the name is replaced, so
// what it named keeps its bytes, mode and owner. A copy (mode 0600) is made only of a regular
// file of the folder's owner. False when something stays there that is no file of its own.
bool replaceLink(const QString &filePath, LinkedBytes bytes = LinkedBytes::Dropped);

// A file of the client's own at filePath (see replaceLink), made empty when missing, kept to its
// owner. False when there is none.
bool ensureOwnFile(const QString &filePath, LinkedBytes bytes);

#ifndef Q_OS_WIN
// A regular file with one name, of the user the client writes files as: a file of its own.
bool isOwnFile(const struct stat &info);

// Writes all of data to fd, going on after a signal; false when the system refuses.
bool writeFully(int fd, const char *data, size_t size);

// Opens filePath with the open() flags given (O_CREAT makes it with mode 0600) without following
// a link: the descriptor, or -1 unless what was opened is a regular file with one name.
int openOwnFile(const QString &filePath, int flags);
#endif

// The per-user application-data folder, created when missing (owner-only on Unix).
// Throws std::runtime_error("Failed to create app data directory") when it cannot be created.
QString ensureAppDataDir();

// Restricts a file that holds credentials to its owner (no-op where the platform has no modes);
// a link or a file with another name is left as it is.
void restrictToOwner(const QString &filePath);
