// Artwork tool: paints every PNG resource of the host and the effects, a known test image, and
// a contact sheet of all of them.
//   sonorel_art <output folder>
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Art.h"

// Fontconfig's process-long cache is not a leak of ours (matters only in sanitizer builds).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// Creates the missing folders along the path from the outermost inwards, because mkdir makes one
// level at a time: "out/host" gives "out", then "out/host". An empty path counts as success.
static bool MakeFolders(const std::string& path) {
  for (size_t i = 1; i <= path.size(); i++) {
    if (i < path.size() && path[i] != '/') continue;
    const std::string part = path.substr(0, i);
    // A folder that is already there is fine, as many images share one.
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

static bool WriteSurface(cairo_surface_t* surface, const std::string& path) {
  const size_t slash = path.rfind('/');
  // A bare file name has no folder part and goes to the current directory.
  if (slash != std::string::npos && !MakeFolders(path.substr(0, slash))) return false;
  return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// A 4 x 2 image of exact opaque and fully transparent pixels, for the PNG decoder's test.
static void PaintKnown(cairo_t* cr, int, int) {
  const unsigned colors[8] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF,
                              0x000000, 0x123456, 0x808080, 0};
  // Writes colour and alpha straight into each pixel instead of blending, so the last one ends up
  // exactly transparent.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  for (int i = 0; i < 8; i++) {
    cairo_rectangle(cr, i % 4, i / 4, 1, 1);
    SetColor(cr, colors[i], i == 7 ? 0.0 : 1.0);
    cairo_fill(cr);
  }
}

static void Checker(cairo_t* cr, double x, double y, double w, double h) {
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  // Tiles are whole 8 x 8 squares: a width of 33 takes five, reaching 40, and the clip cuts them
  // at 33.
  cairo_clip(cr);
  for (int j = 0; j * 8 < h; j++)
    for (int i = 0; i * 8 < w; i++) {
      cairo_rectangle(cr, x + i * 8, y + j * 8, 8, 8);
      SetColor(cr, (i + j) % 2 ? 0x3C3C3C : 0x4A4A4A);
      cairo_fill(cr);
    }
  cairo_restore(cr);
}

// Every image at a readable scale on a checkerboard (so transparency shows), with its caption.
static cairo_surface_t* MakeSheet(const std::vector<ArtImage>& images,
                                  const std::vector<cairo_surface_t*>& surfaces) {
  const int sheet_w = 1200, pad = 14, caption = 16;
  struct Place {
    double x, y, scale;
  };
  // Layout comes first because the sheet's height must be known before its surface is created.
  // places, images and surfaces share the same index.
  std::vector<Place> places;
  double x = pad, y = pad, row_h = 0;
  for (const ArtImage& image : images) {
    const int big = image.width > image.height ? image.width : image.height;
    // Small images are enlarged by their longer side: 22 is shown at 4, 32 at 2, 135 at 2 and 207
    // at 1.
    const double scale = big <= 24 ? 4 : (big <= 60 ? 2 : (image.width > 560 ? 1 : (big <= 150 ? 2 : 1)));
    const double w = image.width * scale, h = image.height * scale;
    const double cell_w = (w > 120 ? w : 120);
    if (x + cell_w > sheet_w - pad) {
      x = pad;
      y += row_h + caption + pad;
      row_h = 0;
    }
    places.push_back({x, y, scale});
    x += cell_w + pad;
    if (h > row_h) row_h = h;
  }
  // The last row is not yet in y, which grows only at a wrap.
  const int sheet_h = (int)(y + row_h + caption + pad);
  cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sheet_w, sheet_h);
  cairo_t* cr = cairo_create(sheet);
  SetColor(cr, 0x202225);
  cairo_paint(cr);
  for (size_t i = 0; i < images.size(); i++) {
    const Place& p = places[i];
    const double w = images[i].width * p.scale, h = images[i].height * p.scale;
    Checker(cr, p.x, p.y, w, h);
    cairo_save(cr);
    cairo_translate(cr, p.x, p.y);
    cairo_scale(cr, p.scale, p.scale);
    cairo_set_source_surface(cr, surfaces[i], 0, 0);
    // The filter belongs to the source pattern, so it is set after the source; nearest keeps
    // enlarged pixels as sharp squares.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    // Back to sheet units, so the caption is not scaled with the image.
    cairo_restore(cr);
    char text[96];
    snprintf(text, sizeof(text), "%s  %dx%d%s", images[i].label.c_str(), images[i].width,
             images[i].height, p.scale > 1 ? (p.scale > 2 ? " (x4)" : " (x2)") : "");
    Text(cr, p.x, p.y + h + 1, 400, caption - 2, text, 9, false, 0xC8CCD2, 1, kLeft);
  }
  cairo_destroy(cr);
  return sheet;
}

// Returns 2 for wrong usage, 1 if a failure was counted and 0 otherwise. The run goes on after a
// failure, so one bad image does not stop the rest.
int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  std::vector<ArtImage> images;
  AddHostImages(&images);
  AddPluginImages(&images);
  std::vector<cairo_surface_t*> surfaces;
  int failures = 0;
  for (const ArtImage& image : images) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    cairo_t* cr = cairo_create(surface);
    image.paint(cr, image.width, image.height);
    // A cairo context keeps its first error, so one check after the painter covers everything it
    // drew.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
      fprintf(stderr, "sonorel_art: painting %s failed: %s\n", image.file.c_str(),
              cairo_status_to_string(cairo_status(cr)));
      failures++;
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (!WriteSurface(surface, out + "/" + image.file)) {
      fprintf(stderr, "sonorel_art: cannot write %s/%s\n", out.c_str(), image.file.c_str());
      failures++;
    }
    // Added even after a failure, or later surfaces would no longer match their images in
    // MakeSheet. They must live until the sheet is painted.
    surfaces.push_back(surface);
  }
  cairo_surface_t* known = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 2);
  cairo_t* cr = cairo_create(known);
  PaintKnown(cr, 4, 2);
  cairo_destroy(cr);
  if (!WriteSurface(known, out + "/test/known.png")) failures++;
  cairo_surface_destroy(known);

  cairo_surface_t* sheet = MakeSheet(images, surfaces);
  if (!WriteSurface(sheet, out + "/sheet.png")) failures++;
  cairo_surface_destroy(sheet);
  for (cairo_surface_t* s : surfaces) cairo_surface_destroy(s);
  return failures ? 1 : 0;
}
