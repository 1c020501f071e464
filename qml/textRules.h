#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Typed stand-ins for the JavaScript built-ins the pages use (trim, lower case, the clock), so
// the bindings and functions that call them are compiled.
class TextRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Counts the changes of the font database (faces registered after start-up, as the large
    // bundled ones are once the first frame shows): text laid out before lays out again.
    Q_PROPERTY(int fontGeneration READ fontGeneration NOTIFY fontGenerationChanged FINAL)

public:
    explicit TextRules(QObject *parent = nullptr);

    int fontGeneration() const { return m_fontGeneration; }

    // text without leading and trailing white space, as String.prototype.trim removes it.
    Q_INVOKABLE QString trimmed(const QString &text) const;
    // True when text has more than white space.
    Q_INVOKABLE bool hasText(const QString &text) const;
    Q_INVOKABLE QString lower(const QString &text) const;
    // True when part occurs in text, letters compared without case.
    Q_INVOKABLE bool containsIgnoringCase(const QString &text, const QString &part) const;
    // text with every occurrence of before replaced by after, as String.prototype.replaceAll.
    Q_INVOKABLE QString replaced(const QString &text, const QString &before,
                                 const QString &after) const;
    // text for a wrapping layout that breaks a path only where it must: within each run of
    // characters between white space that holds a "/", a word joiner (U+2060) between every two
    // characters, so that the run moves to the next line whole where it fits and breaks at the
    // line's end where it is longer.
    Q_INVOKABLE QString unbrokenPaths(const QString &text) const;
    // text without the word joiners unbrokenPaths() put in: the text as it was.
    Q_INVOKABLE QString withoutJoiners(const QString &text) const;
    // Milliseconds since the epoch, as Date.now().
    Q_INVOKABLE double now() const;
    // "yyyy-MM-dd HH:mm" of the instant ms (since the epoch) on a clock offsetMinutes ahead of
    // UTC; empty beyond the range of a JavaScript date.
    Q_INVOKABLE QString wallClockAt(double ms, int offsetMinutes) const;
    // The year of the local date today.
    Q_INVOKABLE int currentYear() const;
    // What rich text reads as: its text without markup.
    Q_INVOKABLE QString plainText(const QString &richText) const;

signals:
    void fontGenerationChanged();

private:
    int m_fontGeneration = 0;
};
