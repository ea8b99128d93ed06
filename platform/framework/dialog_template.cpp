/*
 * Finds dialog templates and icons in the module's resources, checks templates, and converts their
 * fonts and dialog units for the screen. The lookups are linear and give null for an unknown id.
 * CheckTemplate runs before windows are built, while EffectiveFont and MapDialogRect serve the
 * building itself.
 */
#include "platform/framework/dialog_template.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace platform {

const DialogTemplate* FindDialogTemplate(int id) {
  for (const DialogTemplate* t : ModuleResources().dialogs) {
    if (t->id == id) return t;
  }
  return nullptr;
}

const IconResource* FindIcon(int id) {
  for (const IconResource* i : ModuleResources().icons) {
    if (i->id == id) return i;
  }
  return nullptr;
}

IconSize XpmSize(const IconImage& image) {
  IconSize size;
  if (!image.xpm || !image.xpm[0]) return size;
  // An XPM's first string starts with its width and height, so "32 16 4 1" gives 32 by 16. If
  // either is missing, the partial result is dropped.
  if (std::sscanf(image.xpm[0], "%d %d", &size.width, &size.height) != 2) return IconSize{};
  return size;
}

// Returns the first problem found, or an empty view for a sound template.
std::string_view CheckTemplate(const DialogTemplate& t) {
  if (t.cx <= 0 || t.cy <= 0) return "the dialog has no size";
  std::set<int> ids;
  for (const ControlTemplate& c : t.controls) {
    if (c.cx < 0 || c.cy < 0) return "a control has a negative size";
    // Touching the edge is allowed: x 90 with width 10 fits a dialog 100 wide.
    if (c.x < 0 || c.y < 0 || c.x + c.cx > t.cx || c.y + c.cy > t.cy) return "a control lies outside the dialog";
    // Several anonymous statics may share -1; every other id names one control.
    if (c.id != -1 && !ids.insert(c.id).second) return "two controls share an id";
    if (c.iconId != 0 && !FindIcon(c.iconId)) return "a control shows an icon that is not there";
  }
  return {};
}

namespace {
constexpr int kBitmapSansFloor = 8;

bool IsOldSansFace(const char* face) {
  return std::strcmp(face, "MS Sans Serif") == 0 || std::strcmp(face, "MS Shell Dlg") == 0 ||
         std::strcmp(face, "Arial") == 0;
}

// Rounds a * b / c to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) {
  // The wide product cannot overflow. For 5 * 6 / 4, (30 + 2) / 4 gives 8; for -5 the half is
  // subtracted and the result is -8.
  const long long p = static_cast<long long>(a) * b;
  const long long half = c / 2;
  return static_cast<int>(p >= 0 ? (p + half) / c : (p - half) / c);
}
}  // namespace

FontSpec EffectiveFont(const TemplateFont& font) {
  FontSpec spec;
  spec.pointSize = font.pointSize;
  spec.weight = font.weight;
  spec.italic = font.italic;
  if (IsOldSansFace(font.face)) {
    spec.face = "Sans Serif";
    // Only the bitmap face has the floor; its smallest size is 8 points.
    if (std::strcmp(font.face, "MS Sans Serif") == 0) spec.pointSize = std::max(spec.pointSize, kBitmapSansFloor);
  } else {
    spec.face = font.face;
  }
  return spec;
}

RECT MapDialogRect(const RECT& u, const FontMetrics& base) {
  // Horizontal units are quarters of the average character width, vertical ones eighths of the
  // height. Edges are mapped rather than sizes, so controls that share an edge in units still
  // share it in pixels.
  return RECT{MulDiv(u.left, base.averageWidth, 4), MulDiv(u.top, base.height, 8),
              MulDiv(u.right, base.averageWidth, 4), MulDiv(u.bottom, base.height, 8)};
}

}  // namespace platform

HINSTANCE AfxGetInstanceHandle() { return nullptr; }

HICON LoadIconA(HINSTANCE, LPCSTR name) {
  const auto value = reinterpret_cast<std::uintptr_t>(name);
  // Numbered resources travel as small integers in place of a name.
  if (value == 0 || value > 0xFFFF) return nullptr;
  return platform::FindIcon(static_cast<int>(value));
}
