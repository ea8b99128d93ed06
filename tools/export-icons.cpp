// Writes the application icon's images as PNG files for the desktop's icon theme:
//   export-icons DIR   ->   DIR/16x16.png, DIR/32x32.png

#include <cstdio>
#include <string>

#include <QImage>

#include "res/icons.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: export-icons DIR\n");
    return 2;
  }
  for (const platform::IconImage& image : res::kAppIcon.images) {
    const QImage picture(image.xpm);
    const std::string file = std::string(argv[1]) + "/" + std::to_string(picture.width()) + "x" +
                             std::to_string(picture.height()) + ".png";
    if (picture.isNull() || !picture.save(QString::fromStdString(file))) {
      std::fprintf(stderr, "export-icons: cannot write %s\n", file.c_str());
      return 1;
    }
  }
  return 0;
}
