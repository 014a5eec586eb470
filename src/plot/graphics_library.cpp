/*
 * Opens Cairo, fontconfig and libsixel at run time and gathers the functions needed from them in
 * one table of pointers, through which the drawing code makes its calls. The first request runs
 * the loading once: the libraries are opened in turn, then each function is looked up by name. The
 * first failure ends the work and leaves its reason in a string shared by these functions. That
 * string, empty on success, is what callers must check before they use the table.
 */
#include "plot/graphics_library.h"

#include <dlfcn.h>

#include <mutex>

namespace specrange::plot {
namespace {

// Filled in place, so after a failed lookup it holds the functions found before the missing one
// and none after it. It is fit for use only while `problem` is empty.
GraphicsLibrary functions;
// Written only during the single run of load, so it can be read without a lock once
// loadGraphicsLibrary has returned.
std::string problem;

// Every function by its name; false with the problem said once one is missing.
template <typename Function>
bool take(void* library, const char* soname, const char* name, Function& function) {
  void* found = ::dlsym(library, name);
  if (found == nullptr) {
    problem = std::string(soname) + " has no " + name;
    return false;
  }
  // dlsym knows only the name: the type comes from the table's member, whose signature has to
  // match the library's function.
  function = reinterpret_cast<Function>(found);
  return true;
}

// Returns null on failure. The handle is never closed, because the pointers in the table lead into
// the library and must stay valid until the process ends.
void* open(const char* soname) {
  // RTLD_NOW resolves the library's own undefined functions here, so that one missing fails the
  // load and not a later call in mid-drawing. RTLD_LOCAL keeps its symbols out of the global
  // scope, so lookups go through the handle.
  void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr && problem.empty()) {
    // Asked only once, since dlerror clears its message as it returns it. It may be null, which a
    // std::string cannot be built from.
    const char* reason = ::dlerror();
    problem = std::string("drawing needs ") + soname + ", which cannot be loaded" +
              (reason != nullptr ? std::string(": ") + reason : "");
  }
  return library;
}

void load() {
  // The names the build linked against (their sonames), so that the same versions are taken.
  void* cairo = open(SPECRANGE_CAIRO_SONAME);
  // Each library is opened only if the one before it was, so a non-null `sixel` means that all
  // three are open. If fontconfig fails, libsixel is not tried and `problem` names fontconfig.
  void* fontconfig = cairo != nullptr ? open(SPECRANGE_FONTCONFIG_SONAME) : nullptr;
  void* sixel = fontconfig != nullptr ? open(SPECRANGE_SIXEL_SONAME) : nullptr;
  if (sixel == nullptr) return;
  GraphicsLibrary& f = functions;
  // The chain stops at the first missing function, the one `problem` then names. A function newly
  // added to the table needs its own line here, or its pointer is never set.
  const bool all =
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_arc", f.cairo_arc) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_clip", f.cairo_clip) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_close_path", f.cairo_close_path) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_create", f.cairo_create) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_debug_reset_static_data",
           f.cairo_debug_reset_static_data) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_destroy", f.cairo_destroy) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_fill", f.cairo_fill) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_font_extents", f.cairo_font_extents) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_image_surface_create",
           f.cairo_image_surface_create) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_image_surface_get_data",
           f.cairo_image_surface_get_data) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_image_surface_get_stride",
           f.cairo_image_surface_get_stride) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_line_to", f.cairo_line_to) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_move_to", f.cairo_move_to) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_new_sub_path", f.cairo_new_sub_path) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_paint", f.cairo_paint) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_pdf_surface_create_for_stream",
           f.cairo_pdf_surface_create_for_stream) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_pdf_surface_set_metadata",
           f.cairo_pdf_surface_set_metadata) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_rectangle", f.cairo_rectangle) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_rel_line_to", f.cairo_rel_line_to) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_restore", f.cairo_restore) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_rotate", f.cairo_rotate) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_save", f.cairo_save) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_select_font_face", f.cairo_select_font_face) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_set_font_size", f.cairo_set_font_size) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_set_line_cap", f.cairo_set_line_cap) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_set_line_join", f.cairo_set_line_join) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_set_line_width", f.cairo_set_line_width) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_set_source_rgb", f.cairo_set_source_rgb) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_show_text", f.cairo_show_text) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_status", f.cairo_status) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_status_to_string", f.cairo_status_to_string) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_stroke", f.cairo_stroke) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_surface_destroy", f.cairo_surface_destroy) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_surface_finish", f.cairo_surface_finish) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_surface_flush", f.cairo_surface_flush) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_surface_status", f.cairo_surface_status) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_surface_write_to_png_stream",
           f.cairo_surface_write_to_png_stream) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_svg_surface_create_for_stream",
           f.cairo_svg_surface_create_for_stream) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_text_extents", f.cairo_text_extents) &&
      take(cairo, SPECRANGE_CAIRO_SONAME, "cairo_translate", f.cairo_translate) &&
      take(fontconfig, SPECRANGE_FONTCONFIG_SONAME, "FcFini", f.FcFini) &&
      take(sixel, SPECRANGE_SIXEL_SONAME, "sixel_dither_initialize", f.sixel_dither_initialize) &&
      take(sixel, SPECRANGE_SIXEL_SONAME, "sixel_dither_new", f.sixel_dither_new) &&
      take(sixel, SPECRANGE_SIXEL_SONAME, "sixel_dither_unref", f.sixel_dither_unref) &&
      take(sixel, SPECRANGE_SIXEL_SONAME, "sixel_encode", f.sixel_encode) &&
      take(sixel, SPECRANGE_SIXEL_SONAME, "sixel_output_new", f.sixel_output_new) &&
      take(sixel, SPECRANGE_SIXEL_SONAME, "sixel_output_unref", f.sixel_output_unref);
  (void)all;  // a missing one has said so in problem
}

}  // namespace

const std::string& loadGraphicsLibrary() {
  static std::once_flag loaded;
  // Threads that arrive during the first call wait until it is done. A failed load also returns
  // normally, so it counts as done: later calls give the same reason again without another try.
  std::call_once(loaded, load);
  return problem;
}

// Neither loads nor checks anything, so loadGraphicsLibrary must have returned an empty string
// first.
const GraphicsLibrary& graphics() { return functions; }

}  // namespace specrange::plot
