// The program's resources, found by id like a module's.

#include "platform/framework/dialog_template.h"
#include "res/icons.h"
#include "res/templates.h"

namespace platform {

const ResourceTable& ModuleResources() {
  static const DialogTemplate* const dialogs[] = {&res::kStrip, &res::kAbout};
  static const IconResource* const icons[] = {&res::kAppIcon, &res::kTrayIcon};
  static const ResourceTable table{dialogs, icons};
  return table;
}

}  // namespace platform
