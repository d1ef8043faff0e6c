// Device contexts over windows and pixel buffers, fonts, brushes, text drawn with Pango, blits, update regions.
#include <pango/pangocairo.h>
#include <stddef.h>
#include <string.h>
#include <strings.h>

#include "WinGuiInternal.h"

namespace wingui {

namespace {

// Emulates GDI drawing on 32-bit pixel buffers in memory. Handles are keys into the maps of one
// global state, guarded by its mutex. A drawing call finds its DC, resolves it to a Target (a
// window's surface or a caller's buffer), cuts the work to the paint region, writes pixels and
// then presents the changed rectangle if a window is behind it. Window surfaces can be reached
// only on the GUI thread, while pixel DCs work from any thread. Text goes through LayoutText, both
// for measuring and for drawing.
struct DeviceContext {
  HWND window = nullptr;  // window DC: draws on the window's surface (GUI thread)
  std::vector<RECT> clip;  // a paint's region: drawing stays inside it (empty: not cut)
  // Set for a pixel DC. The buffer belongs to the caller and is not copied. With neither window
  // nor pixels the DC can only measure text.
  uint32_t* pixels = nullptr;
  // span is the distance between rows in pixels, not bytes; it may exceed width when the buffer
  // has padding.
  int width = 0, height = 0, span = 0;
  // Null, or a font no longer in the map, means the default font.
  HFONT font = nullptr;
  COLORREF text_color = 0;
  COLORREF back_color = 0xFFFFFF;
  int back_mode = OPAQUE;
};

// A plain holder without a destructor: copies share the description, and DeleteObject is what
// frees it.
struct Font {
  PangoFontDescription* description = nullptr;
};

struct GdiState {
  std::recursive_mutex mutex;  // text shaping is not thread-safe; DCs may be used by any thread
  std::map<uintptr_t, DeviceContext> dcs;
  std::map<uintptr_t, Font> fonts;
  std::map<uintptr_t, COLORREF> brushes;
  std::map<uintptr_t, std::vector<RECT>> regions;  // disjoint rectangles
  // One counter serves DCs, fonts, brushes and regions, so a value names one object of one kind
  // and DeleteObject can try the maps in turn. It starts far above 1 to 31, which BrushPixel reads
  // as system colours.
  uintptr_t next_handle = 0x40000000;
  // Made by FontOf on first need.
  PangoFontDescription* default_font = nullptr;
};

GdiState gdi;

// A view of the pixels behind a DC for the length of one call. It points into the DC and the
// window's surface, so it must not be kept after the lock is released.
struct Target {
  uint32_t* pixels = nullptr;
  int width = 0, height = 0, span = 0;
  HWND window = nullptr;
  const std::vector<RECT>* clip = nullptr;  // the DC's paint region, when it has one
};

// The parts of r inside the target's paint region (r itself when the target is not cut).
std::vector<RECT> ClipParts(const Target& t, const RECT& r) {
  // No clip list means no cut. A region that misses r altogether gives an empty list instead, and
  // then nothing is drawn.
  if (!t.clip || t.clip->empty()) return {r};
  std::vector<RECT> parts;
  for (const RECT& c : *t.clip) {
    // For r {0, 0, 10, 10} and a region rectangle {5, 5, 20, 20} the part is {5, 5, 10, 10};
    // rectangles that merely touch leave no area and are skipped.
    RECT part = {std::max(r.left, c.left), std::max(r.top, c.top), std::min(r.right, c.right),
                 std::min(r.bottom, c.bottom)};
    if (part.right > part.left && part.bottom > part.top) parts.push_back(part);
  }
  return parts;
}

// The caller must hold gdi.mutex for as long as it uses the pointer, since ReleaseDC erases the
// entry.
DeviceContext* FindDC(HDC dc) {
  auto it = gdi.dcs.find((uintptr_t)dc);
  return it == gdi.dcs.end() ? nullptr : &it->second;
}

// Resolves the pixels behind a DC; window surfaces only on the GUI thread.
bool Resolve(DeviceContext* dc, Target* t) {
  if (dc->window) {
    // The surface belongs to the GUI thread; drawing on a window DC from a worker fails here.
    if (!OnGuiThread()) return false;
    Window* w = FindWindowRecord(dc->window);
    if (!w || w->surface.empty()) return false;
    t->pixels = w->surface.data();
    t->width = w->client_width;
    t->height = w->client_height;
    // A window's surface has no padding, so its rows are exactly client_width pixels apart.
    t->span = w->client_width;
    t->window = dc->window;
    t->clip = &dc->clip;
    return true;
  }
  if (!dc->pixels) return false;
  t->pixels = dc->pixels;
  t->width = dc->width;
  t->height = dc->height;
  t->span = dc->span;
  return true;
}

void Present(const Target& t, RECT r) {
  // Pixel DCs have no window: their owner reads the buffer itself.
  if (!t.window) return;
  Window* w = FindWindowRecord(t.window);
  if (w && CurrentPlatform()) CurrentPlatform()->PresentNative(w, r);
}

// COLORREF keeps red in the lowest byte while the pixels keep it above green and blue: RGB(255, 0,
// 0) is 0x000000FF and becomes 0xFFFF0000. Alpha is set to opaque.
uint32_t ColorPixel(COLORREF c) { return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Windows draws "Arial" and "Verdana"; the metric-compatible free faces stand in for them.
std::string FaceFor(const char* face) {
  // Names are compared without regard to case; a face not listed here is passed on to Pango as
  // given.
  if (!face || !*face) return "Liberation Sans";
  if (!strcasecmp(face, "Arial")) return "Liberation Sans";
  if (!strcasecmp(face, "Verdana")) return "DejaVu Sans";
  if (!strcasecmp(face, "Courier New")) return "Liberation Mono";
  if (!strcasecmp(face, "Times New Roman")) return "Liberation Serif";
  return face;
}

// The description stays owned by the font map or the global state; callers must not free it.
PangoFontDescription* FontOf(DeviceContext* dc) {
  auto it = gdi.fonts.find((uintptr_t)dc->font);
  if (it != gdi.fonts.end()) return it->second.description;
  if (!gdi.default_font) {
    gdi.default_font = pango_font_description_from_string("Liberation Sans");
    pango_font_description_set_absolute_size(gdi.default_font, 12 * PANGO_SCALE);
  }
  return gdi.default_font;
}

std::string StripPrefixes(const char* text, int length, bool keep) {
  std::string s(text, (size_t)length);
  return keep ? s : StripMnemonics(s);
}

// Lays out text; draws it into the target when one is given. Returns the text's size.
SIZE LayoutText(DeviceContext* dc, const Target* t, const std::string& text, const RECT* box, UINT format) {
  // Pango needs a cairo context even to measure, so without a target a single scratch pixel serves
  // as the surface.
  uint32_t scratch = 0;
  Target none = {&scratch, 1, 1, 1, nullptr};
  const Target& target = t ? *t : none;
  cairo_surface_t* surface = cairo_image_surface_create_for_data((unsigned char*)target.pixels, CAIRO_FORMAT_ARGB32,
                                                                 target.width, target.height, target.span * 4);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_font_description(layout, FontOf(dc));
  pango_layout_set_text(layout, text.c_str(), (int)text.size());
  int box_width = box ? box->right - box->left : 0;
  // Wrapping needs a width to wrap to; DT_SINGLELINE overrides it.
  if (box && (format & DT_WORDBREAK) && !(format & DT_SINGLELINE) && box_width > 0) {
    pango_layout_set_width(layout, box_width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
  }
  if (box && (format & DT_END_ELLIPSIS) && box_width > 0) {
    pango_layout_set_width(layout, box_width * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  int tw = 0, th = 0;
  // Read after wrapping and ellipsis are set, since both change the size that alignment below
  // relies on.
  pango_layout_get_pixel_size(layout, &tw, &th);
  if (t && box) {
    int x = box->left, y = box->top;
    // For example a box from 10 to 110 and a text 40 wide start at 10 + (100 - 40) / 2 = 40.
    if (format & DT_CENTER) x = box->left + (box_width - tw) / 2;
    if (format & DT_RIGHT) x = box->right - tw;
    // Vertical alignment counts only together with DT_SINGLELINE, as in Windows; other text starts
    // at the top.
    if (format & DT_SINGLELINE) {
      if (format & DT_VCENTER) y = box->top + (box->bottom - box->top - th) / 2;
      if (format & DT_BOTTOM) y = box->bottom - th;
    }
    if (t->clip && !t->clip->empty()) {
      // All rectangles go into one path, so the clip is their union. The box clip below then
      // intersects with it, and text stays inside both.
      for (const RECT& c : *t->clip) cairo_rectangle(cr, c.left, c.top, c.right - c.left, c.bottom - c.top);
      cairo_clip(cr);
    }
    if (!(format & DT_NOCLIP)) {
      cairo_rectangle(cr, box->left, box->top, box_width, box->bottom - box->top);
      cairo_clip(cr);
    }
    // The background covers just the text's own extent, not the whole box, and must be painted
    // before the glyphs.
    if (dc->back_mode == OPAQUE) {
      cairo_set_source_rgb(cr, GetRValue(dc->back_color) / 255.0, GetGValue(dc->back_color) / 255.0,
                           GetBValue(dc->back_color) / 255.0);
      cairo_rectangle(cr, x, y, tw, th);
      cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, GetRValue(dc->text_color) / 255.0, GetGValue(dc->text_color) / 255.0,
                         GetBValue(dc->text_color) / 255.0);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    // Makes cairo finish its writes, because the pixels are read directly from memory afterwards.
    cairo_surface_flush(surface);
  }
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return SIZE{tw, th};
}

}  // namespace

// Removes the markers of keyboard shortcuts: "&File" becomes "File", "A && B" becomes "A & B", and
// a lone "&" at the end is dropped.
std::string StripMnemonics(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        i++;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

// The clip list is copied, so the caller's may change or go away while the DC lives.
HDC NewWindowDC(HWND window, const std::vector<RECT>* clip) {
  std::lock_guard<std::recursive_mutex> lock(gdi.mutex);
  HDC handle = (HDC)(gdi.next_handle++);
  DeviceContext dc;
  dc.window = window;
  if (clip) dc.clip = *clip;
  gdi.dcs[(uintptr_t)handle] = dc;
  return handle;
}

void FillPixels(uint32_t* pixels, int width, int height, int row_span, const RECT& rect, uint32_t argb) {
  if (!pixels) return;
  // Cut to the buffer here, so callers may pass rectangles that reach outside it. An inverted or
  // fully outside rectangle writes nothing.
  int left = std::max<int>(rect.left, 0), top = std::max<int>(rect.top, 0);
  int right = std::min<int>(rect.right, width), bottom = std::min<int>(rect.bottom, height);
  for (int y = top; y < bottom; y++)
    for (int x = left; x < right; x++) pixels[(size_t)y * row_span + x] = argb;
}

uint32_t BrushPixel(HBRUSH brush) {
  uintptr_t value = (uintptr_t)brush;
  // Windows lets a system colour plus one pass for a brush: COLOR_WINDOW + 1 is 6, and taking one
  // off gives index 5 again.
  if (value > 0 && value <= 31) return ColorPixel((COLORREF)GetSysColor((int)value - 1));
  std::lock_guard<std::recursive_mutex> lock(gdi.mutex);
  auto it = gdi.brushes.find(value);
  // Null and unknown brushes paint opaque black.
  return it == gdi.brushes.end() ? 0xFF000000u : ColorPixel(it->second);
}

// Reports what CreateFontA stored, so the family is the substituted face and the size is the em in
// pixels. The outputs stay untouched when the handle is not a font.
bool FontFace(HFONT font, std::string* family, double* pixels, bool* bold) {
  std::lock_guard<std::recursive_mutex> lock(gdi.mutex);
  auto it = gdi.fonts.find((uintptr_t)font);
  if (it == gdi.fonts.end()) return false;
  const char* name = pango_font_description_get_family(it->second.description);
  *family = name ? name : "Liberation Sans";
  *pixels = pango_font_description_get_size(it->second.description) / (double)PANGO_SCALE;
  *bold = pango_font_description_get_weight(it->second.description) >= PANGO_WEIGHT_BOLD;
  return true;
}

// Drops window DCs only; pixel DCs, fonts, brushes and regions stay usable.
void ShutdownGdi() {
  std::lock_guard<std::recursive_mutex> lock(gdi.mutex);
  for (auto it = gdi.dcs.begin(); it != gdi.dcs.end();) {
    if (it->second.window) {
      it = gdi.dcs.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace wingui

using namespace wingui;

HDC GetDC(HWND window) {
  if (!window) {
    // The screen: measuring only.
    std::lock_guard<std::recursive_mutex> lock(gdi.mutex);
    HDC handle = (HDC)(gdi.next_handle++);
    // A blank DC makes Resolve fail, so drawing calls on it do nothing, while
    // GetTextExtentPoint32A and DT_CALCRECT still work.
    gdi.dcs[(uintptr_t)handle] = DeviceContext();
    return handle;
  }
  // Window records are looked up on the GUI thread, hence the detour for callers on other threads.
  return CallOnGui<HDC>([&]() -> HDC { return FindWindowRecord(window) ? NewWindowDC(window) : nullptr; });
}

int ReleaseDC(HWND, HDC dc) {
  std::lock_guard<std::recursive_mutex> lock(gdi.mutex);
  return gdi.dcs.erase((uintptr_t)dc) ? 1 : 0;
}

// The buffer must outlive its use through this DC, or be replaced first with WinGuiSetPixelDCBits.
// row_span counts pixels.
HDC WinGuiCreatePixelDC(uint32_t* pixels, int width, int height, int row_span) {
  std::lock_guard<std::recursive_mutex> lock(gdi.mutex);
  HDC handle = (HDC)(gdi.next_handle++);
  DeviceContext dc;
  dc.pixels = pixels;
  dc.width = width;
  dc.height = height;
  dc.span = row_span;
  gdi.dcs[(uintptr_t)handle] = dc;
  return handle;
}

void WinGuiSetPixelDCBits(HDC handle, uint32_t* pixels, int width, int height, int row_span) {
  std::lock_guard<std::recursive_mutex> lock(gdi.mutex);
  DeviceContext* dc = FindDC(handle);
  // Window DCs find their pixels in Resolve at each call and take no buffer. For others the font,
  // colours and background mode survive the change.
  if (!dc || dc->window) return;
  dc->pixels = pixels;
  dc->width = width;
  dc->height = height;
  dc->span = row_span;
}

void WinGuiDeletePixelDC(HDC dc) { ReleaseDC(nullptr, dc); }

// A plain copy whatever the raster operation asked for, as the last argument is ignored. It
// returns TRUE when clipping leaves nothing to copy and FALSE when either DC cannot be resolved.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y, DWORD) {
  std::lock_guard<std::recursive_mutex> lock(gdi.mutex);
  DeviceContext* d = FindDC(dest);
  DeviceContext* s = FindDC(source);
  Target dt, st;
  if (!d || !s || !Resolve(d, &dt) || !Resolve(s, &st)) return FALSE;
  // Clip against both buffers.
  if (x < 0) { source_x -= x; width += x; x = 0; }
  if (y < 0) { source_y -= y; height += y; y = 0; }
  if (source_x < 0) { x -= source_x; width += source_x; source_x = 0; }
  if (source_y < 0) { y -= source_y; height += source_y; source_y = 0; }
  width = std::min({width, dt.width - x, st.width - source_x});
  height = std::min({height, dt.height - y, st.height - source_y});
  if (width <= 0 || height <= 0) return TRUE;
  for (const RECT& part : ClipParts(dt, RECT{x, y, x + width, y + height})) {
    // The source shifts with the cut: if x is 10 and the part starts at 14, reading starts 4
    // pixels into the source.
    const int from_x = source_x + (part.left - x), from_y = source_y + (part.top - y);
    for (int row = 0; row < part.bottom - part.top; row++) {
      memmove(dt.pixels + (size_t)(part.top + row) * dt.span + part.left,
              st.pixels + (size_t)(from_y + row) * st.span + from_x, (size_t)(part.right - part.left) * 4);
    }
    Present(dt, part);
  }
  return TRUE;
}

// Uses only height, weight, italic and face. The caller ends the font with DeleteObject.
HFONT CreateFontA(int height, int, int, int, int weight, DWORD italic, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                  LPCSTR face) {
  std::lock_guard<std::recursive_mutex> lock(gdi.mutex);
  Font font;
  font.description = pango_font_description_new();
  pango_font_description_set_family(font.description, FaceFor(face).c_str());
  // A positive height is the character cell (ascent + descent), a negative one the em size.
  double em = height > 0 ? height / 1.15 : (height < 0 ? -height : 12.0);
  pango_font_description_set_absolute_size(font.description, em * PANGO_SCALE);
  // Only two weights exist here: anything below FW_BOLD comes out regular.
  if (weight >= FW_BOLD) pango_font_description_set_weight(font.description, PANGO_WEIGHT_BOLD);
  if (italic) pango_font_description_set_style(font.description, PANGO_STYLE_ITALIC);
  HFONT handle = (HFONT)(gdi.next_handle++);
  gdi.fonts[(uintptr_t)handle] = font;
  return handle;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  std::lock_guard<std::recursive_mutex> lock(gdi.mutex);
  HBRUSH handle = (HBRUSH)(gdi.next_handle++);
  gdi.brushes[(uintptr_t)handle] = color;
  return handle;
}

// Frees fonts, regions and solid brushes; FALSE for a handle found in none of the maps, which
// includes the system colour values BrushPixel accepts.
BOOL DeleteObject(HGDIOBJ object) {
  std::lock_guard<std::recursive_mutex> lock(gdi.mutex);
  auto f = gdi.fonts.find((uintptr_t)object);
  if (f != gdi.fonts.end()) {
    pango_font_description_free(f->second.description);
    gdi.fonts.erase(f);
    // DCs still holding the font go back to the default, so SelectObject does not return a deleted
    // font as the previous one.
    for (auto& dc : gdi.dcs)
      if (dc.second.font == (HFONT)object) dc.second.font = nullptr;
    return TRUE;
  }
  if (gdi.regions.erase((uintptr_t)object)) return TRUE;
  return gdi.brushes.erase((uintptr_t)object) ? TRUE : FALSE;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  std::lock_guard<std::recursive_mutex> lock(gdi.mutex);
  HRGN handle = (HRGN)(gdi.next_handle++);
  std::vector<RECT>& rects = gdi.regions[(uintptr_t)handle];
  // An empty or inverted rectangle still makes a valid handle, to an empty region that
  // GetUpdateRgn can fill.
  if (right > left && bottom > top) rects.push_back(RECT{left, top, right, bottom});
  return handle;
}

// The kind of region a rectangle list makes: NULLREGION, SIMPLEREGION or COMPLEXREGION.
static int RegionKind(const std::vector<RECT>& rects) {
  return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int GetUpdateRgn(HWND window, HRGN region, BOOL) {
  return CallOnGui<int>([&]() -> int {
    Window* w = FindWindowRecord(window);
    // Locked inside the GUI call and not before it: a worker that held the mutex while waiting
    // could block the GUI thread on the same mutex.
    std::lock_guard<std::recursive_mutex> lock(gdi.mutex);
    auto it = gdi.regions.find((uintptr_t)region);
    if (!w || it == gdi.regions.end()) return RGN_ERROR;
    // The old contents are replaced, so a region can be reused between paints; a window with
    // nothing invalid leaves it empty.
    it->second.clear();
    if (w->invalid) it->second = w->invalid_rects;
    return RegionKind(it->second);
  });
}

// Meant to be called twice: with null data it returns the bytes needed, then with a buffer of that
// size it fills it. A buffer too small is left untouched and gives 0.
DWORD GetRegionData(HRGN region, DWORD size, RGNDATA* data) {
  std::lock_guard<std::recursive_mutex> lock(gdi.mutex);
  auto it = gdi.regions.find((uintptr_t)region);
  if (it == gdi.regions.end()) return 0;
  const std::vector<RECT>& rects = it->second;
  const DWORD needed = (DWORD)(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  if (!data) return needed;
  if (size < needed) return 0;
  data->rdh.dwSize = sizeof(RGNDATAHEADER);
  data->rdh.iType = RDH_RECTANGLES;
  data->rdh.nCount = (DWORD)rects.size();
  data->rdh.nRgnSize = (DWORD)(rects.size() * sizeof(RECT));
  RECT bounds = {0, 0, 0, 0};
  for (size_t i = 0; i < rects.size(); i++) {
    const RECT& r = rects[i];
    // The first rectangle seeds the bounds; starting from zeros would always pull in the origin.
    // {10, 10, 20, 20} and {30, 5, 40, 15} give {10, 5, 40, 20}.
    bounds = i == 0 ? r
                    : RECT{std::min(bounds.left, r.left), std::min(bounds.top, r.top), std::max(bounds.right, r.right),
                           std::max(bounds.bottom, r.bottom)};
  }
  data->rdh.rcBound = bounds;
  // The rectangles follow the header, past the one-byte Buffer the record declares.
  if (!rects.empty()) memcpy((char*)data + offsetof(RGNDATA, Buffer), rects.data(), rects.size() * sizeof(RECT));
  return needed;
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
  std::lock_guard<std::recursive_mutex> lock(gdi.mutex);
  DeviceContext* dc = FindDC(handle);
  // Fonts are the only objects a DC can hold here; handles of brushes and regions return null and
  // change nothing.
  if (!dc || !gdi.fonts.count((uintptr_t)object)) return nullptr;
  HGDIOBJ previous = dc->font;
  dc->font = (HFONT)object;
  return previous;
}

// Sets one drawing attribute of a DC and gives back the one it had; `failed` for an unknown DC.
template <typename T>
static T SwapDCAttribute(HDC handle, T DeviceContext::*attribute, T value, T failed) {
  std::lock_guard<std::recursive_mutex> lock(gdi.mutex);
  DeviceContext* dc = FindDC(handle);
  if (!dc) return failed;
  T previous = dc->*attribute;
  dc->*attribute = value;
  return previous;
}

COLORREF SetTextColor(HDC handle, COLORREF color) {
  return SwapDCAttribute(handle, &DeviceContext::text_color, color, (COLORREF)0xFFFFFFFF);
}

COLORREF SetBkColor(HDC handle, COLORREF color) {
  return SwapDCAttribute(handle, &DeviceContext::back_color, color, (COLORREF)0xFFFFFFFF);
}

int SetBkMode(HDC handle, int mode) { return SwapDCAttribute(handle, &DeviceContext::back_mode, mode, 0); }

int DrawTextA(HDC handle, LPCSTR text, int length, RECT* rect, UINT format) {
  if (!text || !rect) return 0;
  std::lock_guard<std::recursive_mutex> lock(gdi.mutex);
  DeviceContext* dc = FindDC(handle);
  if (!dc) return 0;
  if (length < 0) length = (int)strlen(text);
  // Done before measuring, so the markers add no width.
  std::string shown = StripPrefixes(text, length, (format & DT_NOPREFIX) != 0);
  // Measures without resolving pixels, so it also works on a screen DC and from a worker.
  if (format & DT_CALCRECT) {
    SIZE size = LayoutText(dc, nullptr, shown, rect, format);
    // Wrapped text keeps the caller's width, since that is what it was wrapped to; otherwise the
    // box shrinks or grows to fit. The height is set in both cases.
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) rect->right = rect->left + size.cx;
    rect->bottom = rect->top + size.cy;
    return size.cy;
  }
  Target t;
  if (!Resolve(dc, &t)) return 0;
  SIZE size = LayoutText(dc, &t, shown, rect, format);
  Present(t, *rect);
  return size.cy;
}

BOOL TextOutA(HDC handle, int x, int y, LPCSTR text, int length) {
  if (!text) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(gdi.mutex);
  DeviceContext* dc = FindDC(handle);
  Target t;
  if (!dc || !Resolve(dc, &t)) return FALSE;
  if (length < 0) length = (int)strlen(text);
  std::string shown(text, (size_t)length);
  // The text has no box of its own, so it is measured first and the result becomes the box.
  // Ampersands are kept, unlike in DrawTextA.
  SIZE size = LayoutText(dc, nullptr, shown, nullptr, 0);
  RECT box = {x, y, x + size.cx, y + size.cy};
  // DT_NOCLIP lets glyphs reach slightly past their measured size; a paint region still cuts them.
  LayoutText(dc, &t, shown, &box, DT_NOCLIP);
  Present(t, box);
  return TRUE;
}

// Measures the text as one unwrapped layout in the DC's current font, ampersands included, and
// needs no pixels.
BOOL GetTextExtentPoint32A(HDC handle, LPCSTR text, int length, SIZE* size) {
  if (!text || !size) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(gdi.mutex);
  DeviceContext* dc = FindDC(handle);
  if (!dc) return FALSE;
  if (length < 0) length = (int)strlen(text);
  *size = LayoutText(dc, nullptr, std::string(text, (size_t)length), nullptr, 0);
  return TRUE;
}

int FillRect(HDC handle, const RECT* rect, HBRUSH brush) {
  if (!rect) return 0;
  uint32_t argb = BrushPixel(brush);
  std::lock_guard<std::recursive_mutex> lock(gdi.mutex);
  DeviceContext* dc = FindDC(handle);
  Target t;
  if (!dc || !Resolve(dc, &t)) return 0;
  // Each visible part is filled and presented separately, so nothing outside the paint region
  // changes.
  for (const RECT& part : ClipParts(t, *rect)) {
    FillPixels(t.pixels, t.width, t.height, t.span, part, argb);
    Present(t, part);
  }
  return 1;
}

// Fixed colours that follow no desktop theme; an index not listed gets the button face grey.
DWORD GetSysColor(int index) {
  switch (index) {
    case COLOR_MENU:
    case COLOR_BTNFACE: return RGB(0xF0, 0xF0, 0xF0);
    case COLOR_WINDOW: return RGB(0xFF, 0xFF, 0xFF);
    default: return RGB(0xF0, 0xF0, 0xF0);
  }
}

// Fontconfig keeps its caches for the life of the process; the leak checker of sanitizer builds
// is told so (weak: a program may give its own list).
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

// Whatever is asked for, the handle is the constant 1: it passes a check for null but points at no
// object, so it must not be dereferenced.
HCURSOR LoadCursorA(HINSTANCE, LPCSTR) { return (HCURSOR)(uintptr_t)1; }
HICON LoadIconA(HINSTANCE, LPCSTR) { return (HICON)(uintptr_t)1; }
