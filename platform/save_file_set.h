// Several save files put in place as one save.
#pragma once

#include <memory>
#include <vector>

#include "platform/save_file.h"

// Several files saved as one: each is flushed, then each replaces its target while the old targets
// are kept aside (hard links, else copies) until the end. When any step fails, the targets already
// replaced get their old file back (or go, when they had none), the rest are left as they were,
// and false is returned: the whole old set stays.
bool CommitSaveFiles(const std::vector<std::unique_ptr<SaveFile>>& files);
