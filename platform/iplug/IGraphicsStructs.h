// The editor's plain records: rectangles, colours, text styles, blends, mouse modifiers, bitmaps.
#pragma once

#include <string.h>

#include "IParam.h"

class LICE_IBitmap;

// Integer rectangle; hit tests include every edge.
struct IRECT {
  int L = 0, T = 0, R = 0, B = 0;
  IRECT() {}
  IRECT(int l, int t, int r, int b) : L(l), T(t), R(r), B(b) {}
  int W() const { return R - L; }
  int H() const { return B - T; }
  bool Contains(int x, int y) const { return x >= L && x <= R && y >= T && y <= B; }
  bool Intersects(const IRECT& o) const { return L <= o.R && o.L <= R && T <= o.B && o.T <= B; }
  IRECT Union(const IRECT& o) const;
  bool Empty() const { return R <= L || B <= T; }
  bool operator==(const IRECT& o) const { return L == o.L && T == o.T && R == o.R && B == o.B; }
  bool operator!=(const IRECT& o) const { return !(*this == o); }
};

struct IColor {
  int A = 255, R = 0, G = 0, B = 0;
  IColor() {}
  IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}
};

struct IText {
  enum EStyle { kStyleNormal = 0, kStyleBold, kStyleItalic };
  enum EAlign { kAlignNear = 0, kAlignCenter, kAlignFar };
  enum EQuality { kQualityDefault = 0, kQualityNonAntiAliased, kQualityAntiAliased, kQualityClearType };

  char mFont[32];
  int mSize;
  IColor mColor;
  EStyle mStyle;
  EAlign mAlign;
  int mOrientation;  // tenths of a degree; the editors use 0 only
  EQuality mQuality;

  IText(int size = 14, const IColor* color = nullptr, const char* font = nullptr, EStyle style = kStyleNormal,
        EAlign align = kAlignCenter, int orientation = 0, EQuality quality = kQualityDefault)
      : mSize(size), mColor(color ? *color : IColor(255, 0, 0, 0)), mStyle(style), mAlign(align),
        mOrientation(orientation), mQuality(quality) {
    strncpy(mFont, font ? font : "Arial", sizeof(mFont) - 1);
    mFont[sizeof(mFont) - 1] = 0;
  }
};

struct IChannelBlend {
  enum EBlendMethod { kBlendNone = 0, kBlendClobber, kBlendAdd };
  EBlendMethod mMethod;
  float mWeight;
  IChannelBlend(EBlendMethod method = kBlendNone, float weight = 1.0f) : mMethod(method), mWeight(weight) {}
};

struct IMouseMod {
  bool L = false, R = false, S = false, C = false, A = false;
  IMouseMod() {}
  IMouseMod(bool l, bool r = false, bool s = false, bool c = false, bool a = false) : L(l), R(r), S(s), C(c), A(a) {}
};

// An image of the editor: whole width and height, frame count, and the split id
// (0 for a loaded image; the right half of a split knob carries the cache id of its left half).
struct IBitmap {
  LICE_IBitmap* mData = nullptr;
  int W = 0, H = 0, N = 1;
  int mID = 0;
  IBitmap() {}
  IBitmap(LICE_IBitmap* data, int w, int h, int n = 1, int id = 0) : mData(data), W(w), H(h), N(n), mID(id) {}
  // Width of one frame when the frames lie side by side.
  int FrameW() const { return N > 0 ? W / N : W; }
};

// Half away from zero of a single-precision value, as the controls round.
inline int IRoundF(float value) { return IRoundHalfAway((double)value); }
