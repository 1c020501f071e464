#include "core/bundledFonts.h"

#include "logCategories.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QResource>
#include <QStringList>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Faces this large (the CJK ones) cost a fontconfig scan of their characters when registered.
constexpr qint64 kDeferredFontBytes = 4 * 1024 * 1024;

QList<QByteArray> &deferredFonts()
{
    static QList<QByteArray> fonts;
    return fonts;
}

void registerFontData(const QByteArray &data, const QString &file, QStringList *families)
{
    const int id = QFontDatabase::addApplicationFontFromData(data);
    if (id < 0) {
        qCWarning(lcApp) << "[Main] Failed to register bundled font" << file;
        return;
    }
    if (!families)
        return;
    for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
        if (!families->contains(family))
            families->append(family);
    }
}

} // namespace

void BundledFonts::registerAtStart()
{
    const QDir fontDir(u":/fonts"_s);
    if (!fontDir.exists())
        return;
    QStringList families;
    const QStringList files
            = fontDir.entryList({ u"*.ttf"_s, u"*.otf"_s }, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        // Registered from the resource data itself: the resources keep the fonts uncompressed, so
        // the font database and FreeType read the executable's own pages instead of copies.
        const QByteArray data = QResource(fontDir.filePath(file)).uncompressedData();
        if (data.size() < kDeferredFontBytes) {
            registerFontData(data, file, &families);
            continue;
        }
        // Its family name from FreeType alone, so the stack is the same as when registered now.
        const QString family = QRawFont(data, 12).familyName();
        if (family.isEmpty()) {
            registerFontData(data, file, &families);
            continue;
        }
        deferredFonts().append(data);
        if (!families.contains(family))
            families.append(family);
    }
    if (families.isEmpty())
        return;

    QStringList stack;
    const auto take = [&](const QString &needle) {
        for (const QString &family : std::as_const(families)) {
            if ((needle.isEmpty() || family.contains(needle, Qt::CaseInsensitive))
                && !stack.contains(family))
                stack.append(family);
        }
    };
    take(u"Noto Sans SC"_s);
    take(u"Inter"_s);
    take(QString());
    // Emoji in colour where the system has the colour emoji font: the system's own fallback
    // would take many of them (hearts, cups, stars) in black from a text font first.
    if (const QString emoji = u"Noto Color Emoji"_s; QFontDatabase::hasFamily(emoji))
        stack.append(emoji);

    QFont font;
    font.setFamilies(stack);
    QApplication::setFont(font);
    qCDebug(lcApp) << "[Main] Bundled font stack:" << stack;
}

int BundledFonts::registerDeferred()
{
    const QList<QByteArray> fonts = std::exchange(deferredFonts(), {});
    for (const QByteArray &data : fonts)
        registerFontData(data, u"(deferred)"_s, nullptr);
    return int(fonts.size());
}
