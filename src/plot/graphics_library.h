#pragma once

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <sixel.h>

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <string>

namespace specrange::plot {

// The Cairo, fontconfig and libsixel functions the file chart and the terminal picture call,
// loaded when a chart is first drawn. Linked into the program, these libraries (and the X11,
// freetype and PNG libraries Cairo brings along) were loaded at every start of `spectra`,
// whatever the command; loaded on demand they cost only the commands that draw.
struct GraphicsLibrary {
  decltype(&::cairo_arc) cairo_arc;
  decltype(&::cairo_clip) cairo_clip;
  decltype(&::cairo_close_path) cairo_close_path;
  decltype(&::cairo_create) cairo_create;
  decltype(&::cairo_debug_reset_static_data) cairo_debug_reset_static_data;
  decltype(&::cairo_destroy) cairo_destroy;
  decltype(&::cairo_fill) cairo_fill;
  decltype(&::cairo_font_extents) cairo_font_extents;
  decltype(&::cairo_image_surface_create) cairo_image_surface_create;
  decltype(&::cairo_image_surface_get_data) cairo_image_surface_get_data;
  decltype(&::cairo_image_surface_get_stride) cairo_image_surface_get_stride;
  decltype(&::cairo_line_to) cairo_line_to;
  decltype(&::cairo_move_to) cairo_move_to;
  decltype(&::cairo_new_sub_path) cairo_new_sub_path;
  decltype(&::cairo_paint) cairo_paint;
  decltype(&::cairo_pdf_surface_create_for_stream) cairo_pdf_surface_create_for_stream;
  decltype(&::cairo_pdf_surface_set_metadata) cairo_pdf_surface_set_metadata;
  decltype(&::cairo_rectangle) cairo_rectangle;
  decltype(&::cairo_rel_line_to) cairo_rel_line_to;
  decltype(&::cairo_restore) cairo_restore;
  decltype(&::cairo_rotate) cairo_rotate;
  decltype(&::cairo_save) cairo_save;
  decltype(&::cairo_select_font_face) cairo_select_font_face;
  decltype(&::cairo_set_font_size) cairo_set_font_size;
  decltype(&::cairo_set_line_cap) cairo_set_line_cap;
  decltype(&::cairo_set_line_join) cairo_set_line_join;
  decltype(&::cairo_set_line_width) cairo_set_line_width;
  decltype(&::cairo_set_source_rgb) cairo_set_source_rgb;
  decltype(&::cairo_show_text) cairo_show_text;
  decltype(&::cairo_status) cairo_status;
  decltype(&::cairo_status_to_string) cairo_status_to_string;
  decltype(&::cairo_stroke) cairo_stroke;
  decltype(&::cairo_surface_destroy) cairo_surface_destroy;
  decltype(&::cairo_surface_finish) cairo_surface_finish;
  decltype(&::cairo_surface_flush) cairo_surface_flush;
  decltype(&::cairo_surface_status) cairo_surface_status;
  decltype(&::cairo_surface_write_to_png_stream) cairo_surface_write_to_png_stream;
  decltype(&::cairo_svg_surface_create_for_stream) cairo_svg_surface_create_for_stream;
  decltype(&::cairo_text_extents) cairo_text_extents;
  decltype(&::cairo_translate) cairo_translate;
  decltype(&::FcFini) FcFini;
  decltype(&::sixel_dither_initialize) sixel_dither_initialize;
  decltype(&::sixel_dither_new) sixel_dither_new;
  decltype(&::sixel_dither_unref) sixel_dither_unref;
  decltype(&::sixel_encode) sixel_encode;
  decltype(&::sixel_output_new) sixel_output_new;
  decltype(&::sixel_output_unref) sixel_output_unref;
};

// Loads the libraries once; "" when every function is there, else why not (the library's name
// and the loader's reason). Safe to call from several threads.
[[nodiscard]] const std::string& loadGraphicsLibrary();
// The functions; only after loadGraphicsLibrary() gave "".
const GraphicsLibrary& graphics();

}  // namespace specrange::plot
