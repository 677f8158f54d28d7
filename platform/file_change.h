#pragma once
// What happened to an entry of a watched folder, as the folder watch tells it and as the
// events that files make due understand it.

namespace os2 {

enum class TFileChange {
  Appeared,    // moved in, or created and closed (a link or a folder: created)
  Written,     // a file that was there is closed after writing
  Attributes,  // attributes or time stamps changed (touch, chmod)
  Vanished,    // deleted or moved out
  Folder,      // the folder's name names another folder now, or one at last: anything may differ
};

}  // namespace os2
