/*
 * Defines the client's logging categories under one common prefix, so that filter rules can
 * address them together; debug messages are on by default.
 */
#include "logCategories.h"

Q_LOGGING_CATEGORY(lcApp, "dravelmont.app", QtDebugMsg)
Q_LOGGING_CATEGORY(lcAuth, "dravelmont.auth", QtDebugMsg)
Q_LOGGING_CATEGORY(lcConnection, "dravelmont.connection", QtDebugMsg)
Q_LOGGING_CATEGORY(lcCoreConfig, "dravelmont.coreconfig", QtDebugMsg)
Q_LOGGING_CATEGORY(lcLinks, "dravelmont.links", QtDebugMsg)
Q_LOGGING_CATEGORY(lcPrivilege, "dravelmont.privilege", QtDebugMsg)
Q_LOGGING_CATEGORY(lcSecureStore, "dravelmont.securestore", QtDebugMsg)
