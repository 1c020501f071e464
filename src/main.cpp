#include <QApplication>
#include <QQmlApplicationEngine>
#include <QtQml/QQmlExtensionPlugin>

#include "appinfo.h"

Q_IMPORT_QML_PLUGIN(appclientPlugin)

int main(int argc, char *argv[])
{
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromLatin1(AppInfo::OrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(AppInfo::ApplicationName));
    QQmlApplicationEngine engine;
    engine.loadFromModule("appclient", "Main");
    if (engine.rootObjects().isEmpty())
        return -1;
    return app.exec();
}
