#include "singbox.h"

const char *start(const char *) { return "not implemented"; }
const char *stop() { return ""; }
