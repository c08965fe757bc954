#pragma once
// Small raster toolkit for drawing the game's pixel art: shapes are masks sampled at pixel
// centres (no blending), painted onto an RGB canvas whose colours become the palette.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace pokoran::assetgen {

struct Rgb {
    std::uint8_t R = 0, G = 0, B = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Mask {
    int W = 0, H = 0;
    std::vector<std::uint8_t> Bits;

    Mask() = default;
    Mask(int w, int h) : W(w), H(h), Bits(static_cast<std::size_t>(w) * h, 0) {}

    bool At(int x, int y) const { return x >= 0 && y >= 0 && x < W && y < H && Bits[y * W + x]; }
    void Set(int x, int y, bool on = true) {
        if (x >= 0 && y >= 0 && x < W && y < H)
            Bits[y * W + x] = on;
    }
    bool Empty() const {
        return std::none_of(Bits.begin(), Bits.end(), [](auto b) { return b; });
    }

    Mask operator|(const Mask& o) const {
        return Combine(o, [](bool a, bool b) { return a || b; });
    }
    Mask operator&(const Mask& o) const {
        return Combine(o, [](bool a, bool b) { return a && b; });
    }
    Mask operator-(const Mask& o) const {
        return Combine(o, [](bool a, bool b) { return a && !b; });
    }
    Mask& operator|=(const Mask& o) { return *this = *this | o; }

    // The mask moved by (dx, dy).
    Mask Shifted(int dx, int dy) const {
        Mask m(W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                m.Set(x, y, At(x - dx, y - dy));
        return m;
    }
    // Grown by one pixel to the four sides: the ring it adds is a clean 8-connected outline.
    Mask Grown() const {
        Mask m(W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                m.Set(x, y,
                      At(x, y) || At(x - 1, y) || At(x + 1, y) || At(x, y - 1) || At(x, y + 1));
        return m;
    }
    // Also grows diagonally: for bold type, where corners must stay filled.
    Mask GrownSquare() const {
        Mask m(W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                bool on = false;
                for (int j = -1; j <= 1 && !on; ++j)
                    for (int i = -1; i <= 1 && !on; ++i)
                        on = At(x + i, y + j);
                m.Set(x, y, on);
            }
        return m;
    }
    Mask Ring() const { return Grown() - *this; }

  private:
    template <class F>
    Mask Combine(const Mask& o, F f) const {
        Mask m(W, H);
        for (std::size_t i = 0; i < Bits.size(); ++i)
            m.Bits[i] = f(Bits[i], o.Bits[i]);
        return m;
    }
};

struct Point {
    double X, Y;
};

// Maps design coordinates onto the canvas, so one drawing serves several sizes.
struct Place {
    double Ox = 0, Oy = 0, S = 1;
    double X(double x) const { return Ox + S * x; }
    double Y(double y) const { return Oy + S * y; }
    double L(double len) const { return S * len; }
};

class Shapes {
  public:
    Shapes(int w, int h, Place p = {}) : w_(w), h_(h), p_(p) {}
    const Place& At() const { return p_; }

    Mask None() const { return Mask(w_, h_); }
    Mask Ellipse(double cx, double cy, double rx, double ry) const {
        cx = p_.X(cx), cy = p_.Y(cy), rx = p_.L(rx), ry = p_.L(ry);
        return Sample([&](double x, double y) {
            double u = (x - cx) / rx, v = (y - cy) / ry;
            return u * u + v * v <= 1.0;
        });
    }
    Mask Circle(double cx, double cy, double r) const { return Ellipse(cx, cy, r, r); }
    // Pixel-exact rectangle, corners inclusive, in canvas pixels (not placed).
    Mask Box(int x0, int y0, int x1, int y1) const {
        Mask m(w_, h_);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                m.Set(x, y);
        return m;
    }
    Mask RoundBox(double x0, double y0, double x1, double y1, double r) const {
        x0 = p_.X(x0), y0 = p_.Y(y0), x1 = p_.X(x1), y1 = p_.Y(y1), r = p_.L(r);
        return Sample([&](double x, double y) {
            if (x < x0 || x > x1 || y < y0 || y > y1)
                return false;
            double dx = std::max({x0 + r - x, x - (x1 - r), 0.0});
            double dy = std::max({y0 + r - y, y - (y1 - r), 0.0});
            return dx * dx + dy * dy <= r * r;
        });
    }
    Mask Polygon(std::vector<Point> pts) const {
        for (auto& q : pts)
            q = {p_.X(q.X), p_.Y(q.Y)};
        return Sample([&](double x, double y) {
            bool in = false;
            for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
                const Point &a = pts[i], &b = pts[j];
                if ((a.Y > y) != (b.Y > y) && x < (b.X - a.X) * (y - a.Y) / (b.Y - a.Y) + a.X)
                    in = !in;
            }
            return in;
        });
    }
    // A stroke of the given width with round ends.
    Mask Line(double x0, double y0, double x1, double y1, double width) const {
        x0 = p_.X(x0), y0 = p_.Y(y0), x1 = p_.X(x1), y1 = p_.Y(y1);
        double r = p_.L(width) / 2;
        return Sample([&](double x, double y) {
            double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
            double t = len2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / len2, 0.0, 1.0) : 0;
            double ex = x0 + t * dx - x, ey = y0 + t * dy - y;
            return ex * ex + ey * ey <= r * r;
        });
    }
    Mask Polyline(const std::vector<Point>& pts, double width) const {
        Mask m = None();
        for (std::size_t i = 1; i < pts.size(); ++i)
            m |= Line(pts[i - 1].X, pts[i - 1].Y, pts[i].X, pts[i].Y, width);
        return m;
    }
    // Part of an elliptical ring between two angles (degrees, 0 = right, 90 = down).
    Mask Arc(double cx, double cy, double rx, double ry, double from, double to,
             double width) const {
        std::vector<Point> pts;
        int steps = 24;
        for (int i = 0; i <= steps; ++i) {
            double a = (from + (to - from) * i / steps) * M_PI / 180;
            pts.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
        }
        return Polyline(pts, width);
    }

  private:
    template <class F>
    Mask Sample(F inside) const {
        Mask m(w_, h_);
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                m.Set(x, y, inside(x + 0.5, y + 0.5));
        return m;
    }
    int w_, h_;
    Place p_;
};

class Canvas {
  public:
    Canvas(int w, int h, Rgb ground) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h, ground) {}
    int W() const { return w_; }
    int H() const { return h_; }
    Rgb Get(int x, int y) const { return px_[y * w_ + x]; }
    void Set(int x, int y, Rgb c) {
        if (x >= 0 && y >= 0 && x < w_ && y < h_)
            px_[y * w_ + x] = c;
    }
    void Fill(const Mask& m, Rgb c) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                if (m.At(x, y))
                    Set(x, y, c);
    }
    // A filled shape with a one-pixel outline around it: the look of every sprite here.
    void Part(const Mask& m, Rgb fill, Rgb outline) {
        Fill(m.Ring(), outline);
        Fill(m, fill);
    }
    // Colours the band of `m` that faces (dx, dy): a cel shadow or rim light.
    void Shade(const Mask& m, int dx, int dy, Rgb c) { Fill(m - m.Shifted(-dx, -dy), c); }
    void Blit(const Canvas& src, int x0, int y0) {
        for (int y = 0; y < src.h_; ++y)
            for (int x = 0; x < src.w_; ++x)
                Set(x0 + x, y0 + y, src.Get(x, y));
    }
    template <class F>
    void Recolour(F f) {
        for (auto& c : px_)
            c = f(c);
    }

  private:
    int w_, h_;
    std::vector<Rgb> px_;
};

}  // namespace pokoran::assetgen
