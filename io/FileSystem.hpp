#pragma once
// tlv::FileSystem: paths, files, folders and embedded resources.
//
// A path that is "/" followed by one to five digits names a resource embedded in the
// executable ("/101" is resource 101); every other path names a file or folder.
#include <optional>
#include <string>

#include "core/String.hpp"
#include "core/Types.hpp"

namespace tlv {

// A path with "/" separators ("\" is accepted on input).
using FilePath = String;

namespace FileSystem {

// A resource path whose resource exists.
bool IsResource(const FilePath& path);
bool Exists(const FilePath& path);
bool IsDirectory(const FilePath& path);
// Size of one file or resource; 0 when it cannot be queried.
int64 FileSize(const FilePath& path);
// Size of a file or resource, or the total of all files below a folder.
int64 Size(const FilePath& path);

// Absolute and normalised; a folder ends with "/". Resource paths unchanged.
FilePath FullPath(const FilePath& path);
// Folder part of the full path, ending with "/".
FilePath ParentPath(const FilePath& path);
// Last component of the full path (a folder's name without the "/").
FilePath FileName(const FilePath& path);
// FileName without its last extension.
FilePath BaseName(const FilePath& path);
// Lower-cased text after the last "." when it follows the last separator.
String Extension(const FilePath& path);

bool CreateDirectories(const FilePath& path);
bool CreateParentDirectories(const FilePath& path);
// Deletes a file or a whole folder; with allowUndo it goes to the trash instead.
bool Remove(const FilePath& path, bool allowUndo = false);

FilePath TempDirectoryPath();
// A newly created, empty temporary file; the caller removes it.
FilePath UniqueFilePath();
FilePath ModulePath();
// The working directory at start-up.
FilePath InitialPath();
// The mount point that holds the path.
FilePath VolumePath(const FilePath& path);

} // namespace FileSystem

namespace detail {

// "\" to "/", and a trailing "/" when the path names an existing folder.
String normalizePath(String path);
// FullPath with ASCII capitals lower-cased: the file monitor's key.
FilePath lowercaseFullPath(const FilePath& path);
// Total size of the files below a folder; symbolic links are not followed.
int64 directorySize(const FilePath& path);
// "/" followed by 1 to 5 digits.
bool isResourcePath(const FilePath& path);
// The path as the system takes it: UTF-8 with "/" separators; none when it holds a NUL.
std::optional<std::string> systemPath(const FilePath& path);

} // namespace detail

} // namespace tlv
