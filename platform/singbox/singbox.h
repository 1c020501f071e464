#pragma once

#if defined(_WIN32)
#if defined(SINGBOX_BUILDING)
#define SINGBOX_EXPORT __declspec(dllexport)
#else
#define SINGBOX_EXPORT __declspec(dllimport)
#endif
#else
#define SINGBOX_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
// Each returns a static text, empty on success. The text stays valid until the next call of
// the same function.
SINGBOX_EXPORT const char *start(const char *configPath);
SINGBOX_EXPORT const char *stop();
}
