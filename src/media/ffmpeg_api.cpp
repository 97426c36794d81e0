/*
 * Loads the five FFmpeg shared objects by the major versions the headers name, and fills
 * FfmpegApi's function pointers by looking each symbol up across all of them. The decoding
 * functions decide `loaded`. The encoding functions are resolved afterwards, only when decoding
 * succeeded, and set their own `encodingLoaded`, so a missing export piece does not stop playback.
 * Ff runs this once and keeps the result for the process.
 */
#include "media/ffmpeg_api.h"

#include <dlfcn.h>

namespace vistrola {

namespace {
// Builds the versioned name, stem.so.major, that dlopen looks for.
std::string SharedObject(const char *stem, int major) { return std::string(stem) + ".so." + std::to_string(major); }

// The encoding functions: a verdict of their own, so that playback works with
// an FFmpeg that lacks a piece only export needs.
void LoadEncoding(FfmpegApi &api, void *const (&libraries)[5]) {
  // A symbol is taken from the first library that exports it, searched in the order of the array.
  auto find = [&](const char *name) -> void * {
    for (void *h : libraries)
      if (void *p = ::dlsym(h, name)) return p;
    return nullptr;
  };
  bool missing = false;
// Only the first missing name is reported; the rest are still looked up, and those not found stay
// null.
#define VISTROLA_FFMPEG_RESOLVE_ENCODING(name)                                        \
  api.name = reinterpret_cast<decltype(api.name)>(find(#name));                       \
  if (!api.name && !missing) {                                                        \
    missing = true;                                                                   \
    api.encodingError = std::string("video export is not available (no ") + #name + ")"; \
  }
  VISTROLA_FFMPEG_ENCODING_FUNCTIONS(VISTROLA_FFMPEG_RESOLVE_ENCODING)
#undef VISTROLA_FFMPEG_RESOLVE_ENCODING
  api.encodingLoaded = !missing;
}

FfmpegApi Load() {
  FfmpegApi api;
  // The versions the headers were written for; libavformat brings libavcodec
  // and libavutil along.
  const std::string libraries[] = {SharedObject("libavutil", LIBAVUTIL_VERSION_MAJOR),
                                   SharedObject("libavcodec", LIBAVCODEC_VERSION_MAJOR),
                                   SharedObject("libavformat", LIBAVFORMAT_VERSION_MAJOR),
                                   SharedObject("libswscale", LIBSWSCALE_VERSION_MAJOR),
                                   SharedObject("libswresample", LIBSWRESAMPLE_VERSION_MAJOR)};
  void *handles[5] = {};
  for (int i = 0; i < 5; ++i) {
    // RTLD_NOW resolves every symbol at load, so a library with unmet dependencies fails here
    // rather than at its first call. The first library that fails stops the load with its dlerror
    // text.
    handles[i] = ::dlopen(libraries[i].c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handles[i]) {
      const char *why = ::dlerror();
      api.error = "FFmpeg is not available (" + libraries[i] + ": " + (why ? why : "not found") + ")";
      return api;
    }
  }
  auto find = [&](const char *name) -> void * {
    for (void *h : handles)
      if (void *p = ::dlsym(h, name)) return p;
    return nullptr;
  };
  bool missing = false;
#define VISTROLA_FFMPEG_RESOLVE(name)                                  \
  api.name = reinterpret_cast<decltype(api.name)>(find(#name));        \
  if (!api.name && !missing) {                                         \
    missing = true;                                                    \
    api.error = std::string("FFmpeg is not available (no ") + #name + ")"; \
  }
  VISTROLA_FFMPEG_FUNCTIONS(VISTROLA_FFMPEG_RESOLVE)
#undef VISTROLA_FFMPEG_RESOLVE
  // The libraries stay loaded for the life of the process.
  api.loaded = !missing;
  // Encoding is tried only when the decoding set is complete.
  if (api.loaded) LoadEncoding(api, handles);
  return api;
}
}  // namespace

const FfmpegApi &Ff() {
  // A function-local static initialiser runs once, even when several threads make the first call
  // together.
  static const FfmpegApi api = [] {
    FfmpegApi loaded = Load();
    // When decoding failed, encoding was never tried, so encodingError repeats the decoding
    // reason.
    if (!loaded.loaded) loaded.encodingError = loaded.error;
    return loaded;
  }();
  return api;
}

}  // namespace vistrola
