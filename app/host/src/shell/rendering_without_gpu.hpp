#pragma once
// Rendering switches for machines without a GPU (gtk_compat.cpp says why each exists and when it
// can go). Every program of the project that shows a web view calls
// configure_rendering_without_gpu() before gtk_init.
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace orvex::shell {

// True when the machine has a GPU render node (/dev/dri/renderD*).
bool has_gpu_render_node();

// Without a GPU: GTK's GL probe off, WebKit's DMA-BUF renderer off and the program's own EGL
// driver in place of Mesa's (use_egl_without_gpu). Values the user set are kept.
void configure_rendering_without_gpu();

// The libglvnd vendor file of the program's EGL driver, when installed beside the program.
std::optional<std::string> no_gpu_egl_vendor_file();

// Without a GPU: web views neither composite nor draw canvases with GL.
void apply_rendering_policy(WebKitSettings* settings);

// Points libglvnd at the program's EGL driver (see gtk_compat.cpp).
void use_egl_without_gpu();

}  // namespace orvex::shell
