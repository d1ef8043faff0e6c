// Lines, dashed lines, trapezoids, circles and rounded rectangles.
#include <math.h>

#include <initializer_list>

#include "Lice.h"
#include "LiceBlend.h"

static bool CanDraw(LICE_IBitmap* dest, float alpha) {
  return dest && dest->getBits() && dest->getWidth() > 0 && dest->getHeight() > 0 &&
         LiceWeight(alpha) > 0;
}

static bool Finite4(float a, float b, float c, float d) {
  return isfinite(a) && isfinite(b) && isfinite(c) && isfinite(d);
}

// Integer boxes this far out draw nothing; refusing them keeps the sums below inside int.
static bool BoxInReach(int x, int y, int w, int h) {
  const int kFar = 1 << 28;
  return x > -kFar && x < kFar && y > -kFar && y < kFar && w < kFar && h < kFar;
}

// Shape coordinates this far out draw nothing, and would overflow int conversions.
static bool InReach(float a, float b, float c) {
  return Finite4(a, b, c, 0) && fabsf(a) < 1e7f && fabsf(b) < 1e7f && fabsf(c) < 1e7f;
}

// Cuts the segment to the box [x0, x1] x [y0, y1] (Liang-Barsky); false when nothing is left.
// *t0 is how far along the original segment the kept part starts (0..1).
static bool ClipSegment(float* ax, float* ay, float* bx, float* by, float x0, float y0, float x1,
                        float y1, float* t0) {
  const double dx = (double)*bx - *ax, dy = (double)*by - *ay;
  double lo = 0.0, hi = 1.0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {(double)*ax - x0, (double)x1 - *ax, (double)*ay - y0, (double)y1 - *ay};
  for (int i = 0; i < 4; i++) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;  // parallel to this edge and outside it
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      if (t > hi) return false;
      if (t > lo) lo = t;
    } else {
      if (t < lo) return false;
      if (t < hi) hi = t;
    }
  }
  const double sx = *ax, sy = *ay;
  *ax = (float)(sx + lo * dx), *ay = (float)(sy + lo * dy);
  *bx = (float)(sx + hi * dx), *by = (float)(sy + hi * dy);
  *t0 = (float)lo;
  return true;
}

// Walks the line one step per pixel along its longer axis; pixel centres sit on integer
// coordinates. For each step the cross coordinate is exact, and with anti-aliasing its coverage
// is split between the two nearest pixels, so lines on whole coordinates stay crisp. Steps where
// dash(step) is false are skipped; steps count from the first end point, also when it lies
// outside the bitmap.
template <typename Dash>
static void WalkLine(LICE_IBitmap* dest, float x1, float y1, float x2, float y2, LICE_pixel color,
                     float alpha, int mode, bool aa, Dash dash) {
  if (!CanDraw(dest, alpha) || !Finite4(x1, y1, x2, y2)) return;
  const int weight = LiceWeight(alpha);
  const bool steep = fabsf(y2 - y1) > fabsf(x2 - x1);
  // Only the part near the bitmap is walked, so far-off end points cost nothing.
  const float major_length = steep ? fabsf(y2 - y1) : fabsf(x2 - x1);
  float cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2, t0 = 0.0f;
  if (!ClipSegment(&cx1, &cy1, &cx2, &cy2, -2.0f, -2.0f, (float)dest->getWidth() + 1.0f,
                   (float)dest->getHeight() + 1.0f, &t0))
    return;
  // Only the dash phase needs the skipped steps; keep the count well inside int.
  const int skipped = (int)fmod(floor((double)t0 * major_length + 0.5), 1073741824.0);
  float a1 = steep ? y1 : x1, b1 = steep ? x1 : y1;  // a: major axis, b: minor axis
  float a2 = steep ? y2 : x2, b2 = steep ? x2 : y2;
  const float slope = a2 != a1 ? (b2 - b1) / (a2 - a1) : 0.0f;
  const int start = (int)lroundf(steep ? cy1 : cx1), end = (int)lroundf(steep ? cy2 : cx2);
  const int dir = end >= start ? 1 : -1;
  for (int a = start, step = skipped;; a += dir, step++) {
    if (dash(step)) {
      float b = b1 + slope * ((float)a - a1);
      // Rounding far from the bitmap cannot push an index out of int range.
      const float b_limit = (float)(steep ? dest->getWidth() : dest->getHeight()) + 4.0f;
      b = b < -4.0f ? -4.0f : (b > b_limit ? b_limit : b);
      if (aa) {
        const float fb = floorf(b), frac = b - fb;
        const int ib = (int)fb;
        if (steep) {
          LicePlot(dest, ib, a, color, weight, 1.0f - frac, mode);
          if (frac > 0.0f) LicePlot(dest, ib + 1, a, color, weight, frac, mode);
        } else {
          LicePlot(dest, a, ib, color, weight, 1.0f - frac, mode);
          if (frac > 0.0f) LicePlot(dest, a, ib + 1, color, weight, frac, mode);
        }
      } else {
        const int ib = (int)lroundf(b);
        if (steep)
          LicePlot(dest, ib, a, color, weight, 1.0f, mode);
        else
          LicePlot(dest, a, ib, color, weight, 1.0f, mode);
      }
    }
    if (a == end) break;
  }
}

static bool Solid(int) { return true; }

void LICE_Line(LICE_IBitmap* dest, int x1, int y1, int x2, int y2, LICE_pixel color, float alpha,
               int mode, bool aa) {
  WalkLine(dest, (float)x1, (float)y1, (float)x2, (float)y2, color, alpha, mode, aa, Solid);
}

void LICE_FLine(LICE_IBitmap* dest, float x1, float y1, float x2, float y2, LICE_pixel color,
                float alpha, int mode, bool aa) {
  WalkLine(dest, x1, y1, x2, y2, color, alpha, mode, aa, Solid);
}

void LICE_DashedLine(LICE_IBitmap* dest, float x1, float y1, float x2, float y2, int pixels_on,
                     int pixels_off, LICE_pixel color, float alpha, int mode, bool aa) {
  if (pixels_on <= 0) return;
  if (pixels_off < 0) pixels_off = 0;
  if (pixels_on > (1 << 20)) pixels_on = 1 << 20;
  if (pixels_off > (1 << 20)) pixels_off = 1 << 20;
  const int period = pixels_on + pixels_off;
  WalkLine(dest, x1, y1, x2, y2, color, alpha, mode, aa,
           [=](int step) { return step % period < pixels_on; });
}

static void FillSpan(LICE_IBitmap* dest, int y, int xa, int xb, LICE_pixel color, int weight,
                     int mode) {
  if (y < 0 || y >= dest->getHeight()) return;
  if (xa > xb) {
    const int t = xa;
    xa = xb, xb = t;
  }
  if (xa < 0) xa = 0;
  if (xb >= dest->getWidth()) xb = dest->getWidth() - 1;
  LICE_pixel* row = dest->getBits() + (size_t)y * dest->getRowSpan();
  for (int x = xa; x <= xb; x++) LiceBlendPixel(row + x, color, weight, mode);
}

void LICE_FillTrapezoid(LICE_IBitmap* dest, int x1a, int x1b, int y1, int x2a, int x2b, int y2,
                        LICE_pixel color, float alpha, int mode) {
  const int kFar = 1 << 28;  // keeps the differences below inside int
  for (int v : {x1a, x1b, y1, x2a, x2b, y2})
    if (v <= -kFar || v >= kFar) return;
  if (!CanDraw(dest, alpha)) return;
  if (y1 > y2) {  // always walk downwards
    int t = y1; y1 = y2; y2 = t;
    t = x1a; x1a = x2a; x2a = t;
    t = x1b; x1b = x2b; x2b = t;
  }
  const int weight = LiceWeight(alpha);
  const int first = y1 < 0 ? 0 : y1, last = y2 >= dest->getHeight() ? dest->getHeight() - 1 : y2;
  for (int y = first; y <= last; y++) {
    const double t = y2 != y1 ? (double)(y - y1) / (double)(y2 - y1) : 0.0;
    const int xa = (int)lround(x1a + (x2a - x1a) * t);
    const int xb = (int)lround(x1b + (x2b - x1b) * t);
    FillSpan(dest, y, xa, xb, color, weight, mode);
  }
}

// Visits every pixel of the box around a shape with its coverage 0..1.
template <typename Coverage>
static void FillByCoverage(LICE_IBitmap* dest, float x0, float y0, float x1, float y1,
                           LICE_pixel color, float alpha, int mode, Coverage coverage) {
  const int weight = LiceWeight(alpha);
  int ix0 = (int)floorf(x0), iy0 = (int)floorf(y0), ix1 = (int)ceilf(x1), iy1 = (int)ceilf(y1);
  if (ix0 < 0) ix0 = 0;
  if (iy0 < 0) iy0 = 0;
  if (ix1 >= dest->getWidth()) ix1 = dest->getWidth() - 1;
  if (iy1 >= dest->getHeight()) iy1 = dest->getHeight() - 1;
  for (int y = iy0; y <= iy1; y++)
    for (int x = ix0; x <= ix1; x++) {
      const float c = coverage(x, y);
      if (c > 0.0f) LicePlot(dest, x, y, color, weight, c > 1.0f ? 1.0f : c, mode);
    }
}

void LICE_FillCircle(LICE_IBitmap* dest, float cx, float cy, float r, LICE_pixel color,
                     float alpha, int mode, bool aa) {
  if (!CanDraw(dest, alpha) || !InReach(cx, cy, r) || r < 0) return;
  FillByCoverage(dest, cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1, color, alpha, mode,
                 [=](int x, int y) {
                   const float d = hypotf((float)x - cx, (float)y - cy);
                   return aa ? r + 0.5f - d : (d <= r ? 1.0f : 0.0f);
                 });
}

void LICE_Circle(LICE_IBitmap* dest, float cx, float cy, float r, LICE_pixel color, float alpha,
                 int mode, bool aa) {
  if (!CanDraw(dest, alpha) || !InReach(cx, cy, r) || r < 0) return;
  FillByCoverage(dest, cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1, color, alpha, mode,
                 [=](int x, int y) {
                   const float e = fabsf(hypotf((float)x - cx, (float)y - cy) - r);
                   return aa ? 1.0f - e : (e <= 0.5f ? 1.0f : 0.0f);
                 });
}

// Distance from a pixel centre to the nearest corner centre when the pixel lies in a corner
// square of the rectangle, else -1.
static float CornerDistance(int px, int py, int x, int y, int w, int h, float r) {
  const float fx = (float)px + 0.5f, fy = (float)py + 0.5f;
  float ccx, ccy;
  const float left = (float)x, right = (float)(x + w), top = (float)y, bottom = (float)(y + h);
  if (fx < left + r)
    ccx = left + r;
  else if (fx > right - r)
    ccx = right - r;
  else
    return -1.0f;
  if (fy < top + r)
    ccy = top + r;
  else if (fy > bottom - r)
    ccy = bottom - r;
  else
    return -1.0f;
  return hypotf(fx - ccx, fy - ccy);
}

static float ClampRadius(int w, int h, int r) {
  if (r < 0) r = 0;
  if (2 * r > w) r = w / 2;
  if (2 * r > h) r = h / 2;
  return (float)r;
}

void LICE_FillRoundRect(LICE_IBitmap* dest, int x, int y, int w, int h, int corner_radius,
                        LICE_pixel color, float alpha, int mode, bool aa) {
  if (!CanDraw(dest, alpha) || w <= 0 || h <= 0 || !BoxInReach(x, y, w, h)) return;
  const float r = ClampRadius(w, h, corner_radius);
  FillByCoverage(dest, (float)x, (float)y, (float)(x + w - 1), (float)(y + h - 1), color, alpha,
                 mode, [=](int px, int py) {
                   const float d = CornerDistance(px, py, x, y, w, h, r);
                   if (d < 0.0f) return 1.0f;
                   return aa ? r + 0.5f - d : (d <= r ? 1.0f : 0.0f);
                 });
}

void LICE_RoundRect(LICE_IBitmap* dest, int x, int y, int w, int h, int corner_radius,
                    LICE_pixel color, float alpha, int mode, bool aa) {
  if (!CanDraw(dest, alpha) || w <= 0 || h <= 0 || !BoxInReach(x, y, w, h)) return;
  const float r = ClampRadius(w, h, corner_radius);
  FillByCoverage(dest, (float)x, (float)y, (float)(x + w - 1), (float)(y + h - 1), color, alpha,
                 mode, [=](int px, int py) {
                   const float d = CornerDistance(px, py, x, y, w, h, r);
                   if (d < 0.0f)  // straight parts: the outermost row or column only
                     return (px == x || py == y || px == x + w - 1 || py == y + h - 1) ? 1.0f
                                                                                        : 0.0f;
                   const float e = fabsf(d - (r - 0.5f));
                   return aa ? 1.0f - e : (e <= 0.5f ? 1.0f : 0.0f);
                 });
}

void LICE_DrawRect(LICE_IBitmap* dest, int x, int y, int w, int h, LICE_pixel color, float alpha,
                   int mode) {
  if (!CanDraw(dest, alpha) || w <= 0 || h <= 0 || !BoxInReach(x, y, w, h)) return;
  const int weight = LiceWeight(alpha);
  FillSpan(dest, y, x, x + w - 1, color, weight, mode);
  if (h > 1) FillSpan(dest, y + h - 1, x, x + w - 1, color, weight, mode);
  for (int row = y + 1; row < y + h - 1; row++) {
    LicePlot(dest, x, row, color, weight, 1.0f, mode);
    if (w > 1) LicePlot(dest, x + w - 1, row, color, weight, 1.0f, mode);
  }
}
