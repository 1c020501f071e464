#pragma once

#include "ownFiles.h"

#include <QList>
#include <QString>
#include <QVariantList>

// The client's own folders and files (the data folder, the settings folder, the key that
// protects saved secrets) checked at start, so that one it cannot use is named to the user
// instead of silently losing the session.
namespace FileAccess {

struct Problem
{
    enum Kind {
        // A folder or file in the client's place that cannot be used, and why (reason, one of
        // the places' reasons): NoAccess (this user may not read or write it), ReadOnly (on a
        // read-only file system: no change of owner or mode helps), Immutable (marked so: the
        // command clears the mark), NotAFile (something else stands where a file belongs).
        CannotUse,
        NotAFolder, // something else stands where a folder belongs
        KeyReplaced, // the damaged key was replaced: the saved sign-in is gone
        SignInUnreadable, // the saved sign-in does not open with the key (the key was changed)
        LeftoversLocked, // a signed-out account's servers stay: another program (owner) holds path
        LeftoversKept, // a signed-out account's servers stay in path (owner: the system's reason)
                       // until the next start removes them
        LeftoversStay, // they stay in path, which the client leaves as it is (owner: whose or
                       // why); command, where there is one, makes it the client's to remove
        SettingsReset, // the settings file could not be read: moved aside to owner, a new one made
        SignInKept, // a sign-out could not remove the sign-in from path (owner: why)
        LinkUnusable, // a link in a file's place names what cannot be used (reason), at target:
                      // what could be read is used, and changes are kept until the program ends
        ChannelUnserved, // the single-instance channel could not be made at path or beside it
                         // (owner: what stands there, left as it is, or the system's reason): a
                         // second start may open a second window
    };
    Kind kind = CannotUse;
    QString path; // what cannot be used
    QString owner; // its owner's user name (or number)
    QString command; // a shell command that fixes it; empty when there is nothing to run
    QString target; // LinkUnusable: where the link leads
    // CannotUse and LinkUnusable: why the place cannot be used.
    PlaceReason reason = PlaceReason::None;
    // No command can mend it here: how the disk is mounted decides (the window says so).
    bool noFix = false;
    // What the problem stops: "settings" (the sign-in and choices), "theme", "signIn" (the key),
    // "data" (the sign-in and servers), "servers", "connection" (config.json), "log" or
    // "earlierLog" (log.txt.1: the log keeps no earlier part); empty where the kind says it.
    QString stops;
};

// Checks the folders, the settings file, the key file and the saved sign-in; run at start before
// anything reads the settings. What a cut-short save of the settings file left beside it (a lock
// whose holder has gone, and the temporary copy only that save can have made) is removed. A
// settings file that cannot be read as it was written (bytes that are no text, a damaged line,
// protected values of which some no longer open with the key that opens the others) is moved
// aside under a dated name and a new one made. A damaged key file is replaced here. Either change
// of key (replaced, or another key of the right size) is told once: the values the earlier key
// protected, which no key opens any more, leave the settings file. A link to a usable folder counts
// as that folder. A link in place of one of the client's files is read and saved through; one
// whose target cannot be used is told (LinkUnusable) and left as it is: the settings then keep
// this run's changes in memory, and what is not a regular file is never opened.
QList<Problem> check();

// The one record of a place that cannot be used (LinkUnusable) for reason: where a link leads,
// its owner, and for a link to a file the user may not save, the command that mends what the link
// names where it is (its marks, owner or mode, and its folder's), so that the link stays. Not
// logged: the caller says what it does with the place.
Problem placeProblem(const QString &path, PlaceReason reason);

// The shell command that gives path back to the user (a folder with all it holds), for a file of
// another owner where owners mean something and the file system keeps the owner it is given;
// empty where no change of owner would hold.
QString giveBackCommand(const QString &path);

// The owner of what path names as every message names it (the owner's name on the host's side
// where this system shows the overflow id).
QString ownerOf(const QString &path);

// The problems turned into the window's list, each logged in one line unless the caller has
// logged it in its own words (Logged::Already): maps with "kind"
// ("cannotUse", "notAFolder", "keyReplaced", "signInUnreadable",
// "leftoversLocked", "leftoversKept", "leftoversStay", "settingsReset", "signInKept",
// "linkUnusable", "channelUnserved"), "path", "owner" and "command", and "target", "reason"
// (reasonName) and "stops" where they are not empty, and "noFix" where no command can mend it.
enum class Logged { Here, Already };
// A place of the client's that cannot be used for reason (NoAccess, ReadOnly, Immutable,
// NotAFile).
Problem unusable(const QString &path, PlaceReason reason, const QString &owner,
                 const QString &command = {});

QVariantList forWindow(const QList<Problem> &problems, Logged logged = Logged::Here);

// The program that holds a lock on one of the files ("sqlite3, process 1234"), as /proc/locks
// names it; writers first, this process never. Empty when none can be found.
QString lockHolder(const QStringList &paths);

// The user's name for a user id (the number where the system has no name).
QString userName(uint uid);

} // namespace FileAccess
