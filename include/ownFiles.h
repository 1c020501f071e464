#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstddef>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

// The client's own folders and the files in them: where they are, and how the client reads and
// saves them. A symbolic link in one of the client's places is the user's way of keeping that
// file elsewhere: it is read and saved through (a new file renamed over what it names, as Qt's
// own saving does) and never replaced, copied over or removed, nor is the mode of what it names
// changed. A file with a second name is saved by renaming a new file over the client's name.

// What stands in one of the client's places.
struct FilePlace
{
    enum Kind {
        Missing, // nothing: the client makes its own file there
        Own, // a regular file with one name, of the user the client writes files as
        SecondName, // a regular file with another name elsewhere (a hard link)
        Linked, // a symbolic link to a file the client can read and save (or one it can make)
        Unusable, // a symbolic link to something the client cannot use: see why
        NotAFile, // something else than a file or a link (a folder, a pipe)
    };
    enum Why {
        Usable,
        NotThere, // what the link names is not there, nor its folder (not mounted yet)
        NotRegular, // the link names something else than a regular file (a folder, a pipe)
        ReadOnlyDisk, // on a read-only file system
        NoAccess, // the user may not read or save it (another owner, a read-only file or folder)
    };
    Kind kind = Missing;
    Why why = Usable;
    QString target; // where a symbolic link leads, every link on the way followed
    uint owner = 0; // the owner of what stands there (of the target for a link)

    // Whether what stands there can be read as a regular file without waiting on anything.
    bool readable() const { return kind == Own || kind == SecondName || kind == Linked; }
};

// Looks at path without opening anything there: a pipe or a device is never opened.
FilePlace examinePlace(const QString &path);

#ifndef Q_OS_WIN
// A regular file with one name, of the user the client writes files as: a file of its own.
bool isOwnFile(const struct stat &info);

// Writes all of data to fd, going on after a signal; false when the system refuses.
bool writeFully(int fd, const char *data, size_t size);

// Opens filePath with the open() flags given (O_CREAT makes it with mode 0600) without following
// a link: the descriptor, or -1 unless what was opened is a file of the client's own. O_TRUNC
// empties it only once that is known.
int openOwnFile(const QString &filePath, int flags);
#endif

// Saves bytes at filePath as Qt's own saving does: a new file written beside what the place
// names and renamed over it, so that a link stays and what it names receives the bytes, and a
// second name keeps its own. A file the client makes anew is kept to its owner; the mode of one
// that is there stays. False, with the system's reason in *reason, when nothing changed.
bool saveFile(const QString &filePath, QByteArrayView bytes, QString *reason = nullptr);

// Makes an empty file of the client's own (mode 0600) at filePath when nothing is there, and
// keeps one that is there to its owner; a link, or a file with another name, is left as it is.
// False when there is no file of the client's own there afterwards.
bool ensureOwnFile(const QString &filePath);

// The per-user application-data folder, created when missing (owner-only on Unix).
// Throws std::runtime_error("Failed to create app data directory") when it cannot be created.
QString ensureAppDataDir();

// Restricts a file that holds credentials to its owner (no-op where the platform has no modes);
// a link or a file with another name is left as it is.
void restrictToOwner(const QString &filePath);
