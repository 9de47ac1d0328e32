// An EGL driver for machines without a GPU, loaded by libglvnd in place of Mesa's (see
// use_egl_without_gpu in gtk_compat.cpp for why, and when it can go). It offers one display that
// initialises and has no configurations: every context and surface request fails cleanly, as on a
// driver that supports nothing, so WebKit paints in software without loading Mesa's software
// rasteriser (and LLVM with it) into each of its processes.
// The interface is libglvnd's vendor interface (glvnd/libeglabi.h): __egl_Main hands libEGL the
// functions below, and libEGL keeps the error code that setEGLError records for eglGetError.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <glvnd/libeglabi.h>

#include <cstring>

namespace {

// Null until __egl_Main stores libEGL's table. Only the pointer is kept, so the table has to stay
// valid as long as these functions can be called.
const __EGLapiExports* exports = nullptr;
// Only the address matters: it is a unique non-null handle, so it can't be mistaken for
// EGL_NO_DISPLAY. The value is not read.
int display_tag = 0;
EGLDisplay const kDisplay = &display_tag;

// Records the error and returns EGL_FALSE, so boolean functions can do both in one expression.
// Functions that return a handle or a string call it for the error alone and then return their own
// null value.
EGLBoolean fail(EGLint code) {
  if (exports != nullptr && exports->setEGLError != nullptr) exports->setEGLError(code);
  return EGL_FALSE;
}

// Checks the handle and records EGL_BAD_DISPLAY on a mismatch, so callers that get EGL_FALSE
// return at once without setting an error of their own.
EGLBoolean known(EGLDisplay display) { return display == kDisplay ? EGL_TRUE : fail(EGL_BAD_DISPLAY); }

// Every platform gets the one display; the client extensions below say which platforms exist.
EGLDisplay get_platform_display(EGLenum, void*, const EGLAttrib*) { return kDisplay; }

EGLBoolean supports_api(EGLenum api) { return api == EGL_OPENGL_ES_API || api == EGL_OPENGL_API; }

// Answers the platform extension string only; null tells libEGL that there is nothing under any
// other name.
const char* vendor_string(int name) {
  if (name != __EGL_VENDOR_STRING_PLATFORM_EXTENSIONS) return nullptr;
  return "EGL_EXT_platform_base EGL_KHR_platform_x11 EGL_EXT_platform_x11 EGL_KHR_platform_wayland "
         "EGL_EXT_platform_wayland EGL_MESA_platform_surfaceless EGL_KHR_platform_gbm EGL_MESA_platform_gbm";
}

// Nothing is allocated, so repeated calls are harmless. The version has to agree with the "1.5"
// that query_string reports. Either output pointer may be null, as EGL allows.
EGLBoolean initialize(EGLDisplay display, EGLint* major, EGLint* minor) {
  if (!known(display)) return EGL_FALSE;
  if (major != nullptr) *major = 1;
  if (minor != nullptr) *minor = 5;
  return EGL_TRUE;
}

// There is no state to release, so only the handle is checked, and the display can be initialised
// again afterwards.
EGLBoolean terminate(EGLDisplay display) { return known(display); }

const char* query_string(EGLDisplay display, EGLint name) {
  if (!known(display)) return nullptr;
  switch (name) {
    case EGL_VENDOR:
      return "Orvex (no GPU)";
    case EGL_VERSION:
      return "1.5";
    case EGL_EXTENSIONS:
      return "";
    case EGL_CLIENT_APIS:
      return "OpenGL OpenGL_ES";
    default:
      // The EGL_FALSE result is dropped on purpose; the null string below is what signals the
      // failure to the caller.
      fail(EGL_BAD_PARAMETER);
      return nullptr;
  }
}

// Finding no configurations is a success with a count of zero, not an error, so callers see an
// empty list. The array passed to get_configs or choose_config is left untouched, and the count is
// the only thing to go by.
EGLBoolean no_configs(EGLDisplay display, EGLint* count) {
  if (!known(display)) return EGL_FALSE;
  if (count != nullptr) *count = 0;
  return EGL_TRUE;
}
EGLBoolean get_configs(EGLDisplay display, EGLConfig*, EGLint, EGLint* count) { return no_configs(display, count); }
EGLBoolean choose_config(EGLDisplay display, const EGLint*, EGLConfig*, EGLint, EGLint* count) {
  return no_configs(display, count);
}
// No configuration is ever handed out, so whatever handle arrives here can't be a valid one.
EGLBoolean get_config_attrib(EGLDisplay, EGLConfig, EGLint, EGLint*) { return fail(EGL_BAD_CONFIG); }

// A context needs a configuration and none exists, so the arguments make no difference.
EGLContext create_context(EGLDisplay, EGLConfig, EGLContext, const EGLint*) {
  fail(EGL_BAD_CONFIG);
  return EGL_NO_CONTEXT;
}
// Shared by the surface creators below, whose signatures differ but whose outcome is the same: the
// error is recorded and the null surface returned.
EGLSurface no_surface() {
  fail(EGL_BAD_CONFIG);
  return EGL_NO_SURFACE;
}
EGLSurface create_window_surface(EGLDisplay, EGLConfig, EGLNativeWindowType, const EGLint*) { return no_surface(); }
EGLSurface create_pbuffer_surface(EGLDisplay, EGLConfig, const EGLint*) { return no_surface(); }
EGLSurface create_pixmap_surface(EGLDisplay, EGLConfig, EGLNativePixmapType, const EGLint*) { return no_surface(); }
EGLSurface create_pbuffer_from_client_buffer(EGLDisplay, EGLenum, EGLClientBuffer, EGLConfig, const EGLint*) {
  return no_surface();
}
EGLSurface create_platform_window_surface(EGLDisplay, EGLConfig, void*, const EGLAttrib*) { return no_surface(); }
EGLSurface create_platform_pixmap_surface(EGLDisplay, EGLConfig, void*, const EGLAttrib*) { return no_surface(); }

// create_context never yields a context, so any handle given here or to query_context is bad.
EGLBoolean destroy_context(EGLDisplay, EGLContext) { return fail(EGL_BAD_CONTEXT); }
EGLBoolean query_context(EGLDisplay, EGLContext, EGLint, EGLint*) { return fail(EGL_BAD_CONTEXT); }
// The interval applies to the current context, and make_current never lets one become current.
EGLBoolean swap_interval(EGLDisplay, EGLint) { return fail(EGL_BAD_CONTEXT); }
// Releasing the current context is the one call that succeeds: there never is one.
EGLBoolean make_current(EGLDisplay, EGLSurface draw, EGLSurface read, EGLContext context) {
  // All three handles must be null; a surface without a context, or a context without surfaces,
  // falls through to the error.
  if (context == EGL_NO_CONTEXT && draw == EGL_NO_SURFACE && read == EGL_NO_SURFACE) return EGL_TRUE;
  return fail(EGL_BAD_CONTEXT);
}

// As with contexts, no surface is ever created, so this function and the ones after it reject
// every handle.
EGLBoolean destroy_surface(EGLDisplay, EGLSurface) { return fail(EGL_BAD_SURFACE); }
EGLBoolean query_surface(EGLDisplay, EGLSurface, EGLint, EGLint*) { return fail(EGL_BAD_SURFACE); }
EGLBoolean surface_attrib(EGLDisplay, EGLSurface, EGLint, EGLint) { return fail(EGL_BAD_SURFACE); }
EGLBoolean swap_buffers(EGLDisplay, EGLSurface) { return fail(EGL_BAD_SURFACE); }
EGLBoolean copy_buffers(EGLDisplay, EGLSurface, EGLNativePixmapType) { return fail(EGL_BAD_SURFACE); }
EGLBoolean bind_tex_image(EGLDisplay, EGLSurface, EGLint) { return fail(EGL_BAD_SURFACE); }
EGLBoolean release_tex_image(EGLDisplay, EGLSurface, EGLint) { return fail(EGL_BAD_SURFACE); }

// Stands in for eglWaitGL, eglWaitClient and eglReleaseThread in the table: with no context there
// are no pending commands, and this driver keeps nothing per thread.
EGLBoolean nothing_to_wait_for() { return EGL_TRUE; }
EGLBoolean wait_native(EGLint) { return EGL_TRUE; }
// A constant is enough, since fail passes each code on through setEGLError and no copy stays here.
EGLint get_error() { return EGL_SUCCESS; }
// Uses the same test that libEGL gets as getSupportsAPI, so the two answers can't disagree:
// EGL_OPENVG_API, for instance, is refused with EGL_BAD_PARAMETER.
EGLBoolean bind_api(EGLenum api) { return supports_api(api) ? EGL_TRUE : fail(EGL_BAD_PARAMETER); }

struct Entry {
  const char* name;
  void* function;
};

// Erases the function's type so that different signatures fit one table. The compiler therefore no
// longer checks them: each function must match the EGL prototype of the name it is listed under,
// or the caller passes the wrong arguments.
template <typename F>
void* entry(F* function) {
  return reinterpret_cast<void*>(function);
}

// Finds a function by its exact EGL name. A new function is out of libEGL's reach until it has a
// row here, and names without one give null. The display getter is not listed because __egl_Main
// hands it over separately.
void* proc_address(const char* name) {
  static const Entry table[] = {
      {"eglInitialize", entry(initialize)},
      {"eglTerminate", entry(terminate)},
      {"eglQueryString", entry(query_string)},
      {"eglGetConfigs", entry(get_configs)},
      {"eglChooseConfig", entry(choose_config)},
      {"eglGetConfigAttrib", entry(get_config_attrib)},
      {"eglCreateContext", entry(create_context)},
      {"eglDestroyContext", entry(destroy_context)},
      {"eglQueryContext", entry(query_context)},
      {"eglMakeCurrent", entry(make_current)},
      {"eglSwapInterval", entry(swap_interval)},
      {"eglCreateWindowSurface", entry(create_window_surface)},
      {"eglCreatePbufferSurface", entry(create_pbuffer_surface)},
      {"eglCreatePixmapSurface", entry(create_pixmap_surface)},
      {"eglCreatePbufferFromClientBuffer", entry(create_pbuffer_from_client_buffer)},
      {"eglCreatePlatformWindowSurface", entry(create_platform_window_surface)},
      {"eglCreatePlatformPixmapSurface", entry(create_platform_pixmap_surface)},
      {"eglDestroySurface", entry(destroy_surface)},
      {"eglQuerySurface", entry(query_surface)},
      {"eglSurfaceAttrib", entry(surface_attrib)},
      {"eglSwapBuffers", entry(swap_buffers)},
      {"eglCopyBuffers", entry(copy_buffers)},
      {"eglBindTexImage", entry(bind_tex_image)},
      {"eglReleaseTexImage", entry(release_tex_image)},
      {"eglWaitGL", entry(nothing_to_wait_for)},
      {"eglWaitClient", entry(nothing_to_wait_for)},
      {"eglWaitNative", entry(wait_native)},
      {"eglReleaseThread", entry(nothing_to_wait_for)},
      {"eglGetError", entry(get_error)},
      {"eglBindAPI", entry(bind_api)},
  };
  for (const Entry& e : table) {
    if (std::strcmp(e.name, name) == 0) return e.function;
  }
  return nullptr;
}

// No display extensions, so nothing to dispatch.
void* dispatch_address(const char*) { return nullptr; }
// Has nothing to store, because dispatch_address offers no stub that would need an index.
void set_dispatch_index(const char*, int) {}

}  // namespace

extern "C" __attribute__((visibility("default"))) EGLBoolean __egl_Main(uint32_t version, const __EGLapiExports* api,
                                                                        __EGLvendorInfo*, __EGLapiImports* imports) {
  // Only the major version has to match, since it marks incompatible layouts of the interface; a
  // differing minor version is accepted. The check comes before imports is touched, so a refused
  // load leaves that table unwritten.
  if (EGL_VENDOR_ABI_GET_MAJOR_VERSION(version) != EGL_VENDOR_ABI_MAJOR_VERSION) return EGL_FALSE;
  // Stored before the callbacks are handed over, so that fail can report errors from the first
  // call on.
  exports = api;
  imports->getPlatformDisplay = get_platform_display;
  imports->getSupportsAPI = supports_api;
  imports->getVendorString = vendor_string;
  imports->getProcAddress = proc_address;
  imports->getDispatchAddress = dispatch_address;
  imports->setDispatchIndex = set_dispatch_index;
  return EGL_TRUE;
}
