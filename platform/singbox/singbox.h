#pragma once

#if defined(_WIN32)
#  define SINGBOX_EXPORT __declspec(dllimport)
#else
#  define SINGBOX_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
// Each returns a static text, empty on success.
SINGBOX_EXPORT const char *start(const char *configPath);
SINGBOX_EXPORT const char *stop();
}
