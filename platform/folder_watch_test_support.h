#pragma once
// Test hooks of TFolderWatch: how many inotify events its reader has taken (each batch
// posted before it is counted), and which folders the kernel watches for it now.

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/folder_watch.h"

namespace os2 {

class TFolderWatchTesting {
 public:
  static ULONG EventsRead(const TFolderWatch& watch) { return watch.EventsRead.load(); }
  static std::size_t Folders(const TFolderWatch& watch) { return watch.Folders.size(); }

  // Whether the kernel holds a watch of this instance on the folder (by its inode, as
  // /proc lists the watches of an inotify descriptor).
  static bool Watches(const TFolderWatch& watch, const std::string& folder) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0) return false;
    char inode[32];
    std::snprintf(inode, sizeof inode, " ino:%llx ", static_cast<unsigned long long>(status.st_ino));
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(watch.Notify));
    for (std::string line; std::getline(info, line);) {
      if (line.rfind("inotify wd:", 0) == 0 && line.find(inode) != std::string::npos) return true;
    }
    return false;
  }
};

}  // namespace os2
