// The folders engines and raw filters may be loaded from. A host that runs job files it did
// not write names them, in the environment variable VOX_ENGINE_DIRS or through
// SetTrustedEngineFolders (which wins); with neither, any library a job names is loaded.
//
// Any thread: the host's list is kept under a lock and read at every load.
#pragma once

#include <string>

#include "base/status.h"

namespace vox {

// The environment variable that lists the trusted folders.
constexpr const char* kEngineFoldersVariable = "VOX_ENGINE_DIRS";

// The host's list, in the variable's syntax; null drops it (the variable counts again).
void SetTrustedFolderList(const char* folders);

// Whether the library at path may be loaded. Without a list: ok and load_path = path. With
// one: ok when the library, every link and ".." resolved, lies in a listed folder (or below
// it), and load_path is then that resolved path, so the file checked is the file loaded;
// otherwise the reason.
Status CheckTrustedLibrary(const std::string& path, std::string& load_path);

}  // namespace vox
