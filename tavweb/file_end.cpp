// DosOpen, DosQueryHType, DosSetFilePtr to the last bytes, DosRead.

#include "tavweb/file_end.h"

#include "platform/os2.h"
#include "status/check.h"

// Reads at most the last `most` bytes of a file into a TFileEnd, or sets Error and leaves Bytes
// empty. The type of the handle is checked before any seek or read. From there rc chains the
// steps: the first failure skips the later ones, and all of them meet at the one DosClose below.
TFileEnd ReadFileEnd(const std::string& path, std::size_t most) {
  TFileEnd end;
  os2::HFILE file = 0;
  os2::ULONG action = 0;
  os2::APIRET rc = os2::DosOpen(path.c_str(), &file, &action, 0, 0, os2::OPEN_ACTION_FAIL_IF_NEW | os2::OPEN_ACTION_OPEN_IF_EXISTS,
                                os2::OPEN_ACCESS_READONLY | os2::OPEN_SHARE_DENYNONE, nullptr);
  if (rc != os2::NO_ERROR) {
    end.Error = CodeText(rc);
    end.NotFound = rc == os2::ERROR_FILE_NOT_FOUND || rc == os2::ERROR_PATH_NOT_FOUND;
    return end;
  }
  os2::ULONG type = 0;
  os2::ULONG attribute = 0;
  rc = os2::DosQueryHType(file, &type, &attribute);
  if (rc == os2::NO_ERROR && type != os2::HANDTYPE_FILE) {
    os2::DosClose(file);
    end.Error = "is not a regular file";
    return end;
  }
  os2::ULONG size = 0;
  if (rc == os2::NO_ERROR) rc = os2::DosSetFilePtr(file, 0, os2::FILE_END, &size);
  // With 100000 bytes and most = 65536 the read starts at 34464; a file no longer than most is
  // read from 0.
  const os2::ULONG start = size > most ? static_cast<os2::ULONG>(size - most) : 0;
  os2::ULONG position = 0;
  if (rc == os2::NO_ERROR) rc = os2::DosSetFilePtr(file, static_cast<os2::LONG>(start), os2::FILE_BEGIN, &position);
  end.Bytes.assign(size - start, '\0');
  os2::ULONG read = 0;
  if (rc == os2::NO_ERROR && !end.Bytes.empty()) {
    rc = os2::DosRead(file, end.Bytes.data(), static_cast<os2::ULONG>(end.Bytes.size()), &read);
  }
  os2::DosClose(file);
  if (rc != os2::NO_ERROR) {
    end.Error = CodeText(rc);
    end.Bytes.clear();
    return end;
  }
  // A file that shrank after its size was taken gives fewer bytes; the zero padding is cut off.
  end.Bytes.resize(read);
  end.FromStart = start == 0;
  return end;
}
