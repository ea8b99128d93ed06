// The program's resources, found by id like a module's.

#include "platform/framework/dialog_template.h"
#include "res/templates.h"

namespace platform {

const ResourceTable& ModuleResources() {
  static const DialogTemplate* const dialogs[] = {&res::kStrip};
  static const ResourceTable table{dialogs, {}};
  return table;
}

}  // namespace platform
