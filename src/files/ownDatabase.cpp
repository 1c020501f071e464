/*
 * Opens the caller's SQLite connection so that only DatabaseOpen::Create may make a missing file.
 */
#include "ownFiles.h"

#include <QSqlDatabase>
#include <QUrl>

using namespace Qt::StringLiterals;

bool openDatabase(QSqlDatabase &database, const QString &path, DatabaseOpen how)
{
    switch (how) {
    case DatabaseOpen::Create:
        break;
    case DatabaseOpen::Existing:
        // Read-write without creating: a file removed meanwhile is not made again.
        database.setConnectOptions(u"QSQLITE_OPEN_URI"_s);
        // Fully encoded, so that a '?' in the path stays part of the name ("a?b" becomes "a%3Fb")
        // and only mode=rw is read as a parameter.
        database.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)
                                 + u"?mode=rw"_s);
        return database.open();
    case DatabaseOpen::ReadOnly:
        // A missing file fails to open here.
        database.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        break;
    }
    database.setDatabaseName(path);
    return database.open();
}
