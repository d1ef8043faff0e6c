// Writes two sheets of the artwork drawn through the raster kit, for a person to look at after
// changing the artwork or the kit: the host's lane pieces, tiles and the effects' knobs at several
// angles (lice_preview.png), and the three editors put together at their controls' positions
// (lice_editors.png). The editors' own tests check what they really draw.
//   lice_preview OUTPUT_DIR
#include <math.h>
#include <stdio.h>

#include <string>

#include "Lice.h"

namespace {

// Counts draws skipped for lack of an image, not distinct images: one missing knob picture adds
// one for each knob that uses it. It is never reset, so a single miss anywhere keeps the editors
// sheet from being written.
int gMissingImages = 0;

// Gives up at the first image that fails to load, before anything is written. The editors sheet
// instead draws on past a gap and refuses only at the end.
bool WriteArtworkSheet(const std::string& path) {
  LICE_MemBitmap sheet(1000, 560);
  LICE_Clear(&sheet, 0xFF373737);
  // Frees its bitmap on every way out, including the early false returns. It must not be copied,
  // since both copies would delete the same bitmap.
  struct Owned {
    LICE_IBitmap* b;
    ~Owned() { delete b; }
  };
  Owned lane{LICE_LoadPNGFromResource(nullptr, 1019)}, panel{LICE_LoadPNGFromResource(nullptr, 1011)},
      volume{LICE_LoadPNGFromResource(nullptr, 1012)}, knob{LICE_LoadPNGFromResource(nullptr, 1014)},
      tile{LICE_LoadPNGFromResource(nullptr, 1001)}, logo{LICE_LoadPNGFromResource(nullptr, 1033)};
  // Has to come before the drawing, which reads the lane's width through its pointer.
  if (!(lane.b && panel.b && volume.b && knob.b && tile.b && logo.b)) return false;
  // Lane 0 at the bottom of a 640 wide window.
  for (int x = 0; x < 640; x += lane.b->getWidth())
    LICE_Blit(&sheet, lane.b, x, 0, 0, 0, lane.b->getWidth(), 105, 1.0f, LICE_BLIT_USE_ALPHA);
  // Thirteen ruler ticks, 50 px apart from x = 5 to 605. Even ones are long (y 2 to 21), odd ones
  // short (13 to 21).
  for (int i = 0; i <= 12; i++)
    LICE_Line(&sheet, 5 + i * 50, i % 2 ? 13 : 2, 5 + i * 50, 21, 0xFFA2A4A4, 0.8f, 0, true);
  for (int x = 5; x < 300; x++) {
    // The product of the sines stays within -1 to 1, so level stays within 0.1 to 0.9 and each
    // line reaches 0.8 to 7.2 px either side of y = 31.
    const float level = 0.5f + 0.4f * sinf((float)x * 0.07f) * sinf((float)x * 0.013f);
    LICE_FLine(&sheet, (float)x, 31 - 8 * level, (float)x, 31 + 8 * level, 0xFF646464, 1.0f, 0, true);
  }
  LICE_Blit(&sheet, panel.b, 21, 60, 1.0f, LICE_BLIT_USE_ALPHA);
  LICE_Blit(&sheet, volume.b, 640 - 156, 62, 1.0f, LICE_BLIT_USE_ALPHA);
  LICE_Blit(&sheet, knob.b, 640 - 154 + 56, 64, 1.0f, LICE_BLIT_USE_ALPHA);
  LICE_TextStyle text;
  text.face = "Arial";
  text.size = 15;
  text.weight = 700;
  text.color = 0xFFA5A5A5;
  text.align = LICE_TEXT_CENTER | LICE_TEXT_VCENTER;
  LICE_DrawText(&sheet, 235, 74, 45, 18, "01:23", text);
  LICE_DrawText(&sheet, 286, 74, 45, 18, "03:00", text);
  // Two tiles with their colour dots and names.
  for (int i = 0; i < 2; i++) {
    const int x0 = 10 + i * 215, y0 = 120;
    LICE_Blit(&sheet, tile.b, x0, y0, 1.0f, LICE_BLIT_USE_ALPHA);
    LICE_FillCircle(&sheet, (float)x0 + 191.0f, (float)y0 + 52.0f, 6, i ? 0xFF00EAFF : 0xFF3399FF, 0.8f, 0, true);
    // Changes the alignment of the style shared with the time displays above; face, size, weight
    // and colour carry over.
    text.align = LICE_TEXT_LEFT | LICE_TEXT_VCENTER;
    LICE_DrawText(&sheet, x0 + 8, y0 + 62, 193, 24, i ? "Track 2: Caskoro" : "Track 1: Wendrel", text);
  }
  LICE_Blit(&sheet, logo.b, 640, 0, 1.0f, LICE_BLIT_USE_ALPHA);
  // The effects' knobs: split at half the width, the fixed half under the turning half, at
  // -150, -75, 0, 75 and 150 degrees with the knob's source shift.
  const int ids[3] = {2101, 2201, 2301};
  for (int k = 0; k < 3; k++) {
    Owned whole{LICE_LoadPNGFromResource(nullptr, ids[k])};
    if (!whole.b) return false;
    const int hw = whole.b->getWidth() / 2, h = whole.b->getHeight();
    // The rotated blit below is given no source rectangle, so the turning half needs a bitmap of
    // its own.
    LICE_MemBitmap rotor(hw, h), fixed(hw, h);
    // Copy mode replaces the pixels, alpha included, rather than blending them with whatever the
    // new bitmap holds.
    LICE_Blit(&rotor, whole.b, 0, 0, 0, 0, hw, h, 1.0f, LICE_BLIT_MODE_COPY);
    LICE_Blit(&fixed, whole.b, 0, 0, hw, 0, hw, h, 1.0f, LICE_BLIT_MODE_COPY);
    for (int s = 0; s < 5; s++) {
      const float value = (float)s / 4.0f;
      // 300 * pi / 360 is 150 degrees in radians, so value 0 gives -150, 0.25 gives -75, 0.5 gives
      // 0 and 1 gives 150.
      const float angle = (300.0f * (float)M_PI / 360.0f) * (2 * value) - 300.0f * (float)M_PI / 360.0f;
      // 0 at the middle position, falling to -1 at both ends; value 0.25 gives -0.5.
      const float shift = -(fabsf(value - 0.5f) * 2);
      const int cx = 60 + s * 90, cy = 260 + k * 90;
      LICE_Blit(&sheet, &fixed, cx - hw / 2, cy - h / 2, 1.0f, LICE_BLIT_USE_ALPHA);
      LICE_RotatedBlit(&sheet, &rotor, (float)cx, (float)cy, angle, 1.0f, 0, shift, shift);
    }
  }
  return LICE_WritePNG(path.c_str(), &sheet);
}

// Owns its bitmap as Owned does, but may hold null: EditorPreview's methods count a null image and
// skip it.
struct Image {
  LICE_IBitmap* b;
  explicit Image(int id) : b(LICE_LoadPNGFromResource(nullptr, id)) {}
  ~Image() { delete b; }
};

// The three editors put together the way their controls draw: background, split knobs with
// their value texts, frame strips, selectors, displays and masks at the editors' positions.
class EditorPreview {
 public:
  // Borrows the sheet, which must outlive this object. (x, y) is the editor's top left corner on
  // the sheet; the methods add it, so callers pass editor coordinates.
  EditorPreview(LICE_IBitmap* sheet, int x, int y) : sheet_(sheet), x_(x), y_(y) {}

  // A negative w or h means the image's full size, not what remains after sx or sy, so a call that
  // picks a frame should pass its size too.
  void Blit(LICE_IBitmap* image, int x, int y, int sx = 0, int sy = 0, int w = -1, int h = -1) {
    if (!image) {
      ++gMissingImages;
      return;
    }
    LICE_Blit(sheet_, image, x_ + x, y_ + y, sx, sy, w < 0 ? image->getWidth() : w,
              h < 0 ? image->getHeight() : h, 1.0f, LICE_BLIT_USE_ALPHA);
  }

  // Takes edges and converts them to the width and height the kit expects: 223, 7, 261, 25 becomes
  // a 38 x 18 box.
  void Text(int l, int t, int r, int b, const char* text, const LICE_TextStyle& style) {
    LICE_DrawText(sheet_, x_ + l, y_ + t, r - l, b - t, text, style);
  }

  // A knob on a split image: the fixed right half, then the left half turned by value.
  void Knob(LICE_IBitmap* whole, int cx, int cy, float value, const char* text,
            const LICE_TextStyle& style, int offset) {
    if (!whole) {
      ++gMissingImages;
      return;
    }
    const int hw = whole->getWidth() / 2, h = whole->getHeight();
    LICE_MemBitmap rotor(hw, h);
    LICE_Blit(&rotor, whole, 0, 0, 0, 0, hw, h, 1.0f, LICE_BLIT_MODE_COPY);
    // Blit adds the editor's origin itself, while the direct rotated blit below has to add x_ and
    // y_ by hand.
    Blit(whole, cx - hw / 2, cy - h / 2, hw, 0, hw, h);
    const float angle = (300.0f * (float)M_PI / 360.0f) * (2 * value) - 300.0f * (float)M_PI / 360.0f;
    const float shift = -(fabsf(value - 0.5f) * 2);
    LICE_RotatedBlit(sheet_, &rotor, (float)(x_ + cx), (float)(y_ + cy), angle, 1.0f, 0, shift, shift);
    // Bottom edge of the value text; odd heights round up. With cy = 174, h = 41, size 14 and
    // offset 2 it is 174 + 21 + 14 + 2 = 211, so the text box runs from 197 to 211.
    const int bottom = cy + (h + 1) / 2 + style.size + offset;
    // Works on a copy because the alignment is replaced: whatever the caller's style asks for,
    // knob texts are centred.
    LICE_TextStyle centred = style;
    centred.align = LICE_TEXT_CENTER | LICE_TEXT_VCENTER;
    Text(cx - hw / 2 - 10, bottom - style.size, cx + hw / 2 + 10, bottom, text, centred);
  }

 private:
  LICE_IBitmap* sheet_;
  int x_, y_;
};

// Vertical centring is always added, so callers pass only the horizontal alignment.
LICE_TextStyle Style(const char* face, int size, LICE_pixel color, int align = LICE_TEXT_LEFT) {
  LICE_TextStyle s;
  s.face = face;
  s.size = size;
  s.color = color;
  s.align = align | LICE_TEXT_VCENTER;
  return s;
}

bool WriteEditorsSheet(const std::string& path) {
  // The extra 40 is four 10 px gaps: one at each side and one between neighbouring editors.
  LICE_MemBitmap sheet(395 + 500 + 336 + 40, 300);
  LICE_Clear(&sheet, 0xFF202225);

  {  // Wendrel: 395 x 248
    EditorPreview e(&sheet, 10, 10);
    Image bg(2100), knob(2101), wave(2102), type(2103), target(2104), list(2105), mask(2107);
    e.Blit(bg.b, 0, 0);
    e.Text(223, 7, 261, 25, "v1.3", Style("Verdana", 13, LICE_RGBA(255, 255, 255, 55), LICE_TEXT_RIGHT));
    // The same 24 px offset in source and target puts this cell of the strip at its own place over
    // the background.
    e.Blit(type.b, 100 + 24, 112, 24, 0, 24, 13);  // "Highpass" selected
    const LICE_TextStyle knob_text = Style("Arial", 14, LICE_RGBA(255, 255, 255, 200));
    e.Knob(knob.b, 52, 174, 0.45f, "2000Hz", knob_text, 2);
    e.Knob(knob.b, 108, 174, 0.2f, "20%", knob_text, 2);
    e.Knob(knob.b, 164, 174, 1.0f, "100%", knob_text, 2);
    e.Blit(target.b, 271, 114, 0, 12, 72, 12);  // "Filter Freq"
    // Starts at 125, the last row of the 12 px strip drawn at 114, so the two overlap by one
    // pixel.
    e.Blit(list.b, 271, 113 + 13 - 1);          // the open list under it
    // Third 32 px frame of the strip, centred on (231, 174).
    e.Blit(wave.b, 231 - 16, 174 - 16, 32 * 2, 0, 32, 32);  // "Saw"
    e.Text(231 - 30, 174 + 16 + 6, 231 + 30, 174 + 16 + 6 + 14, "Saw", Style("Arial", 14, LICE_RGBA(255, 255, 255, 200), LICE_TEXT_CENTER));
    // The float divisor matters: integer division would give 0 and turn the knob fully left
    // instead of to about 17 degrees.
    e.Knob(knob.b, 287, 174, 15 / 27.0f, "2/1", knob_text, 2);
    e.Knob(knob.b, 343, 174, 0.9f, "90%", knob_text, 2);
    // Bypasses EditorPreview, so the origin (10, 10) is added by hand. The mask is blended on
    // afterwards, so this order counts.
    LICE_FillRect(&sheet, 10 + 260, 10 + 213, 6, 2, LICE_RGBA(255, 255, 255, 150), 150 / 255.0f, 0);
    e.Blit(mask.b, 0, 211);
  }
  {  // Caskoro: 500 x 234
    EditorPreview e(&sheet, 10 + 395 + 10, 10);
    Image bg(2200), knob(2201), knob2(2202), slider(2203), radio(2204);
    e.Blit(bg.b, 0, 0);
    e.Text(112, 7, 150, 25, "v1.1", Style("Verdana", 13, LICE_RGBA(0, 0, 0, 100)));
    const LICE_TextStyle text = Style("Arial", 16, LICE_RGBA(255, 255, 255, 230));
    e.Knob(knob.b, 85, 137, 0.5f, "1/4", text, 13);
    e.Blit(radio.b, 128, 94 + 34, 0, 34, 78, 17);  // "Normal"
    e.Knob(knob2.b, 262, 134, 0.95f, "90%", text, 13);
    e.Knob(knob2.b, 336, 134, 0.6f, "60%", text, 13);
    // Sliders: bar from the handle's centre down, then the handle; value text at the bottom.
    const int tops[2] = {91 + 0, 91 + 33};
    const int lefts[2] = {387, 431};
    const char* values[2] = {"100%", "50%"};
    for (int i = 0; i < 2; i++) {
      const int cx = lefts[i] + 20;
      // Both bars end at editor y = 180: the first runs 74 px from 106, the second 41 px from 139.
      // The handle is drawn afterwards so that it lies on top.
      LICE_FillRect(&sheet, 10 + 395 + 10 + cx - 1, 10 + tops[i] + 15, i ? 2 : 3, 180 - tops[i] - 15,
                    LICE_RGBA(66, 110, 200, 255), 1.0f, 0);
      e.Blit(slider.b, cx - 7, tops[i]);
      e.Text(lefts[i], 203 - 16, lefts[i] + 40, 203, values[i], Style("Arial", 16, LICE_RGBA(255, 255, 255, 230), LICE_TEXT_CENTER));
    }
  }
  {  // Lumetto: 336 x 288
    EditorPreview e(&sheet, 10 + 395 + 10 + 500 + 10, 4);
    Image bg(2300), knob(2301), wave(2302), knob3(2303), mask(2304);
    e.Blit(bg.b, 0, 0);
    // Origin (925, 4) added by hand again; the mask that follows goes over this fill.
    LICE_FillRect(&sheet, 10 + 395 + 10 + 500 + 10 + 240, 4 + 110, 31, 20, LICE_RGBA(200, 200, 200, 200), 1.0f, 0);
    e.Blit(mask.b, 178, 110);
    e.Text(213, 7, 251, 25, "v1.2", Style("Verdana", 13, LICE_RGBA(0, 0, 0, 77), LICE_TEXT_RIGHT));
    const LICE_TextStyle text = Style("Arial", 15, LICE_RGBA(255, 255, 255, 180));
    e.Knob(knob.b, 60, 119, 0.5f, "1/1", text, 9);
    e.Blit(wave.b, 132 - 21, 119 - 21, 0, 0, 42, 42);
    e.Text(102, 164 - 15, 162, 164, "Sine", Style("Arial", 15, LICE_RGBA(255, 255, 255, 180), LICE_TEXT_CENTER));
    e.Knob(knob3.b, 60, 219, 0.25f, "25%", text, 9);
    e.Knob(knob3.b, 132, 219, 0.7f, "70%", text, 9);
    e.Knob(knob3.b, 204, 219, 0.5f, "0", text, 9);
    e.Knob(knob.b, 276, 219, 3 / 22.0f, "3dB", text, 9);
  }
  // The missing count is tested first, so an incomplete sheet never replaces an earlier file.
  return gMissingImages == 0 && LICE_WritePNG(path.c_str(), &sheet);
}

}  // namespace

// Exit codes: 0 when both sheets were written, 1 when either failed, 2 for a wrong argument count.
int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  bool written = true;
  // A failure on the first sheet does not stop the second from being tried.
  for (const auto& sheet : {std::make_pair("/lice_preview.png", &WriteArtworkSheet),
                            std::make_pair("/lice_editors.png", &WriteEditorsSheet)}) {
    const std::string path = folder + sheet.first;
    if (sheet.second(path)) {
      printf("wrote %s\n", path.c_str());
    } else {
      fprintf(stderr, "lice_preview: could not write %s (an image is missing or the folder is not writable)\n",
              path.c_str());
      written = false;
    }
  }
  return written ? 0 : 1;
}
