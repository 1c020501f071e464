#pragma once

#include <QString>

// The saved sign-in, kept in the settings file's "Auth" group; the token and the password only
// in protected form.
struct SavedCredentials
{
    QString token;
    QString email;
    QString password; // empty: no password saved
    qint64 tokenExpiresAt = 0;
};

namespace CredentialStore {
// The settings file that holds the credentials.
QString fileName();
// Writes the credentials, the whole "Auth" group in one save (a kill leaves the earlier sign-in or
// this one whole); true only when the file on disk now holds them. Where a secret cannot be
// protected no sign-in is left.
bool save(const SavedCredentials &credentials);
// Why save() could not save, told by the folders it writes to (the settings folder, then the data
// folder with the key that protects the secrets): the first that cannot be written (a read-only
// disk, no write access), else the first whose disk is full; Unknown otherwise.
struct SaveFailure
{
    enum Cause { Unknown, ReadOnly, Full };
    Cause cause = Unknown;
    QString folder;
};
SaveFailure saveFailure();
// Missing keys read as empty or 0; a legacy plain secret is rewritten in protected form.
SavedCredentials load();
// Whether no sign-in is stored at all: the settings file was read and holds no token or
// password, readable or not. A file that cannot be read may hold one, and so may one whose key
// cannot be used this start.
bool holdsNoSignIn();
// Removes every key of the "Auth" group, then the copies older versions left elsewhere. Where
// the settings file cannot be saved (a full disk), the group's lines are blanked in place in a
// file of the client's own (never through a link or into another name, nothing emptied on the
// way). True only when none is left on disk.
bool clear();
// Removes the "Auth" group from settings files that older versions wrote under other
// organisation names.
void clearLegacyCopies();
// Whether the file on disk (not what QSettings keeps in memory) has keys in the "Auth" group.
bool fileHoldsSignIn(const QString &fileName);
} // namespace CredentialStore
