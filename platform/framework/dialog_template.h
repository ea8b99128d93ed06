#pragma once
// Dialog templates and icons are data, linked into the program like a module's resources:
// the program's res/ library defines ModuleResources().

#include <span>
#include <string_view>

#include "platform/framework/window_system.h"

namespace platform {

struct ControlTemplate {
  int id = 0;
  WindowKind kind = WindowKind::Static;
  DWORD style = 0;
  DWORD exStyle = 0;
  // Dialog units.
  short x = 0, y = 0, cx = 0, cy = 0;
  const char* text = "";
  int iconId = 0;  // icon statics
};

struct TemplateFont {
  const char* face = "";
  int pointSize = 8;
  int weight = 0;
  bool italic = false;
  int charset = 1;  // the default character set
};

struct DialogTemplate {
  int id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  const char* caption = "";
  TemplateFont font;
  std::span<const ControlTemplate> controls;
};

// An icon: one image per size, each in XPM, the text image format (16 colours or fewer,
// "None" for transparent pixels).
struct IconImage {
  const char* const* xpm = nullptr;
};

struct IconResource {
  int id = 0;
  std::span<const IconImage> images;  // smallest first
};

struct ResourceTable {
  std::span<const DialogTemplate* const> dialogs;
  std::span<const IconResource* const> icons;
};

// Defined once per program by its resources.
const ResourceTable& ModuleResources();

const DialogTemplate* FindDialogTemplate(int id);
const IconResource* FindIcon(int id);

// Width and height of an XPM image, from its header; 0 x 0 when it has none.
struct IconSize {
  int width = 0;
  int height = 0;
};
IconSize XpmSize(const IconImage& image);

// Why `t` is unfit to be shown, or empty when it is sound.
std::string_view CheckTemplate(const DialogTemplate& t);

// The font a template asks for, as the desktop renders it: the old bitmap sans faces map to
// the desktop's sans font and keep their 8-point floor.
FontSpec EffectiveFont(const TemplateFont& font);

// Dialog units to pixels from the font's base units.
RECT MapDialogRect(const RECT& units, const FontMetrics& base);

}  // namespace platform

// Icons by id, as the program's resources hold them.
using HICON = const platform::IconResource*;
using HINSTANCE = void*;
inline LPCSTR MAKEINTRESOURCE(int id) { return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(id)); }
HINSTANCE AfxGetInstanceHandle();
// Only numbered icons exist; a name gives none.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
