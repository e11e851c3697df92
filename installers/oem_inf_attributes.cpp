#include "installers/oem_inf_attributes.h"

#include <windows.h>
#include <shlwapi.h>

#include "diag/error_names.h"
#include "diag/logger.h"
#include "sys/paths.h"

void ClearOemInfAttributes() {
  const std::string infFolder = GetWindowsDirectoryPath("inf");
  for (const std::string& name : FindFiles(infFolder, "oem*.inf")) {
    const std::string path = AppendPath(infFolder, name);
    ClearFileAttributes(path, &CFile::GetStatus, &CFile::SetStatus);
    ClearFileAttributes(RenameExtension(path, ".pnf"), &CFile::GetStatus, &CFile::SetStatus);
  }
}

void ClearFileAttributes(const std::string& path, FileStatusQuery query,
                         FileStatusUpdate update) {
  CFileStatus status = {};
  if (!query(path.c_str(), status)) return;
  if (status.m_attribute == 0) return;
  status.m_attribute = 0;
  const char* const name = PathFindFileNameA(path.c_str());
  // A file that another program holds open without sharing, or that cannot
  // be made writable, must not end the program: the framework raises the
  // failure, so it is caught here, reported once, and the pass goes on
  // with the next file.
  try {
    update(path.c_str(), status);
  } catch (const CFileException& error) {
    WriteLogF(LOG_ERROR, "Remove attribute of file: %s fails, last error: %s.", name,
              GetSystemErrorName(static_cast<int>(error.m_lOsError)).c_str());
    return;
  }
  WriteLogF(LOG_INFO, "Remove attribute of file: %s", name);
}
