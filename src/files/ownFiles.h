#pragma once

#include <QByteArrayView>
#include <QIODevice>
#include <QList>
#include <QString>

#include <cstddef>
#include <functional>

class QFile;
class QLocalServer;
class QSqlDatabase;

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

// The client's own folders and the files in them: where they are, and how the client reads and
// saves them. A symbolic link in one of the client's places is the user's way of keeping that
// file elsewhere: it is read and saved through (a new file renamed over what it names, as Qt's
// own saving does) and never replaced, copied over or removed, nor is the mode of what it names
// changed. A file with a second name is saved by renaming a new file over the client's name.
// Every write, rename, removal and mode change of the client's files and folders goes through
// the functions here (tests/ownFilesDoor.sh checks that nothing else makes one), and each question
// (what stands here, may it be saved) has one answer: the client sets modes only on what it made
// itself, and a file it makes is 0600 wherever a link leads.

// Why one of the client's places cannot be used: one list for the window's texts (each
// "file_problem_link_" and the name in snake case), the log and the tests.
enum class PlaceReason {
    None, // usable
    NotThere, // what a link names is not there, nor its folder (not mounted yet)
    NotAFile, // something else than a regular file (a folder, a pipe)
    ReadOnly, // on a read-only file system
    NoAccess, // the user may not read or save it (another owner, a read-only file or folder)
    Loop, // the links lead in a circle
    Damaged, // it cannot be read as it was written
    Journal, // a database journal behind a link, which SQLite never opens
    Mounted, // a file mounted in the place, which no save can replace
    SecondName, // a journal with another name elsewhere (a hard link)
    Immutable, // marked immutable (chattr +i): nobody may change it until the mark is cleared
};

// The reason as the window and the log name it ("notThere", "notAFile", "readOnly", "noAccess",
// "loop", "damaged", "journal", "mounted", "secondName", "immutable"); empty for None.
QString reasonName(PlaceReason reason);

// Every reason but None, in the order of the list.
QList<PlaceReason> placeReasons();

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
        // A regular file of another owner than the user the client writes files as, where owners
        // mean something (ownersCount): read where it may be, never saved over, moved, removed or
        // given a mode.
        Foreign,
    };
    Kind kind = Missing;
    PlaceReason why = PlaceReason::None;
    QString target; // where a symbolic link leads, every link on the way followed
    uint owner = 0; // the owner of what stands there (of the target for a link)

    // Whether what stands there can be read as a regular file without waiting on anything.
    bool readable() const
    {
        return kind == Own || kind == SecondName || kind == Linked || kind == Foreign;
    }
};

// Looks at path without opening anything there: a pipe or a device is never opened.
FilePlace examinePlace(const QString &path);

// Where path leads, every symbolic link on the way followed (as QSaveFile follows them), also
// when the last one names nothing: the path without links where what it names is there.
QString linkTarget(const QString &path);

// Whether the user the client works with files as may use path in the way mode asks (R_OK,
// W_OK, X_OK, or'ed): the file system answers with that user's rights, also in the elevated copy
// (which is root), and also where owners mean nothing there.
bool mayUse(const QString &path, int mode);

// Whether the user may make and replace files in folder: None, ReadOnly (on a read-only file
// system), Immutable (marked so) or NoAccess (no write or search access). The one answer to "is
// this folder read-only or closed to us".
PlaceReason folderRefusal(const QString &folder);

// Whether owners mean something on the file system of folder: a file the client makes there
// shows the user's own id. On one that shows one owner for every file (vfat or exFAT mounted
// uid=0, a FUSE or network mount that maps owners, NFS showing "nobody") files are judged by
// what the user may do, and no change of owner can be told as a fix. Answered once per file
// system and run; where nothing can be made to tell, owners count.
bool ownersCount(const QString &folder);

// Removes from folder the probes of owners (ownersCount) that runs killed while probing left
// there: only names of exactly the form a probe is given (".dravelmont-owner-<process>-<number>",
// each number in decimal without a sign or a leading zero, the case as written) whose run is gone,
// each an empty regular file of the user's own with that one name.
void removeLeftProbes(const QString &folder);

// The marks of the file system on what path names (every link followed) that keep everyone, root
// included, from changing it: immutable (chattr +i), and append-only (chattr +a: written only at
// its end, never replaced, renamed or removed).
struct FileMarks
{
    bool immutable = false;
    bool appendOnly = false;
};
FileMarks fileMarks(const QString &path);

// Whether a change of owner or mode made at path holds: the file system keeps owners and modes
// of its own (a local disk's), so that chown and chmod change what the system checks. On a FUSE or
// network mount (bindfs with its own permissions, a mount that maps owners, NFS, SMB) the mount
// decides, and no such command can be told as a fix.
bool keepsOwnersAndModes(const QString &path);

// Whether what path names, every link followed, is a regular file the user may read: it opens
// without waiting on anything, whoever may save it.
bool isReadableFile(const QString &path);

// Opens what filePath names, every link followed, for reading, only when it is a regular file:
// a pipe, a device or a folder is never opened, so nothing waits on a writer or touches a device.
// The descriptor (blocking, as a file reads), or -1 with errno set (EINVAL for what is not a
// regular file). Without followLinks a link at filePath is refused (ELOOP) as the file is.
int openToRead(const QString &filePath, bool followLinks = true);

// The same for file, named filePath, opened ReadOnly on that descriptor. False, with nothing
// opened, where it is not a regular file the user may read.
bool openToRead(QFile &file, const QString &filePath);

// What stands at path in a few words ("a pipe", "a folder", "a device", "a socket"), or the
// system's reason why it cannot be read: what a refused read tells.
QString readRefusal(const QString &path);

// Whether path is on a file system mounted read-only.
bool onReadOnlyDisk(const QString &path);

// Whether what path names (every link followed) is mounted in its place, as a file bound over
// another is: it can be written in place, never replaced by renaming a new file over it.
bool isMountPoint(const QString &path);

#ifndef Q_OS_WIN
// A regular file at path of the user the client writes files as, or any regular file where owners
// mean nothing (ownersCount): one of the client's names of a file, which it may rename, remove or
// save over (a file of another owner is never changed).
bool isOwnName(const struct stat &info, const QString &path);

// A regular file with one name that isOwnName: a file of its own.
bool isOwnFile(const struct stat &info, const QString &path);

// Writes all of data to fd, going on after a signal; false when the system refuses.
bool writeFully(int fd, const char *data, size_t size);

// Opens filePath with the open() flags given (O_CREAT makes it with mode 0600) without following
// a link: the descriptor, or -1 unless what was opened is a file of the client's own. O_TRUNC
// empties it only once that is known.
int openOwnFile(const QString &filePath, int flags);
#endif

// Saves at filePath what write(device) writes, as the bytes overload below does; write returns
// false when its content could not be written. Nothing is saved where the place cannot be used
// (a link to what cannot be used, something other than a file, another owner's file): *reason
// then says why.
bool saveFile(const QString &filePath, const std::function<bool(QIODevice &)> &write,
              QString *reason = nullptr);

// Saves bytes at filePath as Qt's own saving does: a new file written beside what the place
// names and renamed over it, so that a link stays and what it names receives the bytes, and a
// second name keeps its own. A file the client makes anew, also where a link leads, is kept to its
// owner; the mode of one that is there stays. False, with the system's reason in *reason, when
// nothing changed.
bool saveFile(const QString &filePath, QByteArrayView bytes, QString *reason = nullptr);

// The system's words for why a save at filePath fails, judged by its folder: a read-only disk, no
// access, or a disk without room for another copy of the file; empty when none of them holds.
QString saveRefusalText(const QString &filePath);

// Makes an empty file of the client's own (mode 0600) at filePath when nothing is there, and
// keeps one that is there to its owner; a link, a file with another name or another owner's file
// is left as it is.
// False when there is no file of the client's own there afterwards.
bool ensureOwnFile(const QString &filePath);

// The per-user application-data folder, created when missing (owner-only on Unix).
// Throws std::runtime_error("Failed to create app data directory") when it cannot be created.
QString ensureAppDataDir();

// Makes the folder at path and every missing one above it, each owner-only (0700); folders that
// are there keep their mode. False when the folder is not there afterwards.
bool makeFolder(const QString &path);

// Removes the client's name of a file (isOwnName), never a link or what it names, another owner's
// file, nor anything else. True when nothing is there afterwards.
bool removeOwnName(const QString &filePath);

// Gives the file at from (one of the client's names, not a link nor another owner's file) the name
// to, which must not exist yet, as a damaged file is moved aside. False when it stays where it was.
bool moveAside(const QString &from, const QString &to);

// Renames the client's name from over to (one of the client's names or nothing there), as log.txt
// goes to log.txt.1. False when nothing changed.
bool renameOver(const QString &from, const QString &to);

// Overwrites a file of the client's own with zeros, then removes it. A file with another name
// elsewhere (a hard link) loses only the client's name, its bytes not overwritten. A symbolic link
// is the user's, never followed nor removed, and another owner's file stays. False when it stays.
bool eraseOwnFile(const QString &path);

#ifndef Q_OS_WIN
// Takes group and other access away from the file open at fd when it is a file of the client's
// own (isOwnFile; path names it); anything else keeps its mode. False when the system refused,
// except where owners mean nothing (the mount gives every file its mode).
bool keepToOwner(int fd, const QString &path);

// Makes a new file of the client's own at filePath holding bytes, written and flushed to the disk
// under a unique name first: with replace, renamed over what is there (one of the client's names,
// never a link nor another owner's file); without, linked into place only where nothing is, so
// that of two makers one wins.
// True when a file is there afterwards.
bool placeNewFile(const QString &filePath, QByteArrayView bytes, bool replace);

// Opens log-like filePath for appending: a file of the client's own (made 0600 where nothing is,
// kept to its owner), or the regular file with one name that a usable link names. -1 otherwise.
int openToAppend(const QString &filePath, const FilePlace &place);
// Appends bytes to fd (opened by openToAppend) whole or not at all: a part that the disk took
// before it refused (a full disk) is taken back. False when the system refuses, errno saying why.
bool appendWhole(int fd, QByteArrayView bytes);
#else
// Appends bytes to the file at filePath, made where nothing is.
bool appendToFile(const QString &filePath, QByteArrayView bytes);
#endif

// Writes bytes over the start of a file of the client's own in place (nothing emptied on the way,
// for a disk too full for a new copy): never through a link, never into a file with another name.
// True when all of them reached the file.
bool overwriteOwnFile(const QString &filePath, QByteArrayView bytes);

// Restricts a file that holds credentials to its owner (no-op where the platform has no modes);
// a link, a file with another name or another owner's file is left as it is.
void restrictToOwner(const QString &filePath);

// Opens database (a connection of Qt's SQLite driver) on the file at path, where SQLite writes
// its journals beside it: Create makes the file where it is missing (":memory:" names a database
// in memory), Existing opens only a file that is there, read-write, and ReadOnly reads it and
// writes nothing. False when it did not open.
enum class DatabaseOpen { Create, Existing, ReadOnly };
bool openDatabase(QSqlDatabase &database, const QString &path,
                  DatabaseOpen how = DatabaseOpen::Create);

// Qt's runtime folder for this user: XDG_RUNTIME_DIR, or where that names none the stand-in Qt
// makes (0700) in the temporary folder, which asking makes.
QString qtRuntimeFolder();

// Listens on the local socket name, which makes the socket's file (in the user's runtime folder,
// or name itself where it is a path).
bool listenLocal(QLocalServer &server, const QString &name);

// Whether a local socket's name (a path; a name that is no path lives in the temporary folder) is
// the client's to use: nothing stands there, or a socket of the user's own (a listening one, or
// one that a run which ended without closing it left). Anything else there (a file, a link, a
// pipe, a folder, another user's socket) is not the client's: *what then says what it is ("a
// file", "a link to /x", "a pipe", "a folder", "a device", "a socket of another user (nobody)"),
// and it is never taken, changed or removed.
enum class SocketName { Free, OwnSocket, NotTheClients };
SocketName examineSocketName(const QString &name, QString *what = nullptr);

// Removes the socket's file of name that a run which ended without closing it left: only a socket
// of the user's own (examineSocketName), never a file, a link or another user's socket. True when
// nothing is there afterwards.
bool removeLeftSocket(const QString &name);
