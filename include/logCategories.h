#pragma once

#include <QLoggingCategory>

// One category per area; every level is on by default. QT_LOGGING_RULES filters them, e.g.
// "dravelmont.*.debug=false" or "dravelmont.auth.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcApp) // dravelmont.app: start-up, the window, the single instance
Q_DECLARE_LOGGING_CATEGORY(lcAuth) // dravelmont.auth
Q_DECLARE_LOGGING_CATEGORY(lcConnection) // dravelmont.connection: the core and its selection
Q_DECLARE_LOGGING_CATEGORY(lcCoreConfig) // dravelmont.coreconfig
Q_DECLARE_LOGGING_CATEGORY(lcLinks) // dravelmont.links: links handed to the desktop
Q_DECLARE_LOGGING_CATEGORY(lcPrivilege) // dravelmont.privilege
Q_DECLARE_LOGGING_CATEGORY(lcSecureStore) // dravelmont.securestore
