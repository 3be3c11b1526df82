#include "session/run_folder.h"

#include <cstdio>
#include <string>

#include "core/nvram.h"
#include "core/state_file.h"
#include "platform/directories.h"
#include "platform/replacement_file.h"
#include "platform/settings.h"
#include "session/input_mapping.h"
#include "session/screenshot.h"

void PrepareRunFolder() {
    CreateDirectory(NVRAM_FOLDER);
    RemoveStaleReplacements(STATES_FOLDER, ".sta");
    RemoveStaleReplacements(STATES_FOLDER, ".png");  // the slots' pictures
    RemoveStaleReplacements(SCREENSHOTS_FOLDER, ".png");
    RemoveStaleReplacements(NVRAM_FOLDER, ".DAT");
    RemoveStaleReplacements(MAPPING_FOLDER, ".input");
    RemoveStaleReplacements(".", SETTINGS_FILE);
    // What earlier versions left when a settings write failed.
    std::remove((std::string(SETTINGS_FILE) + ".tmp").c_str());
}
