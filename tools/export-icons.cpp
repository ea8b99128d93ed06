// Writes the application icon as PNG files for the desktop's icon theme, one a size:
//   export-icons DIR SVG   ->   DIR/16x16.png ... DIR/256x256.png
// The sizes the program's own images have (16 and 32) are those pixels; the others are
// drawn from the scalable artwork SVG.

#include <cstdio>
#include <set>
#include <string>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include "res/icons.h"

namespace {
constexpr int kThemeSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

bool Save(const QImage& picture, const std::string& dir) {
  const std::string file = dir + "/" + std::to_string(picture.width()) + "x" + std::to_string(picture.height()) + ".png";
  if (picture.isNull() || !picture.save(QString::fromStdString(file))) {
    std::fprintf(stderr, "export-icons: cannot write %s\n", file.c_str());
    return false;
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: export-icons DIR SVG\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::set<int> drawn;
  for (const platform::IconImage& image : res::kAppIcon.images) {
    const QImage picture(image.xpm);
    if (!Save(picture, dir)) return 1;
    drawn.insert(picture.width());
  }
  QSvgRenderer artwork(QString::fromLocal8Bit(argv[2]));
  if (!artwork.isValid()) {
    std::fprintf(stderr, "export-icons: cannot read %s\n", argv[2]);
    return 1;
  }
  for (int size : kThemeSizes) {
    if (drawn.count(size)) continue;
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    artwork.render(&painter);
    painter.end();
    if (!Save(picture, dir)) return 1;
  }
  return 0;
}
