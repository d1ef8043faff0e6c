// A growable byte string for plug-in states and chunks: typed little-endian appends and
// reads that report where they stopped (-1 when the string ended first).
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

class ByteChunk {
 public:
  // Appends size bytes; answers the new size.
  int PutBytes(const void* data, int size) {
    if (size <= 0) return Size();
    size_t at = mBytes.size();
    mBytes.resize(at + size);
    memcpy(mBytes.data() + at, data, size);
    return Size();
  }
  // Reads size bytes at pos; answers the position after them, or -1 when they are not all there.
  int GetBytes(void* data, int size, int pos) const {
    if (pos < 0 || size < 0 || pos > Size() || Size() - pos < size) return -1;
    if (size > 0) memcpy(data, mBytes.data() + pos, size);
    return pos + size;
  }
  template <class T>
  int Put(const T* value) {
    return PutBytes(value, (int)sizeof(T));
  }
  template <class T>
  int Get(T* value, int pos) const {
    return GetBytes(value, (int)sizeof(T), pos);
  }
  // Appends an int32 length and the bytes of text, without a terminator.
  int PutStr(const char* text) {
    int32_t length = text ? (int32_t)strlen(text) : 0;
    Put(&length);
    return PutBytes(text, length);
  }
  int PutChunk(const ByteChunk* other) { return PutBytes(other->GetBytes(), other->Size()); }

  void Clear() { mBytes.clear(); }
  void Resize(int size) { mBytes.resize(size > 0 ? size : 0); }
  int Size() const { return (int)mBytes.size(); }
  uint8_t* GetBytes() { return mBytes.data(); }
  const uint8_t* GetBytes() const { return mBytes.data(); }
  bool IsEqual(const ByteChunk& other) const { return mBytes == other.mBytes; }

 private:
  std::vector<uint8_t> mBytes;
};

static_assert(sizeof(double) == 8 && sizeof(int32_t) == 4, "state layout uses 8-byte doubles and 4-byte ints");
