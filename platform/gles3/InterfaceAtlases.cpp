/*
 * Turns the interface's atlases into one flat run of bytes and back, and fills in missing mip
 * levels. `Writer` and `Reader` carry no field tags, so both sides must go through the values in
 * the same order; a change to one needs the same change to the other and a new `kMagic`. The first
 * failed check clears the reader's `ok`, after which reads give zeros or empty values, and
 * `ReadInterfaceAtlases` takes its verdict once, at the end.
 */
#include "platform/gles3/InterfaceAtlases.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform::gles3 {

namespace {

// "TTA2": the format's name and version (2: the mip levels follow each atlas's pixels).
constexpr std::uint32_t kMagic = 0x32415454u;
// More levels than an atlas of kMaxSide has.
constexpr std::uint32_t kMaxMipLevels = 13;
// Larger than any atlas the interface makes; a file past it is not one of ours.
constexpr int kMaxSide = 8192;

class Writer {
 public:
  std::vector<std::uint8_t> bytes;

  // Low byte first whatever the machine's own order: 258 is written as 2, 1, 0, 0.
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void I32(int v) { U32(static_cast<std::uint32_t>(v)); }
  // Copies the bits instead of converting, so the value read back is identical, negative zero
  // included.
  void F32(float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
  }
  void Vec(glm::vec2 v) {
    F32(v.x);
    F32(v.y);
  }
  void Vec(glm::vec4 v) {
    Vec(glm::vec2(v.x, v.y));
    Vec(glm::vec2(v.z, v.w));
  }
  void IVec(glm::ivec2 v) {
    I32(v.x);
    I32(v.y);
  }
  void Text(const std::string& s) {
    U32(static_cast<std::uint32_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  // No length goes before the pixels: the reader works it out from the size and the channel count,
  // so the size must be written earlier.
  void Pixels(const std::vector<std::uint8_t>& p) { bytes.insert(bytes.end(), p.begin(), p.end()); }
  void Mips(const std::vector<MipLevel>& levels) {
    U32(static_cast<std::uint32_t>(levels.size()));
    for (const MipLevel& level : levels) {
      IVec(level.size);
      Pixels(level.pixels);
    }
  }
};

class Reader {
 public:
  // Keeps a reference, so the bytes must outlive the reader.
  explicit Reader(const std::vector<std::uint8_t>& b) : _b(b) {}
  bool ok = true;

  std::uint32_t U32() {
    if (!Have(4)) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(_b[_at++]) << (8 * i);
    return v;
  }
  int I32() { return static_cast<int>(U32()); }
  float F32() {
    const std::uint32_t bits = U32();
    float v = 0.0f;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  glm::vec2 Vec2() {
    const float x = F32();
    return {x, F32()};
  }
  glm::vec4 Vec4() {
    const glm::vec2 a = Vec2();
    const glm::vec2 b = Vec2();
    return {a, b};
  }
  glm::ivec2 IVec() {
    const int x = I32();
    return {x, I32()};
  }
  std::string Text() {
    const std::uint32_t n = U32();
    // The length is checked before the string is made, so a damaged one cannot read past the end
    // or ask for a huge allocation.
    if (!Have(n)) return {};
    std::string s(_b.begin() + static_cast<std::ptrdiff_t>(_at), _b.begin() + static_cast<std::ptrdiff_t>(_at + n));
    _at += n;
    return s;
  }
  /// A size both of whose sides are 1..kMaxSide.
  glm::ivec2 Size() {
    const glm::ivec2 s = IVec();
    if (s.x < 1 || s.y < 1 || s.x > kMaxSide || s.y > kMaxSide) ok = false;
    // The 1x1 fallback keeps later size arithmetic small once reading has failed.
    return ok ? s : glm::ivec2(1);
  }
  std::vector<std::uint8_t> Pixels(glm::ivec2 size, int channels) {
    // With both sides at most `kMaxSide`, four channels come to 8192 * 8192 * 4 = 268435456 bytes,
    // which fits even a 32-bit `size_t`.
    const std::size_t n = static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y) * static_cast<std::size_t>(channels);
    if (!Have(n)) return {};
    std::vector<std::uint8_t> p(_b.begin() + static_cast<std::ptrdiff_t>(_at), _b.begin() + static_cast<std::ptrdiff_t>(_at + n));
    _at += n;
    return p;
  }
  /// A count of records of at least `recordBytes` each that the bytes left can hold.
  std::uint32_t Count(std::size_t recordBytes) {
    const std::uint32_t n = U32();
    // Multiplies in 64 bits so that a huge count cannot wrap round and pass. A count of 100
    // records of 56 bytes needs at least 5600 bytes left.
    if (!ok || static_cast<std::uint64_t>(n) * recordBytes > _b.size() - _at) ok = false;
    return ok ? n : 0;
  }
  bool AtEnd() const { return ok && _at == _b.size(); }
  /// The levels below an image of `size`, each half the one above it.
  std::vector<MipLevel> Mips(glm::ivec2 size, int channels) {
    const std::uint32_t n = U32();
    if (n > kMaxMipLevels) ok = false;
    std::vector<MipLevel> levels;
    for (std::uint32_t i = 0; i < n && ok; ++i) {
      MipLevel level;
      level.size = IVec();
      // Halves round down, as in 5x5, 2x2, 1x1; nothing may follow a level with a side of 1, since
      // its half would be 0.
      if (level.size != size / 2 || level.size.x < 1 || level.size.y < 1) ok = false;
      if (!ok) break;
      level.pixels = Pixels(level.size, channels);
      size = level.size;
      levels.push_back(std::move(level));
    }
    return ok ? levels : std::vector<MipLevel>{};
  }

 private:
  bool Have(std::size_t n) {
    // Compares with the bytes left, not `_at + n` with the size, because that sum could overflow.
    // `_at` never passes the end, so the subtraction cannot wrap.
    if (!ok || n > _b.size() - _at) ok = false;
    return ok;
  }

  const std::vector<std::uint8_t>& _b;
  std::size_t _at = 0;
};

void WriteFrame(Writer& w, const SpriteFrame& f) {
  w.IVec(f.origin);
  w.IVec(f.pixels);
  w.Vec(f.uvMin);
  w.Vec(f.uvMax);
  w.Vec(f.border);
  w.F32(f.pixelsPerUnit);
}

SpriteFrame ReadFrame(Reader& r) {
  SpriteFrame f;
  f.origin = r.IVec();
  f.pixels = r.IVec();
  f.uvMin = r.Vec2();
  f.uvMax = r.Vec2();
  f.border = r.Vec4();
  f.pixelsPerUnit = r.F32();
  return f;
}

// Smallest record sizes, for `Count`, in 4-byte values. A frame has 2 + 2 + 2 + 2 + 4 + 1 = 13, a
// glyph its character, its advance and four pairs = 10, a kerning pair two characters and the
// adjustment = 3. They must follow any change to the records.
constexpr std::size_t kFrameBytes = 4 * 13;
constexpr std::size_t kGlyphBytes = 4 * 10;
constexpr std::size_t kPairBytes = 4 * 3;

}  // namespace

// Fills only empty chains, so a second call does no harm, but a chain made from older pixels is
// not replaced.
void MakeInterfaceMips(InterfaceAtlases& atlases) {
  const SpriteAtlas& s = atlases.sprites;
  if (atlases.spriteMips.empty()) atlases.spriteMips = MakeMipChain(s.Rgba(), s.Size(), 4, kSpriteMipLevels);
  if (atlases.font && atlases.fontMips.empty()) {
    atlases.fontMips = MakeMipChain(atlases.font->Pixels(), atlases.font->Size(), 1, kFontMipLevels);
  }
}

std::vector<std::uint8_t> WriteInterfaceAtlases(const InterfaceAtlases& atlases) {
  Writer w;
  w.U32(kMagic);
  const SpriteAtlas& s = atlases.sprites;
  w.IVec(s.Size());
  WriteFrame(w, s.White());
  const std::vector<std::string> names = s.Names();
  w.U32(static_cast<std::uint32_t>(names.size()));
  for (const std::string& name : names) {
    w.Text(name);
    WriteFrame(w, *s.Find(name));
  }
  w.Pixels(s.Rgba());
  w.Mips(atlases.spriteMips);

  w.U32(atlases.font ? 1 : 0);
  if (!atlases.font) {
    w.Text(atlases.fontProblem);
    // `bytes` is a member, so a plain return would copy it; the move hands the buffer over.
    return std::move(w.bytes);
  }
  const FontAtlas& a = *atlases.font;
  const Font& f = a.GetFont();
  w.IVec(a.Size());
  w.F32(f.Ascent());
  w.F32(f.SdfPixelsPerLine());
  w.F32(f.SdfSpread());
  w.U32(f.IsBold() ? 1 : 0);
  // Glyphs and pairs in character order, so a file is the same bytes for the same font.
  std::vector<char32_t> chars;
  for (const auto& [c, g] : f.Glyphs()) chars.push_back(c);
  std::sort(chars.begin(), chars.end());
  w.U32(static_cast<std::uint32_t>(chars.size()));
  for (char32_t c : chars) {
    const Glyph& g = f.Glyphs().at(c);
    w.U32(static_cast<std::uint32_t>(c));
    w.F32(g.advance);
    w.Vec(g.boxMin);
    w.Vec(g.boxMax);
    w.Vec(g.uvMin);
    w.Vec(g.uvMax);
  }
  // Copied out of the font's container to be sorted by key, as its own order is not relied on.
  std::vector<std::pair<std::uint64_t, float>> pairs(f.KerningPairs().begin(), f.KerningPairs().end());
  std::sort(pairs.begin(), pairs.end());
  w.U32(static_cast<std::uint32_t>(pairs.size()));
  for (const auto& [key, adjust] : pairs) {
    w.U32(static_cast<std::uint32_t>(Font::PairLeft(key)));
    w.U32(static_cast<std::uint32_t>(Font::PairRight(key)));
    w.F32(adjust);
  }
  w.Pixels(a.Pixels());
  w.Mips(atlases.fontMips);
  return std::move(w.bytes);
}

// Fills a local result and moves it into `atlases` only when the whole file has been read, so a
// failure leaves the caller's atlases as they were.
bool ReadInterfaceAtlases(const std::vector<std::uint8_t>& bytes, InterfaceAtlases& atlases, std::string& error) {
  Reader r(bytes);
  if (r.U32() != kMagic) {
    error = "not a baked atlas file of this version";
    return false;
  }
  InterfaceAtlases out;
  const glm::ivec2 spriteSize = r.Size();
  const SpriteFrame white = ReadFrame(r);
  std::unordered_map<std::string, SpriteFrame> frames;
  // Each frame record is its name's 4-byte length, the name and the frame; the name may be empty,
  // hence the least size of 4 + `kFrameBytes`.
  const std::uint32_t count = r.Count(4 + kFrameBytes);
  for (std::uint32_t i = 0; i < count && r.ok; ++i) {
    std::string name = r.Text();
    // The name is read in a statement of its own because an assignment evaluates its right side
    // first, which would read the frame before the name.
    frames[std::move(name)] = ReadFrame(r);
  }
  std::vector<std::uint8_t> rgba = r.Pixels(spriteSize, 4);
  out.spriteMips = r.Mips(spriteSize, 4);
  const std::uint32_t hasFont = r.U32();
  if (hasFont == 0) {
    out.fontProblem = r.Text();
  } else {
    Font f;
    const glm::ivec2 fontSize = r.Size();
    f.SetAscent(r.F32());
    // Read ahead of the call because the order in which a call's arguments are evaluated is not
    // fixed; two reads inside it could swap the values.
    const float perLine = r.F32();
    f.SetSdf(perLine, r.F32());
    f.SetBold(r.U32() != 0);
    const std::uint32_t glyphs = r.Count(kGlyphBytes);
    for (std::uint32_t i = 0; i < glyphs && r.ok; ++i) {
      const auto c = static_cast<char32_t>(r.U32());
      Glyph g;
      g.advance = r.F32();
      g.boxMin = r.Vec2();
      g.boxMax = r.Vec2();
      g.uvMin = r.Vec2();
      g.uvMax = r.Vec2();
      f.AddGlyph(c, g);
    }
    const std::uint32_t pairs = r.Count(kPairBytes);
    for (std::uint32_t i = 0; i < pairs && r.ok; ++i) {
      const auto left = static_cast<char32_t>(r.U32());
      const auto right = static_cast<char32_t>(r.U32());
      f.SetKerning(left, right, r.F32());
    }
    std::vector<std::uint8_t> field = r.Pixels(fontSize, 1);
    out.fontMips = r.Mips(fontSize, 1);
    if (r.ok) out.font = FontAtlas::FromBaked(std::move(f), fontSize, std::move(field));
  }
  // Reading must end exactly on the last byte, so bytes left over fail just as missing ones do.
  if (!r.AtEnd()) {
    error = "a baked atlas file cut short or with bytes past its end";
    return false;
  }
  out.sprites = SpriteAtlas::FromBaked(spriteSize, std::move(rgba), std::move(frames), white);
  atlases = std::move(out);
  return true;
}

}  // namespace platform::gles3
