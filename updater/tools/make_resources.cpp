// Draws the updater's images and writes them, PNG-encoded, into a C++ source
// that registers them as the program's "RCPNG" resources (language 2052):
//   131  541 x 285  the window's background
//   132 1092 x  80  the busy animation, 13 frames of 84 x 80
//   136   57 x  23  button, pressed
//   137   57 x  23  button, normal
//   138   57 x  23  button, under the mouse
//   139   57 x  23  button mask: white outside the rounded shape
// Usage: make_resources <output.cpp> [<folder for the PNG files>]

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Rgba {
  double r, g, b, a;
};

class Canvas {
 public:
  Canvas(int w, int h, Rgba fill) : w_(w), h_(h), px_(static_cast<size_t>(w) * h, fill) {}
  int width() const { return w_; }
  int height() const { return h_; }
  Rgba& at(int x, int y) { return px_[static_cast<size_t>(y) * w_ + x]; }

  // Paints colour over the pixel with coverage 0..1 ("source over").
  void Blend(int x, int y, Rgba c, double coverage) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || coverage <= 0) return;
    Rgba& d = at(x, y);
    const double a = std::clamp(c.a * coverage, 0.0, 1.0);
    const double out_a = a + d.a * (1 - a);
    if (out_a <= 0) {
      d = Rgba{0, 0, 0, 0};
      return;
    }
    d.r = (c.r * a + d.r * d.a * (1 - a)) / out_a;
    d.g = (c.g * a + d.g * d.a * (1 - a)) / out_a;
    d.b = (c.b * a + d.b * d.a * (1 - a)) / out_a;
    d.a = out_a;
  }

  // A filled disc with a soft one-pixel edge.
  void Disc(double cx, double cy, double radius, Rgba c) {
    for (int y = static_cast<int>(cy - radius - 2); y <= static_cast<int>(cy + radius + 2); ++y) {
      for (int x = static_cast<int>(cx - radius - 2); x <= static_cast<int>(cx + radius + 2); ++x) {
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        Blend(x, y, c, std::clamp(radius + 0.5 - d, 0.0, 1.0));
      }
    }
  }

  // Coverage of a rounded rectangle [x0, x1) x [y0, y1) at a pixel (1 inside).
  static double RoundedCoverage(int x, int y, double x0, double y0, double x1, double y1, double radius) {
    const double px = x + 0.5, py = y + 0.5;
    const double cx = std::clamp(px, x0 + radius, x1 - radius);
    const double cy = std::clamp(py, y0 + radius, y1 - radius);
    const double d = std::hypot(px - cx, py - cy);
    if (px < x0 || px > x1 || py < y0 || py > y1) return 0;
    return std::clamp(radius + 0.5 - d, 0.0, 1.0);
  }

  std::string EncodePng(bool alpha) const {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w_);
    image.height = static_cast<png_uint_32>(h_);
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    std::vector<uint8_t> raw;
    raw.reserve(px_.size() * 4);
    auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    for (const Rgba& p : px_) {
      raw.push_back(byte(p.r));
      raw.push_back(byte(p.g));
      raw.push_back(byte(p.b));
      if (alpha) raw.push_back(byte(p.a));
    }
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, raw.data(), 0, nullptr)) return std::string();
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, raw.data(), 0, nullptr)) return std::string();
    out.resize(size);
    return out;
  }

 private:
  int w_, h_;
  std::vector<Rgba> px_;
};

Rgba Mix(Rgba a, Rgba b, double t) {
  return Rgba{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Rgba Hex(uint32_t rgb, double a = 1) {
  return Rgba{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, a};
}

// Deep blue from top to bottom, a thin light rule under the page area and a
// faint pattern of diagonal bands.
Canvas Background() {
  Canvas c(541, 285, Hex(0x000000));
  for (int y = 0; y < c.height(); ++y) {
    const Rgba row = Mix(Hex(0x2A5E9E), Hex(0x0B1E3C), y / static_cast<double>(c.height() - 1));
    for (int x = 0; x < c.width(); ++x) {
      Rgba p = row;
      if (((x + y) / 24) % 2 == 0) p = Mix(p, Hex(0xFFFFFF), 0.025);
      c.at(x, y) = p;
    }
  }
  for (int x = 0; x < c.width(); ++x) c.Blend(x, 198, Hex(0x9CC4F0), 0.6);
  // A frame one pixel wide around the window.
  for (int x = 0; x < c.width(); ++x) {
    c.at(x, 0) = Hex(0x6E9AD0);
    c.at(x, c.height() - 1) = Hex(0x06101F);
  }
  for (int y = 0; y < c.height(); ++y) {
    c.at(0, y) = Hex(0x6E9AD0);
    c.at(c.width() - 1, y) = Hex(0x06101F);
  }
  return c;
}

// Thirteen frames: a ring of thirteen dots; in frame k dot k is the bright
// head and the two before it fade behind.
Canvas Animation() {
  constexpr int kFrames = 13, kW = 84, kH = 80;
  Canvas c(kW * kFrames, kH, Rgba{0, 0, 0, 0});
  const double pi = std::acos(-1.0);
  for (int k = 0; k < kFrames; ++k) {
    const double cx = k * kW + kW / 2.0, cy = kH / 2.0;
    for (int i = 0; i < kFrames; ++i) {
      const double angle = -pi / 2 + 2 * pi * i / kFrames;
      const int behind = (k - i + kFrames) % kFrames;
      const double x = cx + 26 * std::cos(angle), y = cy + 26 * std::sin(angle);
      if (behind == 0) {
        c.Disc(x, y, 6.0, Hex(0xFFFFFF));
      } else if (behind <= 2) {
        c.Disc(x, y, 5.0 - behind * 0.5, Hex(0xBFE0FF, 0.9 - behind * 0.2));
      } else {
        c.Disc(x, y, 3.5, Hex(0x7FA8D8, 0.45));
      }
    }
  }
  return c;
}

constexpr int kButtonW = 57, kButtonH = 23;
constexpr double kButtonRadius = 5;

// A rounded button with a vertical gradient and a light edge; white outside
// the shape (the mask keeps the window's own pixels there).
Canvas Button(uint32_t top, uint32_t bottom, uint32_t edge) {
  Canvas c(kButtonW, kButtonH, Hex(0xFFFFFF));
  for (int y = 0; y < kButtonH; ++y) {
    const Rgba fill = Mix(Hex(top), Hex(bottom), y / static_cast<double>(kButtonH - 1));
    for (int x = 0; x < kButtonW; ++x) {
      const double outer = Canvas::RoundedCoverage(x, y, 0, 0, kButtonW, kButtonH, kButtonRadius);
      const double inner = Canvas::RoundedCoverage(x, y, 1, 1, kButtonW - 1, kButtonH - 1, kButtonRadius - 1);
      if (outer <= 0) continue;
      c.at(x, y) = Hex(edge);
      c.Blend(x, y, fill, inner);
    }
  }
  return c;
}

// Black where the button is, pure white around its rounded corners.
Canvas Mask() {
  Canvas c(kButtonW, kButtonH, Hex(0xFFFFFF));
  for (int y = 0; y < kButtonH; ++y) {
    for (int x = 0; x < kButtonW; ++x) {
      if (Canvas::RoundedCoverage(x, y, 0, 0, kButtonW, kButtonH, kButtonRadius) >= 0.5) c.at(x, y) = Hex(0x000000);
    }
  }
  return c;
}

struct Resource {
  int id;
  std::string png;
};

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <output.cpp> [<png folder>]\n", argv[0]);
    return 2;
  }
  const std::vector<Resource> resources = {
      {131, Background().EncodePng(false)},
      {132, Animation().EncodePng(true)},
      {136, Button(0x1A3C66, 0x2E5F96, 0x9CC4F0).EncodePng(false)},
      {137, Button(0x3C74B4, 0x1F4C82, 0x9CC4F0).EncodePng(false)},
      {138, Button(0x5A95D8, 0x2F64A4, 0xD6E8FF).EncodePng(false)},
      {139, Mask().EncodePng(false)},
  };
  std::string out =
      "// Generated by make_resources from its drawing code: the updater's images,\n"
      "// registered as the program's \"RCPNG\" resources when it starts.\n\n"
      "#include <windows.h>\n\nnamespace {\n\n";
  for (const Resource& r : resources) {
    if (r.png.empty()) {
      std::fprintf(stderr, "make_resources: image %d could not be encoded\n", r.id);
      return 1;
    }
    out.append("const unsigned char kPng").append(std::to_string(r.id)).append("[] = {");
    for (size_t i = 0; i < r.png.size(); ++i) {
      if (i % 20 == 0) out += "\n   ";
      out.append(" ").append(std::to_string(static_cast<unsigned char>(r.png[i]))).append(",");
    }
    out += "\n};\n\n";
    std::string png_path = argc > 2 ? argv[2] : "";
    png_path.append("/").append(std::to_string(r.id)).append(".png");
    if (argc > 2 && !WriteFile(png_path, r.png)) {
      std::fprintf(stderr, "make_resources: cannot write the PNG files into %s\n", argv[2]);
      return 1;
    }
  }
  out += "struct Registration {\n  Registration() {\n    HMODULE program = GetModuleHandleA(nullptr);\n";
  for (const Resource& r : resources) {
    const std::string id = std::to_string(r.id);
    out.append("    RegisterResourceA(program, \"RCPNG\", MAKEINTRESOURCEA(").append(id).append("), 2052, kPng");
    out.append(id).append(", sizeof kPng").append(id).append(");\n");
  }
  out += "  }\n} registration;\n\n}  // namespace\n";
  if (!WriteFile(argv[1], out)) {
    std::fprintf(stderr, "make_resources: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
