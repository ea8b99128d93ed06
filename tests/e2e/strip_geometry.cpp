// Prints where the strip should be, in pixels on the current display, worked out from its
// template alone: the window's size, then each control's rectangle inside the window.
//
//   window W H
//   control ID LEFT TOP RIGHT BOTTOM
//
// The end-to-end test compares the real window against the first line and aims its mouse
// with the others.

#include <cstdio>
#include <string>

#include "platform/framework/dialog_template.h"
#include "platform/qt/qt_backend.h"
#include "res/resource_ids.h"

int main(int argc, char** argv) {
  std::string error;
  auto backend = platform::qt::QtBackend::Create(argc, argv, error);
  if (!backend) {
    std::fprintf(stderr, "strip_geometry: %s\n", error.c_str());
    return 1;
  }
  const platform::DialogTemplate* t = platform::FindDialogTemplate(IDD_STRIP);
  if (!t) {
    std::fprintf(stderr, "strip_geometry: no strip template\n");
    return 1;
  }
  // The strip's thin static edge, a pixel on each side, lies around its client area.
  constexpr int kEdge = 1;
  const platform::FontMetrics base = backend->MeasureFont(platform::EffectiveFont(t->font));
  const RECT client = platform::MapDialogRect(RECT{0, 0, t->cx, t->cy}, base);
  std::printf("window %d %d\n", client.right - client.left + 2 * kEdge, client.bottom - client.top + 2 * kEdge);
  for (const platform::ControlTemplate& c : t->controls) {
    const RECT r = platform::MapDialogRect(RECT{c.x, c.y, c.x + c.cx, c.y + c.cy}, base);
    std::printf("control %d %d %d %d %d\n", c.id, r.left + kEdge, r.top + kEdge, r.right + kEdge, r.bottom + kEdge);
  }
  return 0;
}
