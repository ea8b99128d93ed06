// Draws the program's icons as XPM text: a compact disc (the tray icon), and the disc with a
// play mark (the application icon), in 16 colours. Its output is kept in res/icons/; run it
// again after changing the drawing:
//   make-icons tray 32 > res/icons/tray_32.xpm
//   make-icons app 32 > res/icons/app_32.xpm ; make-icons app 16 > res/icons/app_16.xpm

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One character a colour; '.' is transparent.
struct Colour {
  char key;
  const char* value;
};
constexpr Colour kPalette[] = {
    {'.', "None"},    {'k', "#202428"}, {'d', "#6B7178"}, {'m', "#9AA1A8"}, {'s', "#C4CACF"},
    {'w', "#EEF1F3"}, {'c', "#5FD3E6"}, {'p', "#C77DDB"}, {'y', "#F2E27A"}, {'b', "#6E8FEA"},
    {'g', "#8FDB7A"}, {'h', "#DDE2E6"}, {'r', "#B7BEC4"}, {'G', "#22B14C"}, {'D', "#126B2E"},
};

char DiscPixel(double x, double y, double size) {
  const double c = (size - 1) / 2.0;
  const double dx = x - c, dy = y - c;
  const double r = std::sqrt(dx * dx + dy * dy) / (size / 2.0);  // 0 at the centre, 1 at the rim
  if (r > 1.0) return '.';
  if (r > 0.93) return 'k';  // the rim
  if (r < 0.12) return '.';  // the hole
  if (r < 0.16) return 'd';
  if (r < 0.34) return r < 0.30 ? 'h' : 'r';  // the clamping ring
  // The data area: silver, with a rainbow sheen along the diagonal the light falls on.
  const double angle = std::atan2(dy, dx);
  const double toLight = std::fabs(std::remainder(angle - (-M_PI / 4), M_PI));
  if (toLight < 0.35) {
    static const char sheen[] = {'c', 'b', 'p', 'y', 'g'};
    return sheen[static_cast<int>(r * 10) % 5];
  }
  if (toLight > 1.2) return r > 0.8 ? 'm' : 's';
  return r > 0.85 ? 's' : 'w';
}

// The play mark in the lower right quarter.
bool InPlayMark(double x, double y, double size) {
  const double left = size * 0.56, top = size * 0.56, h = size * 0.40;
  if (x < left || y < top || y > top + h) return false;
  const double halfAt = (x - left) * 0.5;  // the triangle narrows to the right
  const double mid = top + h / 2;
  return std::fabs(y - mid) <= h / 2 - halfAt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "tray") != 0 && std::strcmp(argv[1], "app") != 0)) {
    std::fprintf(stderr, "usage: make-icons tray|app SIZE\n");
    return 2;
  }
  const bool app = std::strcmp(argv[1], "app") == 0;
  const int size = std::atoi(argv[2]);
  if (size < 8 || size > 256) {
    std::fprintf(stderr, "make-icons: SIZE from 8 to 256\n");
    return 2;
  }
  const std::string name = std::string(argv[1]) + "_" + argv[2] + "_xpm";
  std::printf("/* XPM */\nstatic const char* const %s[] = {\n", name.c_str());
  std::printf("\"%d %d %zu 1\",\n", size, size, std::size(kPalette));
  for (const Colour& c : kPalette) std::printf("\"%c c %s\",\n", c.key, c.value);
  for (int y = 0; y < size; ++y) {
    std::string row;
    for (int x = 0; x < size; ++x) {
      char p = DiscPixel(x, y, size);
      if (app && InPlayMark(x, y, size)) {
        const bool edge = !InPlayMark(x - 1, y, size) || !InPlayMark(x, y - 1, size) || !InPlayMark(x, y + 1, size);
        p = edge ? 'D' : 'G';
      }
      row += p;
    }
    std::printf("\"%s\"%s\n", row.c_str(), y + 1 < size ? "," : "");
  }
  std::printf("};\n");
  return 0;
}
