#pragma once

#include "appinfo.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

// The client's two settings files: the INI file (the sign-in, the servers' choices, the language
// and the window) and the theme's (Qt's native format).
enum class SettingsFile { Settings, Theme };

struct KeptFile;

// One of the client's settings files as the file rules let it be read and saved, with QSettings'
// own ways (groups, keys, values). Where the start found the file unusable
// (keepSettingsForThisRun), every object of that file works on one copy in memory for the rest of
// the run: it reads what the file held and this run's changes, and nothing saves, makes a folder
// or logs a line per change (the start's notice is the only word). Elsewhere it reads and saves
// the file as QSettings does; a file it makes is kept to its owner.
class AppSettings
{
public:
    // The file's own settings object; the INI file is made empty (0600) where it is missing.
    explicit AppSettings(SettingsFile file);
    // A settings file in the INI format at path (a copy an older version left): never kept.
    explicit AppSettings(const QString &path);
    // Saves what changed, as QSettings does when it goes.
    ~AppSettings();
    AppSettings(const AppSettings &) = delete;
    AppSettings &operator=(const AppSettings &) = delete;

    QVariant value(const QString &key, const QVariant &fallback = {}) const;
    void setValue(const QString &key, const QVariant &value);
    // Removes key and every key below it; an empty key removes the current group.
    void remove(const QString &key);
    bool contains(const QString &key) const;
    QStringList allKeys() const;
    QStringList childKeys() const;
    QStringList childGroups() const;
    void beginGroup(const QString &prefix);
    void endGroup();
    // Removes every key of the file.
    void clear();
    // Saves what changed and reads what the file holds now; nothing where the file is kept.
    void sync();
    QSettings::Status status() const;
    // The file on disk, also where this run keeps it in memory.
    QString fileName() const;
    // Whether this run keeps the file in memory.
    bool isKept() const { return m_kept != nullptr; }

private:
    QString fullKey(const QString &key) const;

    std::unique_ptr<QSettings> m_settings; // the file's, where it is not kept
    KeptFile *m_kept = nullptr; // the run's copy, where it is
    QString m_fileName;
    QStringList m_groups;
    bool m_theme = false;
    bool m_changed = false;
};

// Keeps the settings file to its owner (a folder made here 0700, the file 0600, created empty when
// missing, also where a link leads), as it holds the protected credentials and subscription keys;
// a folder that is there, what a link names, and a file with another name keep their modes. Does
// nothing on Windows.
void restrictSettingsFile(const QString &fileName);

// Where a settings file must not be saved (a link to what the user may not change or to nothing
// yet, another owner's file, a file mounted in its place, something else than a file): what it
// holds is read once where it can be, and for the rest of the run every settings object of that
// file works on that copy in memory, which no save reaches. Qt's own saving would otherwise rename
// a new file over what stands there. With StartEmpty (a file that cannot be read as it was
// written) nothing of it is read.
enum class KeptSettings { WhatCanBeRead, StartEmpty };
void keepSettingsForThisRun(SettingsFile file, const QString &filePath,
                            KeptSettings from = KeptSettings::WhatCanBeRead);

// Whether this run keeps the file in memory.
bool keptForThisRun(SettingsFile file);

// Settings read and saved at their files again, as before keepSettingsForThisRun(): for a process
// that checks its files anew (the tests).
void stopKeepingSettings();

// Takes over the settings' lock at lockPath where its holder has gone (a save cut short), runs
// whileHeld, and lets the lock go (which removes it). False, running nothing, where there is no
// such lock (none, or one a save under way holds).
bool withStaleLock(const QString &lockPath, const std::function<void()> &whileHeld);

// The settings file on disk, also where this run keeps the settings in memory.
QString appSettingsFilePath();

// Writes what changed to the file; a failed save (a full disk, a file that cannot be replaced) is
// logged and reported false. A file kept in memory is not saved: false, without a word.
bool saveAppSettings(AppSettings &settings);

// A text value as it was written: QSettings reads an unquoted value with commas ("a, b") as a
// list, which would read as empty text.
inline QString settingsText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u", ");
    return value.toString();
}

// A fresh settings object on the one INI file (user scope, organisation and application name).
// Open one per read or write; call saveAppSettings() after writing.
inline std::unique_ptr<AppSettings> openAppSettings()
{
    return std::make_unique<AppSettings>(SettingsFile::Settings);
}
